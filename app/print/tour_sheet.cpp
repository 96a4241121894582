/*
 * Builds the sheet for one tour plan in two forms, plain text and PDF. Both builders create a
 * Sheet over the repository and the plan, take its values() once for the head of the sheet, and
 * then walk the guides, asking the Sheet again for the equipment and lineup of each block. The own
 * team is printed under the lead guide, and a unit under the guide whose uid it carries, so the
 * guide list decides which blocks appear. A change to what a block contains usually has to be made
 * in both builders.
 */
#include "print/tour_sheet.h"

#include "core/ids.h"
#include "core/settings.h"
#include "data/dog_repository.h"
#include "print/pdf_layout.h"
#include "staff/availability.h"
#include "training/analysis.h"
#include "training/gespanne.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zelvori::print {

namespace {

// A missing key reads as "", so callers test for empty() and need not tell a missing field from an
// empty one.
std::string sheetText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

std::vector<std::string> sheetTextList(const Doc& doc, std::string_view key) {
    std::vector<std::string> out;
    for (const auto& v : list(doc, key)) out.push_back(asText(v));
    return out;
}

// "HH:MM" as minutes; none unless it splits at ":" into two whole numbers.
std::optional<int> sheetMinutes(const std::string& text) {
    // One-digit parts pass: "9:5" gives 9 * 60 + 5 = 545. "09:00:00" splits into three parts and
    // gives none.
    const QStringList parts = qs(text).split(QLatin1Char(':'));
    if (parts.size() != 2) return std::nullopt;
    bool okH = false, okM = false;
    const int h = parts[0].toInt(&okH);
    const int m = parts[1].toInt(&okM);
    if (!okH || !okM) return std::nullopt;
    return h * 60 + m;
}

struct Guide {
    std::string uid;
    QString name;
};

// What both forms of the sheet are made of, worked out once.
struct SheetValues {
    QString title;
    QString date;
    QString duration;
    QString kind;
    std::vector<Guide> guides;
    // Holds only the guides that have a name, while guides above keeps the nameless ones too,
    // since they still get a block.
    QString guideList;
    // Compared with each guide's uid to find the block that carries the own team.
    std::string lead;
    bool ownTeam = false;
    bool hasUnits = false;
    QString summary;
    QString equipment;
    QString note;
    std::vector<Doc> units;
};

// Keeps references to the repository and the plan, so both must outlive the Sheet; the builders
// use it only within one call.
class Sheet {
public:
    Sheet(const DogRepository& repo, const Doc& plan) : _repo(repo), _plan(plan) {
        // Indexes the plan's own guests by id for dogName. Entries that are not objects are
        // skipped, and with a repeated id the first name stays, because emplace does not
        // overwrite.
        for (const auto& g : list(plan, "guests"))
            if (g.is_object()) _guests.emplace(sheetText(g, "id"), sheetText(g, "name"));
    }

    SheetValues values() const {
        SheetValues v;
        v.title = tourSheetTitle(_plan);
        const std::string date = sheetText(_plan, "date"), dateEnd = sheetText(_plan, "dateEnd");
        v.date = qs(staff::fmtDay(date));
        // The end date is added only when it differs from the start, so a one-day plan shows a
        // single date.
        if (!dateEnd.empty() && dateEnd != date) v.date += QStringLiteral(" – ") + qs(staff::fmtDay(dateEnd));
        const std::string time = sheetText(_plan, "time"), timeEnd = sheetText(_plan, "timeEnd");
        if (!time.empty()) {
            // The end time hangs on the start time: a plan with only an end time shows no time at
            // all.
            v.date += QStringLiteral(" · ") + qs(time);
            if (!timeEnd.empty()) v.date += QStringLiteral("–") + qs(timeEnd);
        }
        v.duration = tourDurationText(_plan);
        std::string kind = sheetText(_plan, "kind");
        v.kind = qs(kind.empty() ? std::string("Tour") : kind);
        if (const std::string type = sheetText(_plan, "tourType"); !type.empty()) v.kind += QStringLiteral(" · ") + qs(type);

        const auto uids = training::guidesOf(_plan);
        const auto names = sheetTextList(_plan, "assignedNames");
        QStringList shown;
        for (const auto& uid : uids) {
            // Names belong to uids by position. A list of names shorter than the uids leaves the
            // rest nameless instead of reading past its end, and a repeated uid takes the name at
            // its first position.
            const auto at = size_t(std::find(uids.begin(), uids.end(), uid) - uids.begin());
            const QString name = at < names.size() ? qs(names[at]) : QString();
            v.guides.push_back({uid, name});
            if (!name.isEmpty()) shown << name;
        }
        v.guideList = shown.join(QStringLiteral(", "));
        v.lead = training::leadGuide(_plan);
        // Either a team id or own dogs is enough, so a team picked without dogs still gets its
        // block, with an empty lineup.
        v.ownTeam = !sheetText(_plan, "teamId").empty() || !training::ownDogIds(_plan).empty();
        v.hasUnits = training::hasUnits(_plan);
        v.summary = training::tourSummaryText(training::tourSummary(_plan));
        v.equipment = equipText(_plan);
        v.note = qs(sheetText(_plan, "note"));
        v.units = training::gespanneOf(_plan);
        return v;
    }

