/*
 * Builds the check rows and keeps them in step with the caller's map. setItems() matches the
 * wanted ids against the rows already shown, makes the missing ones through makeRow(), and retires
 * the rest. A click goes through choose(), which stores the state, lets showState() bring the row
 * into line and then calls the caller back. A typed note goes straight into the map without that
 * callback. Because the map holds the answers and the rows merely show them, a row can be dropped
 * and made again without losing anything.
 */
#include "screens/equipment/eq_check.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/glyph_text.h"
#include "equipment/equipment_model.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

struct Segment {
    const char* state;
    const char* label;
};
// The order fixes the look: makeRow() names the button at the front "first" and the one at the
// back "last", and the style sheet rounds the outer corners by these names. The state strings are
// the values stored in the map.
constexpr Segment kSegments[] = {{"ok", "🟢"}, {"repair", "🟡"}, {"out", "🔴"}};

// Each arg() call fills the lowest markers still open, so the calls must stay in marker order:
// three colour names for %1 to %3, the accent's parts for %4 to %6, its name for %7. The alpha of
// 77 out of 255 tints a chosen button at about 30 percent.
QString segmentStyle(const ZelvColors& c) {
    return QStringLiteral(
               "QPushButton { border: 1px solid %1; border-radius: 0; padding: 4px 12px; background: %2; font-size: 15px; }"
               "QPushButton:hover { background: %3; }"
               "QPushButton:checked { background: rgba(%4,%5,%6,77); border-color: %7; }"
               "QPushButton#first { border-top-left-radius: 8px; border-bottom-left-radius: 8px; }"
               "QPushButton#last { border-top-right-radius: 8px; border-bottom-right-radius: 8px; }")
        .arg(c.border.name(), c.surface.name(), c.surface2.name())
        .arg(c.accent.red())
        .arg(c.accent.green())
        .arg(c.accent.blue())
        .arg(c.accent.name());
}

}  // namespace

