/*
 * Builds the chips for rating a dog from the tables `kAssessRatings` and `kAssessDetails`. The
 * rating chips go into a line the caller already has; the detail chips come back in a new widget
 * without a parent, which the caller must place. A choice goes straight to the callback, with the
 * stored text and not the translated one.
 */
#include "screens/common/assess_chips.h"

#include "core/doc.h"
#include "core/settings.h"
#include "core/ui/flow_layout.h"
#include "core/ui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <algorithm>

namespace zelvori::screens {

QString assessDetailText(const std::string& detail) {
    // Lowercasing keeps the umlaut, so this one detail has its key spelled out; "Pfoten" simply
    // becomes "assess.pfoten".
    const std::string key = detail == "Erschöpfung" ? std::string("erschoepfung") : qs(detail).toLower().toStdString();
    // tr-keys: assess.{pfoten,gangbild,appetit,verhalten,erschoepfung,verletzung,sonstiges}
    return zelvori::tr("assess." + key, detail);
}

void addAssessRatingChips(QHBoxLayout* line, QWidget* owner, const std::string& current, QObject* context,
                          std::function<void(const std::string& status)> onRate) {
    // A button group is exclusive by default, so checking one chip unchecks the others. A
    // `current` that matches no status leaves them all unchecked.
    auto* group = new QButtonGroup(owner);
    for (const auto& r : kAssessRatings) {
        auto* b = styledButton(QString::fromUtf8(r.label), kChip);
        b->setObjectName(QStringLiteral("rate_") + QLatin1String(r.status));
        b->setCheckable(true);
        b->setChecked(current == r.status);
        group->addButton(b);
        line->addWidget(b);
        const std::string status = r.status;
        QObject::connect(b, &QPushButton::clicked, context, [onRate, status] { onRate(status); });
    }
}

QWidget* assessDetailChips(const std::vector<std::string>& checked, QObject* context,
                           std::function<void(const std::string& detail, bool on)> onToggle) {
    auto* chips = new QWidget;
    chips->setObjectName(QStringLiteral("detailChips"));
    auto* flow = new FlowLayout(chips, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const char* d : kAssessDetails) {
        const std::string detail = d;
        auto* chip = styledButton(assessDetailText(detail), kChip);
        chip->setObjectName(QStringLiteral("detailChip"));
        chip->setProperty("detail", qs(detail));
        chip->setCheckable(true);
        chip->setChecked(std::find(checked.begin(), checked.end(), detail) != checked.end());
        // Connected after `setChecked`, since `toggled` also fires for changes made in code and
        // would report the initial state as a choice.
        QObject::connect(chip, &QPushButton::toggled, context, [onToggle, detail](bool on) { onToggle(detail, on); });
        flow->addWidget(chip);
    }
    return chips;
}

}  // namespace zelvori::screens
