#pragma once
// The signed-in member's own leave requests, with the way to ask for more and
// to withdraw a pending one.

#include "core/doc.h"

#include <QWidget>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class MyLeaveScreen : public QWidget {
    Q_OBJECT
public:
    explicit MyLeaveScreen(DogRepository& repo, QWidget* parent = nullptr);

    void rebuild();
    // Of the last build, in the order shown.
    const std::vector<std::string>& shownIds() const { return _shown; }
    QWidget* card(const std::string& id) const;
    QLabel* emptyLabel() const { return _empty; }
    QPushButton* addButton() const { return _add; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _card(const std::string& id, const Doc& request);
    void _placeAdd();

    DogRepository& _repo;
    QScrollArea* _scroll = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _add = nullptr;
    std::vector<std::string> _shown;
    std::vector<std::pair<std::string, QWidget*>> _cards;
};

}  // namespace zelvori::screens