    // Guests listed in the plan win over the repository and are marked as on loan, as in "Gastwuff
    // (Leihhund)". An empty id gives an empty name, which lineupLines leaves out.
    QString dogName(const std::string& id) const {
        if (id.empty()) return {};
        if (auto it = _guests.find(id); it != _guests.end())
            return qs(it->second) + QStringLiteral(" (") + tr("pr.loan", "Leihhund") + QStringLiteral(")");
        return qs(_repo.nameOf(id));
    }

    // Works for the plan as well as for a unit, as both carry "equipIds". An id that is not in the
    // collection shows as "?", so the reader sees that an item is listed: "Hänger, ?".
    QString equipText(const Doc& doc) const {
        const DocMap& equipment = _repo.collection("equipment");
        QStringList items;
        for (const auto& id : sheetTextList(doc, "equipIds")) {
            auto it = equipment.find(id);
            items << (it == equipment.end() ? QStringLiteral("?") : qs(sheetText(it->second, "name")));
        }
        return items.join(QStringLiteral(", "));
    }

    QStringList lineupLines(const Doc& doc) const {
        QStringList lines;
        for (const auto& row : training::lineupRows(doc)) {
            QStringList names;
            for (const auto& id : {row.first, row.second}) {
                // A row may have only one of its two places filled, as with a single leader:
                // "Leader: Cora".
                if (!id) continue;
                const QString n = dogName(*id);
                if (!n.isEmpty()) names << n;
            }
            lines << qs(row.label) + QStringLiteral(": ") + names.join(QStringLiteral(", "));
        }
        return lines;
    }

    // Any type other than "guest" counts as an own team. A unit with an empty label falls back to
    // its team name.
    static QString unitTitle(const Doc& unit) {
        QString t = sheetText(unit, "type") == "guest" ? tr("gt.guest1", "Gäste-Vurizaz") : tr("gt.own", "Eigenes Team");
        std::string label = sheetText(unit, "label");
        if (label.empty()) label = sheetText(unit, "teamName");
        return t + QStringLiteral(": ") + qs(label);
    }

private:
    const DogRepository& _repo;
    const Doc& _plan;
    std::map<std::string, std::string> _guests;
};

}  // namespace

QString tourSheetTitle(const Doc& plan) {
    std::string t = sheetText(plan, "tourName");
    if (t.empty()) t = sheetText(plan, "tourType");
    return t.empty() ? tr("kind.tour", "Tour") : qs(t);
}

QString tourDurationText(const Doc& plan) {
    const QDate from = dayFromIso(sheetText(plan, "date"));
    const QDate to = dayFromIso(sheetText(plan, "dateEnd"));
    // Both end days count: from the 12th to the 14th daysTo gives 2, plus 1 makes 3 days. Equal,
    // reversed or unreadable dates fall through to the times.
    if (from.isValid() && to.isValid() && to > from)
        return trCount("pr.days", from.daysTo(to) + 1, "{n} Tage");
    const auto start = sheetMinutes(sheetText(plan, "time"));
    const auto end = sheetMinutes(sheetText(plan, "timeEnd"));
    // An end at or before the start gives no duration, so d below is at least 1.
    if (!start || !end || *end <= *start) return {};
    const int d = *end - *start;
    // 150 minutes give "2 h 30 min", 120 give "2 h" and 45 give "0 h 45 min".
    QString out = QString::number(d / 60) + QStringLiteral(" h");
    if (d % 60 != 0) out += QLatin1Char(' ') + QString::number(d % 60) + QStringLiteral(" min");
    return out;
}

