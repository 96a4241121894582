#include "screens/common/lazy_card_column.h"

#include "core/settings_epoch.h"

#include <QEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace zelvori::screens {

LazyCardColumn::LazyCardColumn(QScrollArea* scroll, std::size_t batch, int spacing, Find find, Make make, QWidget* parent)
    : QWidget(parent), _scroll(scroll), _batch(std::max<std::size_t>(1, batch)), _find(std::move(find)), _make(std::move(make)) {
    _col = new QVBoxLayout(this);
    _col->setContentsMargins(0, 0, 0, 0);
    _col->setSpacing(spacing);
    _wanted = _batch;
    if (_scroll) {
        // More cards while the end of the made ones is less than a quarter screen below the view.
        connect(_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { _near(); });
        connect(_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { _near(); });
        _scroll->installEventFilter(this);
    }
}

void LazyCardColumn::_drop(Slot& slot) {
    if (!slot.card) return;
    _col->removeWidget(slot.card);
    if (_dropCard) {
        _dropCard(slot.card);
    } else {
        slot.card->hide();
        slot.card->deleteLater();
    }
    slot.card = nullptr;
}

void LazyCardColumn::forget() {
    for (auto& [id, slot] : _slots) _drop(slot);
    _slots.clear();
    _laid.clear();
}

void LazyCardColumn::setOrder(std::vector<std::string> ids, const std::set<std::string>& remake, bool fromTop) {
    _ids = std::move(ids);
    if (fromTop) _wanted = _batch;
    // Cards whose item changed, or that the page says look different now. They
    // go once their successors are made: a widget the page keeps across
    // updates moves from the old card into the new one.
    std::vector<Slot> stale;
    const int epoch = settingsEpoch();
    for (auto it = _slots.begin(); it != _slots.end();) {
        const Doc* now = _find(it->first);
        if (!now || it->second.epoch != epoch || remake.count(it->first) || *now != it->second.item) {
            stale.push_back(std::move(it->second));
            it = _slots.erase(it);
        } else {
            ++it;
        }
    }
    _lay();
    for (Slot& slot : stale) _drop(slot);
}

bool LazyCardColumn::more() {
    if (_laid.size() >= _ids.size()) return false;
    _wanted = _laid.size() + _batch;
    _lay();
    return true;
}

void LazyCardColumn::_lay() {
    // Showing a card lays out the page, which moves the scroll bar, which asks for more cards.
    if (_laying) return;
    const QScopedValueRollback<bool> laying(_laying, true);
    const std::size_t n = std::min(_ids.size(), std::max(_wanted, _batch));
    std::vector<QWidget*> want;
    want.reserve(n);
    std::set<std::string> kept;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& id = _ids[i];
        kept.insert(id);
        Slot& slot = _slots[id];
        if (!slot.card) {
            const Doc* doc = _find(id);
            slot.item = doc ? *doc : Doc::object();
            slot.epoch = settingsEpoch();
            slot.card = _make(id, slot.item);
            slot.card->setParent(this);
            ++_made;
        }
        want.push_back(slot.card);
    }
    // Cards no longer among the first ones go; they are made again when the view nears them.
    for (auto it = _slots.begin(); it != _slots.end();) {
        if (!kept.count(it->first)) {
            _drop(it->second);
            it = _slots.erase(it);
        } else {
            ++it;
        }
    }
    if (want != _laid) {
        while (_col->count() > 0) delete _col->takeAt(0);
        for (QWidget* w : want) {
            _col->addWidget(w);
            // Children in the order shown, as a column made afresh has them.
            w->raise();
            w->show();
        }
        _laid = std::move(want);
        // The page's layout may keep this column's height for a width: it measures again.
        updateGeometry();
    }
    setVisible(!_laid.empty());
}

QWidget* LazyCardColumn::card(const std::string& id) const {
    auto it = _slots.find(id);
    return it != _slots.end() ? it->second.card : nullptr;
}

void LazyCardColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _near();
}

bool LazyCardColumn::eventFilter(QObject* watched, QEvent* event) {
    // The scroll area chose its bar while the page was laid out before it had
    // its size, and puts it right only a turn later: the first frame showed a
    // bar beside content that fits. Shown at its size, it chooses again now.
    if (watched == _scroll && event->type() == QEvent::Show)
        _scroll->setVerticalScrollBarPolicy(_scroll->verticalScrollBarPolicy());
    return QWidget::eventFilter(watched, event);
}

void LazyCardColumn::_near() {
    if (_laying || !_scroll || !isVisible() || _laid.size() >= _ids.size()) return;
    QWidget* view = _scroll->viewport();
    const int bottom = mapTo(view, QPoint(0, height())).y();
    if (bottom <= view->height() + view->height() / 4) more();
}

}  // namespace zelvori::screens
