#pragma once
// The dog finder of the workplace: which dog is which and where it lives.
// A search by name or chip over every dog, each hit with its light, facts,
// pens and a way to its profile. It follows the dogs, the pens and the
// lights; a hit whose card would look the same keeps its card.

#include "core/doc.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <map>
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
struct Changes;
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
    // Cards made since the page opened (a card kept through a redraw is not made again).
    int cardsMade() const { return _cardsMade; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _card(DogRepository& repo, const std::string& id, const Doc& dog, QWidget* parent);
    std::string _cardKey(DogRepository& repo, const std::string& id, const Doc& dog) const;
    void _update(const Changes& what);
    void _openDog(const std::string& id);
    void _frame();

    QPointer<DogRepository> _repo;
    QLineEdit* _search = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _list = nullptr;
    QLabel* _noneLabel = nullptr;
    QPushButton* _moreButton = nullptr;
    QLabel* _count = nullptr;
    QLabel* _none = nullptr;
    QPushButton* _more = nullptr;
    QString _text;
    int _limit = kPage;
    bool _focused = false;
    std::vector<std::string> _shown;
    std::vector<std::pair<std::string, QWidget*>> _cards;
    std::map<std::string, std::string> _keyOf;  // dog id -> what its card shows
    int _cardsMade = 0;
};

}  // namespace zelvori::screens
