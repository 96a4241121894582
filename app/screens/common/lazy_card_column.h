#pragma once
// A column of item cards in a scrolled page: the cards are made as the view
// nears them, a batch at a time, and a card is kept across updates for as
// long as its item stays the same, so an update makes only the cards of what
// changed and keeps the scroll position and the focus. The item is the card's
// document, or a text of everything the card shows where it reads more than one.

#include "core/doc.h"

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace zelvori::screens {

class LazyCardColumn : public QWidget {
    Q_OBJECT
public:
    using Make = std::function<QWidget*(const std::string& id, const Doc& item)>;
    // The item of an id as it stands now; null when gone.
    using Find = std::function<const Doc*(const std::string& id)>;

    // Takes a card that goes; by default it is hidden and deleted later.
    using Drop = std::function<void(QWidget* card)>;

    // Cards are `spacing` apart; `batch` cards are made at a time.
    LazyCardColumn(QScrollArea* scroll, std::size_t batch, int spacing, Find find, Make make, QWidget* parent = nullptr);
    void setDrop(Drop drop) { _dropCard = std::move(drop); }

    // Shows the cards of `ids` in this order. A made card whose item
    // differs, or whose id is in `remake`, or that was made before a settings
    // change, is made again; `fromTop` makes only
    // the first batch again (a new filter), else as many as before.
    void setOrder(std::vector<std::string> ids, const std::set<std::string>& remake = {}, bool fromTop = false);
    // Every card is made anew at the next `setOrder` (the look changed).
    void forget();
    // Makes the next batch; false when every card is made.
    bool more();

    QWidget* card(const std::string& id) const;
    const std::vector<std::string>& ids() const { return _ids; }
    std::size_t madeCount() const { return _laid.size(); }
    // Cards made since the column was built.
    int cardsMade() const { return _made; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Slot {
        QWidget* card = nullptr;
        Doc item;  // the item as the card shows it
        int epoch = 0;  // the settings it was made with
    };
    void _lay();
    void _near();
    void _drop(Slot& slot);

    QPointer<QScrollArea> _scroll;
    std::size_t _batch;
    Find _find;
    Make _make;
    Drop _dropCard;
    QVBoxLayout* _col = nullptr;
    std::vector<std::string> _ids;
    std::map<std::string, Slot> _slots;
    std::vector<QWidget*> _laid;
    std::size_t _wanted = 0;
    int _made = 0;
    bool _laying = false;
};

}  // namespace zelvori::screens
