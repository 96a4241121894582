/*
 * Turns one race document into a printed sheet by feeding a PdfLayout from top to bottom, so the
 * order of the calls is the order on the page and finish comes last to yield the bytes. The title,
 * info line and team table are printed for every race, while checkpoints, rest rules and result
 * get their heading and table only when the race has data for them. Most fields are read through
 * textOf, which gives an empty string for a missing or null value; the code then tests for that
 * empty string to drop a part, a cell's unit or a row.
 */
#include "print/race_print.h"

#include "core/settings.h"
#include "dogs/dog_fields.h"
#include "print/pdf_layout.h"
#include "races/race_view.h"
#include "races/races.h"

namespace zelvori::print {

namespace {

// Numbers come out as text too, and a real number keeps its decimal: 30.0 gives "30.0" while 42
// gives "42".
QString textOf(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    if (!v || v->is_null()) return {};
    return QString::fromStdString(asText(*v));
}

void heading(PdfLayout& layout, const QString& text) {
    layout.addSpace(12);
    layout.addText(text, 12, true);
    layout.addSpace(4);
}

PdfTable table(const QStringList& headers) {
    PdfTable t;
    t.headers = headers;
    return t;
}

}  // namespace

QString raceSheetTitle(const Doc& race) {
    return zelvori::tr("pr.race_sheet", "Zelvori – Rennen {name}", Doc{{"name", textOf(race, "name").toStdString()}});
}

// Empty parts are left out before the join, so no separator is left dangling: a race in Alta with
// an empty distance gives "Alta · Status: Geplant". The status is added without a check, so the
// line is never empty.
QString raceSheetInfo(const Doc& race) {
    QStringList parts;
    if (const QString place = races::racePlace(race); !place.isEmpty()) parts << place;
    if (const QString day = textOf(race, "startDate"); !day.isEmpty()) parts << dogs::formatDate(day.toStdString());
    if (const QString km = textOf(race, "distance"); !km.isEmpty()) parts << km + QStringLiteral(" km");
    parts << zelvori::tr("ux.status_83", "Status: {p1}", Doc{{"p1", textOf(race, "status").toStdString()}});
    return parts.join(QStringLiteral(" · "));
}

QByteArray buildRacePdf(const Doc& race, const std::function<std::string(const std::string&)>& nameOf) {
    // An unfilled slot has an empty id and must not reach the callback. The test of nameOf itself
    // matters as well, because calling an empty std::function throws.
    auto name = [&](const std::string& id) { return id.empty() || !nameOf ? QString() : QString::fromStdString(nameOf(id)); };

    PdfLayout layout(false);
    layout.setHouseFooter(true);
    Doc params = Doc::object();
    params["name"] = str(race, "name");
    layout.addText(houseTitle(zelvori::tr("pr.race", "Rennen: {name}", params)), 15, true);
    layout.addSpace(4);
    layout.addText(raceSheetInfo(race), 10);

    heading(layout, zelvori::tr("rt.team", "Team"));
    const Doc team = races::raceTeamOf(race);
    PdfTable lineup = table({zelvori::tr("rt.team", "Team"), zelvori::tr("field.dog", "Hund")});
    // Each slot gets a row even when no dog is assigned; its name cell then stays blank.
    for (const char* slot : races::kRaceSlots)
        lineup.rows.push_back({QString::fromStdString(races::racePosLabel(slot)), name(str(team, slot))});
    int row = 0;
    // Pairs are numbered from 1 and give two rows each, left before right. A first pair with l =
    // "d5" and an empty r prints "Team #1 (Links)" with the dog's name and "Team #1 (Rechts)" with
    // a blank cell.
    for (const auto& pair : list(team, "team")) {
        const QString n = QString::number(++row);
        for (const char side : {'l', 'r'})
            lineup.rows.push_back({zelvori::tr("ux.team_68", "Team #{p1} ({p2})", Doc{{"p1", n.toStdString()}, {"p2", races::raceSideWord(side)}}),
                                   name(str(pair, std::string(1, side)))});
    }
    layout.addTable(lineup);

    const DocList checkpoints = races::sortedCheckpoints(race);
    if (!checkpoints.empty()) {
        heading(layout, zelvori::tr("rt.checkpoints", "Checkpoints"));
        PdfTable t = table({zelvori::tr("field.name", "Name"), zelvori::tr("pr.dist_from_start", "Distanz vom Start"),
                             zelvori::tr("race.cp_mandatory_rest", "Pflichtpause")});
        for (const auto& [id, cp] : checkpoints) {
            const QString dist = textOf(cp, "distFromStart");
            // Planned minutes count only when the rest is mandatory: a checkpoint with 45 planned
            // minutes and mandatoryRest false gets a blank cell.
            const QString rest = boolean(cp, "mandatoryRest") ? textOf(cp, "plannedRestMinutes") + QStringLiteral(" min") : QString();
            t.rows.push_back({textOf(cp, "name"), dist.isEmpty() ? QString() : dist + QStringLiteral(" km"), rest});
        }
        layout.addTable(t);
    }

    const Doc& rules = list(race, "restRules");
    if (!rules.empty()) {
        heading(layout, zelvori::tr("rt.rest", "Rest"));
        PdfTable t = table({zelvori::tr("race.rest_ruletype", "Regel"), zelvori::tr("race.rest_minutes_label", "Minuten")});
        const auto types = races::raceRestTypes();
        for (const auto& rule : rules)
            t.rows.push_back({races::raceLabel(types, str(rule, "ruleType")), textOf(rule, "requiredMinutes")});
        layout.addTable(t);
    }

    const Doc& result = object(race, "result");
    // The final status decides over the whole table. A result that has only a placement prints
    // nothing, not even the heading.
    if (const QString status = textOf(result, "finalStatus"); !status.isEmpty()) {
        heading(layout, zelvori::tr("rt.result", "Ergebnis"));
        PdfTable t = table({zelvori::tr("pr.field", "Feld"), zelvori::tr("pr.value", "Wert")});
        t.rows.push_back({zelvori::tr("field.status", "Status"), status});
        // A missing or null placement gives no row.
        if (const Doc* p = field(result, "placement"); p && !p->is_null())
            t.rows.push_back({zelvori::tr("rr.placement", "Platzierung"), QString::fromStdString(asText(*p))});
        if (const QString time = textOf(result, "officialTime"); !time.isEmpty())
            t.rows.push_back({zelvori::tr("rr.official", "Offizielle Zeit"), time});
        layout.addTable(t);
    }
    // The title given to finish is the sheet's document name, "Zelvori – Rennen Polar Cup", and
    // differs from the heading printed on the page, "Zelvori · Rennen: Polar Cup".
    return layout.finish(raceSheetTitle(race));
}

}  // namespace zelvori::print