QString buildTourSheetText(const DogRepository& repo, const Doc& plan) {
    const Sheet sheet(repo, plan);
    const SheetValues v = sheet.values();
    QString out;
    auto line = [&out](const QString& text) { out += text + QLatin1Char('\n'); };
    auto lineup = [&](const Doc& doc) {
        QStringList lines = sheet.lineupLines(doc);
        // Indents each line before joining, so every row of the lineup sits under its team's
        // title. With no rows, the join still writes one empty line.
        for (auto& l : lines) l.prepend(QStringLiteral("  "));
        line(lines.join(QLatin1Char('\n')));
    };
    line(QStringLiteral("*") + v.title + QStringLiteral("*"));
    line(v.date);
    if (!v.duration.isEmpty()) line(tr("pr.duration", "Dauer") + QStringLiteral(": ") + v.duration);
    if (!v.guideList.isEmpty()) line(tr("gt.guide", "Guide") + QStringLiteral(": ") + v.guideList);
    if (v.hasUnits) line(v.summary);
    if (!v.equipment.isEmpty()) line(tr("eq.equip", "Ausrüstung") + QStringLiteral(": ") + v.equipment);
    if (!v.note.isEmpty()) line(tr("field.note", "Notiz") + QStringLiteral(": ") + v.note);
    for (const auto& guide : v.guides) {
        line(QString());
        line(QStringLiteral("*") + tr("gt.guide", "Guide") + QStringLiteral(": ") + guide.name + QStringLiteral("*"));
        // A lead who is not among the guides never matches here, and then the own team is not
        // printed.
        if (guide.uid == v.lead && v.ownTeam) {
            line(tr("gt.own", "Eigenes Team") + QStringLiteral(": ") + qs(sheetText(plan, "teamName")));
            lineup(plan);
        }
        for (const auto& unit : v.units) {
            // A unit whose guide is not in the list is passed over for every guide and so appears
            // in no block.
            if (sheetText(unit, "guideUid") != guide.uid) continue;
            line(Sheet::unitTitle(unit));
            const QString equip = sheet.equipText(unit);
            if (!equip.isEmpty()) line(QStringLiteral("  ") + tr("eq.equip", "Ausrüstung") + QStringLiteral(": ") + equip);
            const QString info = qs(sheetText(unit, "info"));
            if (!info.isEmpty()) line(QStringLiteral("  ") + tr("pr.info", "Info") + QStringLiteral(": ") + info);
            lineup(unit);
        }
    }
    // Drops the last line break and the empty lines left at the end by a missing date or an empty
    // lineup.
    return out.trimmed();
}

QByteArray buildTourSheetPdf(const DogRepository& repo, const Doc& plan) {
    const Sheet sheet(repo, plan);
    const SheetValues v = sheet.values();
    PdfLayout pdf(false);
    pdf.setPageNumberFooter();
    pdf.addText(v.title, 20, true);
    pdf.addSpace(8);
    // Skips empty values, so a sparse plan gets no labels with nothing beside them.
    auto kv = [&pdf](const QString& label, const QString& value) {
        if (!value.isEmpty()) pdf.addKeyValue(label, value);
    };
    kv(tr("field.date", "Datum"), v.date);
    kv(tr("pr.duration", "Dauer"), v.duration);
    kv(tr("field.kind", "Training oder Tour"), v.kind);
    kv(tr("gt.guides", "Guides"), v.guideList);
    if (v.hasUnits) kv(tr("gt.units_short", "Vurizaze"), v.summary);
    kv(tr("eq.equip", "Ausrüstung"), v.equipment);
    kv(tr("field.note", "Notiz"), v.note);
    pdf.addSpace(10);
    const QString dogs = tr("gt.dogs", "Hunde");
    for (const auto& guide : v.guides) {
        pdf.addText(tr("gt.guide", "Guide") + QStringLiteral(": ") + guide.name, 13, true);
        pdf.addSpace(4);
        if (guide.uid == v.lead && v.ownTeam)
            pdf.addBox(tr("gt.own", "Eigenes Team") + QStringLiteral(": ") + qs(sheetText(plan, "teamName")),
                       {sheet.lineupLines(plan).join(QLatin1Char('\n'))});
        for (const auto& unit : v.units) {
            if (sheetText(unit, "guideUid") != guide.uid) continue;
            QStringList entries;
            const QString equip = sheet.equipText(unit);
            if (!equip.isEmpty()) entries << tr("eq.equip", "Ausrüstung") + QStringLiteral(": ") + equip;
            const QString info = qs(sheetText(unit, "info"));
            if (!info.isEmpty()) entries << tr("pr.info", "Info") + QStringLiteral(": ") + info;
            // Counts the unit's "dogIds", not the lineup, so dogs without a place in the lineup
            // are included. Only the PDF shows this number.
            entries << QString::number(list(unit, "dogIds").size()) + QLatin1Char(' ') + dogs;
            // The whole lineup is one entry with line breaks inside, not one entry per row.
            entries << sheet.lineupLines(unit).join(QLatin1Char('\n'));
            pdf.addBox(Sheet::unitTitle(unit), entries);
        }
        pdf.addSpace(8);
    }
    return pdf.finish(v.title);
}

}  // namespace zelvori::print
