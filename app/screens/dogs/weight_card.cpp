/*
 * Shows a dog's weight log as a difference line and a row of chips, and offers an input that adds
 * to it. The card keeps no copy of the weights: saving and deleting only patch the dog in the
 * repository, whose change signal then redraws the history from the stored document. Weights are
 * stored in kilograms and converted to the user's unit for display, and typed text is converted
 * back on the way in.
 */
#include "screens/dogs/weight_card.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/layout_util.h"
#include "core/ui/theme.h"
#include "core/units.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "dogs/dog_fields.h"
#include "dogs/weight.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace zelvori::screens {

namespace {

constexpr unsigned kAmber = 0xFFE8A33D;

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

const Doc& dogOf(const DogRepository& repo, const std::string& id) {
    // Static because a reference to it is returned; an unknown id then reads as a dog without
    // fields, so callers need no check of their own.
    static const Doc empty = Doc::object();
    auto it = repo.dogs().find(id);
    return it == repo.dogs().end() ? empty : it->second;
}

}  // namespace

// The repository is kept by reference and must outlive the card. A disabled card creates neither
// input nor button, so both accessors return null.
QuickWeightCard::QuickWeightCard(DogRepository& repo, Role role, std::string dogId, bool enabled, QWidget* parent)
    : QFrame(parent), _repo(repo), _role(role), _dogId(std::move(dogId)), _enabled(enabled) {
    setObjectName(QStringLiteral("quickWeightCard"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    if (_enabled) {
        col->addWidget(heading(QStringLiteral("⚖️ ") + zelvori::tr("health.weight_add", "Gewicht erfassen"), this));
        auto* row = new QHBoxLayout;
        _input = new QLineEdit(this);
        _input->setObjectName(QStringLiteral("weightInput"));
        _input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        _input->setMaximumWidth(160);
        auto* suffix = new QLabel(units::unitLabel("weight"), this);
        _saveButton = styledButton(zelvori::tr("health.weight_save", "Speichern"), kOutlined, this);
        _saveButton->setObjectName(QStringLiteral("weightSave"));
        row->addWidget(_input);
        row->addWidget(suffix);
        row->addWidget(_saveButton);
        row->addStretch();
        col->addLayout(row);
        connect(_input, &QLineEdit::returnPressed, this, &QuickWeightCard::_save);
        connect(_saveButton, &QPushButton::clicked, this, &QuickWeightCard::_save);
    }
    _history = new QWidget(this);
    _historyLayout = new QVBoxLayout(_history);
    _historyLayout->setContentsMargins(0, 0, 0, 0);
    _historyLayout->setSpacing(6);
    col->addWidget(_history);
    // This also covers the card's own patches, which is why _save and _delete do not redraw
    // anything themselves. The direct call that follows fills the history for the first time.
    connect(&_repo, &DogRepository::changed, this, &QuickWeightCard::_rebuild);
    _rebuild();
}

void QuickWeightCard::_rebuild() {
    clearLayout(_historyLayout);
    // Both are reset before the early return below, so a card whose last entry was deleted reports
    // no difference and no chips instead of pointing at old labels.
    _diff = nullptr;
    _chips.clear();

    const Doc& dog = dogOf(_repo, _dogId);
    // The Doc() branch turns the whole expression into a value, so this reference holds its own
    // copy of the log for the rest of the method.
    const Doc& log = field(dog, "weightLog") ? *field(dog, "weightLog") : Doc();
    const auto entries = dogs::weightsNewestFirst(log);
    const auto diff = dogs::weightDiff(log);
    _history->setVisible(!entries.empty());
    // An enabled card stays visible for its input even without history; a disabled one has nothing
    // left to show and hides.
    setVisible(_enabled || !entries.empty());
    if (entries.empty()) return;

    _historyLayout->addWidget(heading(zelvori::tr("section.weight_history", "Gewichtsverlauf"), _history));
    if (diff) {
        // The sign is written by hand and only the magnitude is formatted: 24 to 25 gives +1,0 kg,
        // 25 to 24.5 gives -0,5 kg, and no change counts as plus.
        const double shown = std::abs(*diff);
        _diff = new QLabel(QString(*diff >= 0 ? QStringLiteral("+") : QStringLiteral("-")) +
                               units::unitN("weight", Doc(shown), 1) + QStringLiteral(" ") + units::unitLabel("weight"),
                           _history);
        _diff->setObjectName(QStringLiteral("weightDiff"));
        QFont f = _diff->font();
        f.setPixelSize(12);
        _diff->setFont(f);
        // Compared in kilograms before any conversion, so the same change is amber in every
        // display unit. Gains and losses count alike: 1.0 is amber, 0.5 keeps the text colour.
        const QColor color = shown >= 1.0 ? QColor::fromRgba(kAmber) : ZelvColors::of(this).text;
        _diff->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
        _historyLayout->addWidget(_diff);
    }

    auto* chipsBox = new QWidget(_history);
    auto* flow = new FlowLayout(chipsBox, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    const bool manager = isManager(_role);
    const ZelvColors& c = ZelvColors::of(this);
    for (const auto& e : entries) {
        auto* chip = new QFrame(chipsBox);
        chip->setObjectName(QStringLiteral("weightChipFrame"));
        chip->setStyleSheet(QStringLiteral("#weightChipFrame { border: 1px solid %1; border-radius: 12px; background: %2; }")
                                .arg(c.border.name(), c.surface2.name()));
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(10, 3, manager ? 4 : 10, 3);
        row->setSpacing(4);
        QString text = units::unitF("weight", e.contains("value") ? e["value"] : Doc()) + QStringLiteral(" · ") +
                       dogs::formatDate(str(e, "date"));
        if (boolean(e, "nachtrag")) text += QStringLiteral(" ✎");
        auto* label = new QLabel(text, chip);
        label->setObjectName(QStringLiteral("weightChip"));
        row->addWidget(label);
        _chips.push_back(label);
        if (manager) {
            auto* close = new QToolButton(chip);
            close->setObjectName(QStringLiteral("weightChipDelete"));
            close->setIcon(zelvIcon("close", c.muted, 16));
            close->setIconSize(QSize(16, 16));
            close->setAutoRaise(true);
            // Copied into the lambda, because the entries are local to this method and gone by the
            // time of a click.
            const std::string id = str(e, "id");
            connect(close, &QToolButton::clicked, this, [this, id] { _delete(id); });
            row->addWidget(close);
        }
        flow->addWidget(chip);
    }
    _historyLayout->addWidget(chipsBox);
}

QString QuickWeightCard::diffText() const { return _diff ? _diff->text() : QString(); }

std::vector<QString> QuickWeightCard::chipTexts() const {
    std::vector<QString> out;
    for (auto* l : _chips) out.push_back(l->text());
    return out;
}

void QuickWeightCard::_save() {
    if (!_input) return;
    const auto v = units::unitParse("weight", _input->text());
    // Rejected input stays in the field for correction, since it is cleared only after the patch.
    if (!v || *v <= 0) return;
    // With US units a typed 55 becomes 24.94758 kg and is rounded to 24.948.
    const double w = dogs::weightRound3(*v);
    const Doc& dog = dogOf(_repo, _dogId);
    const Doc* log = field(dog, "weightLog");
    auto next = dogs::weightLogIfChanged(log ? *log : Doc(), Doc(w), _repo.uid(), [] { return newId("w"); },
                                         isoDay(now()), str(dog, "death"), now().toMSecsSinceEpoch());
    Doc fields = Doc::object();
    fields["weight"] = w;
    // Without a result the log is left as it is, as when the same weight is entered twice on one
    // day; the current weight is patched either way. Both fields travel in one patch.
    if (next) fields["weightLog"] = std::move(*next);
    _repo.patch("dogs", _dogId, fields);
    _input->clear();
    _input->clearFocus();
}

void QuickWeightCard::_delete(const std::string& entryId) {
    // Checked again here because the method is public and can be called without the button that
    // guides do not get.
    if (!isManager(_role)) return;
    const Doc& dog = dogOf(_repo, _dogId);
    const Doc* log = field(dog, "weightLog");
    Doc fields = Doc::object();
    // Only the log is replaced. The dog's current weight stays, even when the entry it came from
    // is the one removed.
    fields["weightLog"] = dogs::weightLogWithout(log ? *log : Doc(), entryId);
    _repo.patch("dogs", _dogId, fields);
}

}  // namespace zelvori::screens