EqCheckBlock::EqCheckBlock(const DocList& items, equipment::EqChecks& checks, std::function<void()> onChange,
                           QWidget* parent)
    : QWidget(parent), _checks(checks), _onChange(std::move(onChange)) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(4);
    root->addSpacing(8);
    auto* title = new QLabel(zelvori::tr("eqc.title", "Gerätekontrolle"));
    title->setObjectName(QStringLiteral("eqcTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    root->addWidget(title);
    auto* hint = new QLabel(zelvori::tr("eqc.hint", "🟢 in Ordnung · 🟡 Reparatur nötig · 🔴 außer Betrieb"));
    hint->setObjectName(QStringLiteral("eqcHint"));
    hint->setProperty("muted", true);
    hint->setWordWrap(true);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    hint->setFont(small);
    root->addWidget(hint);
    root->addSpacing(4);
    _rows = new QVBoxLayout;
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    root->addLayout(_rows);
    setItems(items);
}

void EqCheckBlock::setItems(const DocList& items) {
    // Rows move from _byId into kept as their ids turn up, so whatever remains in _byId after the
    // loop is no longer wanted. With rows a, b, c and new items c, d, kept ends as c, d and _byId
    // as a, b.
    std::map<std::string, Row> kept;
    for (const auto& [id, doc] : items) {
        // A repeated id gets a single row, named after its first document.
        if (kept.count(id)) continue;
        auto it = _byId.find(id);
        Row row = it != _byId.end() ? it->second : makeRow(id);
        if (it != _byId.end()) _byId.erase(it);
        const Doc* type = field(doc, "type");
        const Doc* name = field(doc, "name");
        row.name->setGlyphText(equipment::eqEmoji(type ? *type : Doc()) + QLatin1Char(' ') + qs(name ? asText(*name) : std::string()));
        showState(row, id);
        kept.emplace(id, row);
    }
    // Rows no longer shown go; the rest are laid out again in the given order.
    for (auto& [id, row] : _byId) {
        // Deletion waits for the event loop, since setItems() may be running inside a click on a
        // button of this very row, by way of choose() and the callback. The answer stays in the
        // map, so the row comes back with it if its id is shown again.
        _rows->removeWidget(row.widget);
        row.widget->hide();
        row.widget->deleteLater();
    }
    _byId = std::move(kept);
    for (const auto& [id, doc] : items) {
        auto it = _byId.find(id);
        if (it == _byId.end()) continue;
        // Taking each row out and appending it again leaves the layout in the order of the list,
        // whether the row is old or new.
        _rows->removeWidget(it->second.widget);
        _rows->addWidget(it->second.widget);
    }
    // Nothing to ask: the block takes no room.
    setVisible(!_byId.empty());
}

EqCheckBlock::Row EqCheckBlock::makeRow(const std::string& id) {
    _checks.try_emplace(id);
    Row row;
    row.widget = new QWidget(this);
    row.widget->setObjectName(qs("eqc-row-" + id));
    auto* col = new QVBoxLayout(row.widget);
    col->setContentsMargins(0, 6, 0, 0);
    col->setSpacing(6);

    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    row.name = new GlyphText;
    row.name->setObjectName(QStringLiteral("eqcName"));
    QFont semi = row.name->font();
    semi.setWeight(QFont::DemiBold);
    row.name->setFont(semi);
    line->addWidget(row.name, 1);

    auto* segments = new QWidget;
    segments->setObjectName(QStringLiteral("eqcSegments"));
    segments->setStyleSheet(segmentStyle(ZelvColors::of(this)));
    auto* segLine = new QHBoxLayout(segments);
    segLine->setContentsMargins(0, 0, 0, 0);
    segLine->setSpacing(0);
    row.group = new QButtonGroup(row.widget);
    row.group->setExclusive(true);
    for (std::size_t i = 0; i < std::size(kSegments); ++i) {
        auto* b = new QPushButton(QString::fromUtf8(kSegments[i].label));
        b->setCheckable(true);
        b->setObjectName(i == 0 ? QStringLiteral("first") : i + 1 == std::size(kSegments) ? QStringLiteral("last") : QString());
        b->setProperty("state", QString::fromUtf8(kSegments[i].state));
        b->setCursor(Qt::PointingHandCursor);
        row.group->addButton(b);
        segLine->addWidget(b);
        const std::string state = kSegments[i].state;
        // The lambda copies id and state, as both locals are gone by the time of a click.
        connect(b, &QPushButton::clicked, this, [this, id, state] { choose(id, state); });
    }
    line->addWidget(segments, 0, Qt::AlignRight | Qt::AlignVCenter);
    col->addLayout(line);

    row.note = new QLineEdit;
    row.note->setObjectName(qs("eqc-" + id));
    row.note->setPlaceholderText(zelvori::tr("eqc.issue", "Was ist kaputt?"));
    row.note->setAccessibleName(row.note->placeholderText());
    row.note->setText(qs(_checks[id].note));
    connect(row.note, &QLineEdit::textChanged, this, [this, id](const QString& text) { _checks[id].note = text.toStdString(); });
    col->addWidget(row.note);

    auto* divider = new QFrame;
    divider->setProperty("divider", true);
    divider->setFrameShape(QFrame::HLine);
    col->addWidget(divider);
    return row;
}

void EqCheckBlock::showState(Row& row, const std::string& id) {
    const equipment::EqCheck& check = _checks.try_emplace(id).first->second;
    // The group is exclusive, so checking one button releases the other. setChecked() does not
    // emit clicked, so this never leads back into choose().
    for (QAbstractButton* b : row.group->buttons())
        if (b->property("state").toString().toStdString() == check.state) b->setChecked(true);
    // Writing the text only when it differs keeps the cursor where it is in a field being edited.
    if (row.note->text().toStdString() != check.note) row.note->setText(qs(check.note));
    row.note->setVisible(check.state != "ok");
}

void EqCheckBlock::choose(const std::string& id, const std::string& state) {
    auto it = _byId.find(id);
    if (it == _byId.end()) return;
    _checks[id].state = state;
    showState(it->second, id);
    // Last: the caller may redraw its screen and replace this block.
    if (_onChange) _onChange();
}

}  // namespace zelvori::screens
