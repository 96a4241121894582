// The rest tab: the race's rest rules, each outlined in the colour of how far
// the dog team has rested for it, computed from the stays and team rests of
// the race day. Managers add and remove rules; a rule is never edited.

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/icons.h"
#include "core/ui/theme.h"
#include "races/race_day.h"
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_dialog_form.h"
#include "screens/races/race_ui.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

namespace zelvori::screens {

namespace {

// Traffic-light colours, the same in both themes.
QColor restStateColor(const std::string& state, const ZelvColors& c) {
    // The state strings come from races::restRuleView; one that is not matched here falls through
    // to the theme's muted colour, which is the only use of `c`.
    if (state == "ok") return QColor(0x4C, 0xC3, 0x8A);
    if (state == "partial") return QColor(0xE8, 0xA3, 0x3D);
    if (state == "pending") return QColor(0xE0, 0x71, 0x5A);
    return c.muted;
}

}  // namespace

// Builds the tab from scratch on each call: a hint when there are no rules, one card per rule in
// stored order, then the add button for managers. The buttons only start _restRemove or _restForm,
// which work on the race as it stands at that moment, not on the `race` passed in here.
std::vector<QWidget*> RaceDetailScreen::_rest(const Doc& race, const ZelvColors& c) {
    std::vector<QWidget*> out;
    const bool manager = mgr();
    const Doc& rules = list(race, "restRules");
    if (rules.empty()) {
        auto* none = raceui::muted(zelvori::tr("race.rest_none", "Noch keine Ruhezeiten-Regeln."), "restNone");
        none->setAlignment(Qt::AlignCenter);
        out.push_back(none);
    }
    // Read once before the loop, so that all rules are judged on the same stays and rests.
    const DocList stays = _cpEvents();
    const DocList rests = _restLog();
    for (const Doc& rule : rules) {
        const races::RestRuleView v = races::restRuleView(rule, race, stays, rests);
        const QColor color = restStateColor(v.state, c);
        auto* head = new QWidget;
        auto* row = new QHBoxLayout(head);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(raceui::bold(v.title, "restTitle"), 1);
        if (manager) {
            auto* remove = styledButton(zelvori::tr("btn.remove", "Entfernen"), kTextButton, head);
            remove->setObjectName(QStringLiteral("restRemove"));
            remove->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(c.danger.name()));
            // Captured by value, because the click comes long after `rule` and this call are gone.
            const std::string ruleId = str(rule, "id");
            connect(remove, &QPushButton::clicked, this, [this, ruleId] { _restRemove(ruleId); });
            row->addWidget(remove);
        }
        std::vector<QWidget*> parts{head, raceui::text(v.detail, "restDetail")};
        // A view may carry no status line; the card outline then shows the state alone.
        if (v.status) {
            auto* status = raceui::text(*v.status, "restStatus");
            status->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(color.name()));
            parts.push_back(status);
        }
        QFrame* card = _card(parts, color);
        card->setObjectName(QStringLiteral("restCard"));
        card->setProperty("state", qs(v.state));
        out.push_back(card);
    }
    if (manager) {
        auto* add = styledButton(zelvori::tr("race.rest_add", "Regel hinzufügen"), kFilled);
        add->setObjectName(QStringLiteral("restAdd"));
        add->setIcon(zelvIcon("add", c.onAccent(), 18));
        // The task object is dropped at once; the coroutine goes on by itself while the dialog is
        // open.
        connect(add, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = _restForm(); });
        out.push_back(add);
    }
    return out;
}

// Asks for a new rule and stores it. The race is looked up twice, since the document found before
// the dialog opens may be replaced or removed while the user types.
QCoro::Task<> RaceDetailScreen::_restForm() {
    const Doc* racePtr = _race();
    if (!racePtr) co_return;
    // The empty id stands for "no checkpoint" and is preselected below; it becomes nullopt when
    // the rule is built.
    std::vector<std::pair<std::string, QString>> cps{{"", QStringLiteral("–")}};
    for (const auto& [id, cp] : races::sortedCheckpoints(*racePtr)) cps.emplace_back(id, qs(str(cp, "name")));

    QPointer<RaceFormDialog> d = new RaceFormDialog(this, zelvori::tr("race.rest_add", "Regel hinzufügen"), "restDialog");
    QComboBox* type = d->choice(zelvori::tr("race.rest_ruletype", "Regel"), races::raceRestTypes(), "fixed", "restType");
    QLineEdit* minutes = d->line(zelvori::tr("race.rest_minutes_label", "Minuten"), QString(), "restMinutes");
    minutes->setInputMethodHints(Qt::ImhDigitsOnly);
    QComboBox* cpBox = d->choice(QStringLiteral("am"), cps, "", "restCheckpoint");

    QPointer<RaceDetailScreen> self(this);
    const int result = co_await ZelvDialog::openAndWait(d);
    // The screen or the dialog can be destroyed during the wait, so both pointers are checked
    // before any widget is touched.
    if (!self || !d || result != QDialog::Accepted) {
        if (d) d->deleteLater();
        co_return;
    }
    // The boxes belong to the dialog, so their values are taken before it is released.
    const std::string cp = choiceValue(cpBox);
    const Doc rule = races::restRuleEntry(races::_id(), choiceValue(type), minutes->text(),
                                          cp.empty() ? std::nullopt : std::optional<std::string>(cp));
    d->deleteLater();
    // Appended to the rules as stored now, so a rule added meanwhile stays.
    const Doc* race = _race();
    // Unlike the silent exit at the top, the user has filled in a form here and is told why
    // nothing was stored.
    if (!race) {
        showToast(this, zelvori::tr("ui.rennen_nicht_gefunden_95", "Rennen nicht gefunden."), kDefaultBarMs);
        co_return;
    }
    Doc rules = list(*race, "restRules");
    rules.push_back(rule);
    Doc fields = Doc::object();
    fields["restRules"] = std::move(rules);
    _patch(fields);
}

// Nothing is awaited between the lookup and the write, so the shortened list is built from the
// current rules.
void RaceDetailScreen::_restRemove(const std::string& ruleId) {
    const Doc* race = _race();
    if (!race) return;
    Doc fields = Doc::object();
    fields["restRules"] = races::listWithout(*race, "restRules", ruleId);
    _patch(fields);
}

}  // namespace zelvori::screens
