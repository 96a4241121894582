#pragma once
// The dog finder of the workplace: which dog is which and where it lives.
// A search by name or chip over every dog, each hit with its light, facts,
// pens and a way to its profile. It reads the repository when its own
// inputs change; the hits are worked out afresh at every redraw.

#include "core/doc.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
}  // namespace zelvori

namespace zelvori::screens {

class WorkFindScreen : public QWidget {
    Q_OBJECT
public:
    explicit WorkFindScreen(Session& session, QWidget* parent = nullptr);
    // Over one repository.
    explicit WorkFindScreen(DogRepository& repo, QWidget* parent = nullptr);

    static constexpr int kPage = 20;

    void setSearch(const QString& text);
    void showMore();
    void redraw();

    // --- of the last redraw, for tests
    QLineEdit* searchField() const { return _search; }
    QLabel* countLabel() const { return _count; }
    QLabel* noneLabel() const { return _none; }
    QPushButton* moreButton() const { return _more; }  // null when all hits show
    const std::vector<std::string>& shownIds() const { return _shown; }
    QWidget* card(const std::string& dogId) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _card(DogRepository& repo, const std::string& id, const Doc& dog, QWidget* parent);
    void _openDog(const std::string& id);
    void _frame();
    DogRepository* _repoNow() const;

    QPointer<Session> _session;
    QPointer<DogRepository> _fixed;  // without a session
    QLineEdit* _search = nullptr;
    QScrollArea* _scroll = nullptr;
    QLabel* _count = nullptr;
    QLabel* _none = nullptr;
    QPushButton* _more = nullptr;
    QString _text;
    int _limit = kPage;
    bool _focused = false;
    std::vector<std::string> _shown;
    std::vector<std::pair<std::string, QWidget*>> _cards;
};

}  // namespace zelvori::screens
