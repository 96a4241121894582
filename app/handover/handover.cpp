/*
 * Turns readiness results, load warnings, medication gives, tasks, trainings and equipment into
 * one list of handover lines. Each source has its own loop that filters its records, builds a line
 * with a fixed or derived level and adds the link data. The loops run in a set order, and the
 * closing sort by level relies on it for lines of equal weight. Equipment goes through a helper
 * because one item can yield several lines.
 */
#include "handover/handover.h"

#include "calendar/calendar.h"
#include "core/ids.h"
#include "core/settings.h"
#include "equipment/equipment_model.h"
#include "equipment/stock.h"
#include "health/med_gives.h"

#include <algorithm>
#include <cmath>

namespace zelvori::handover {

using equipment::checkDue;
using equipment::stockEmpty;
using equipment::stockFmt;
using equipment::stockLow;

namespace {


// A value in its text form; a missing key gives the empty text.
std::string textOf(const Doc& doc, const char* key) {
    // The document is const, so indexing cannot create a missing key; both tests have to come
    // before the lookup. Callers use empty() for absent and blank values alike.
    if (!doc.is_object() || !doc.contains(key)) return {};
    return asText(doc[key]);
}

// Leaves dogId, target, name and id unset; the caller fills in those that its kind of line needs.
HandoverLine line(QString icon, QString text, int level) {
    HandoverLine l;
    l.icon = std::move(icon);
    l.text = std::move(text);
    l.level = level;
    return l;
}

// The three checks are independent, so an item can appear up to three times. A sled that is out of
// service and overdue for its check gives one line of level 3 and one of level 1.
void equipmentLines(const Doc& item, const QDateTime& now, std::vector<HandoverLine>& out) {
    const std::string name = textOf(item, "name");
    const std::string status = textOf(item, "status");
    auto add = [&](QString icon, QString text, int level) {
        HandoverLine l = line(std::move(icon), qs(name) + QStringLiteral(": ") + text, level);
        l.target = "equipment";
        l.name = name;
        out.push_back(std::move(l));
    };
    if (status == "out" || status == "needs_repair") {
        // Without an issue text the status label takes its place, so the line still says what is
        // wrong.
        const std::string issue = equipment::eqIssueText(item).value_or(std::string());
        const QString label = equipment::eqStatusLabel(status);
        add(QStringLiteral("🔧"), issue.empty() ? label : qs(issue), status == "out" ? 3 : 2);
    }
    if (stockLow(item) || stockEmpty(item)) {
        // A missing quantity is passed on as a null document. The level follows the converted
        // number: 2.5 of 10 gives "2,5/10" at level 2, while 0 of 10 gives level 3.
        const double qty = equipment::stockNum(item.value("qty", Doc()));
        const double minQty = equipment::stockNum(item.value("minQty", Doc()));
        const bool empty = qty <= 0;
        const QString label = empty ? zelvori::tr("stock.empty", "Leer") : zelvori::tr("eq.low_stock", "Bestand niedrig");
        add(QStringLiteral("📦"), label + QStringLiteral(" (") + stockFmt(qty) + QStringLiteral("/") + stockFmt(minQty) + QStringLiteral(")"),
            empty ? 3 : 2);
    }
    if (checkDue(item, now)) add(QStringLiteral("⏰"), zelvori::tr("eq.due", "Prüfung fällig"), 1);
}

}  // namespace

std::vector<Doc> withIds(const DocMap& coll) {
    std::vector<Doc> out;
    out.reserve(coll.size());
    for (const auto& [id, doc] : coll) {
        // A record that is not an object is replaced by an empty one, so that the id can be set
        // and the result keeps one entry per document. An "_id" already present is overwritten.
        Doc copy = doc.is_object() ? doc : Doc::object();
        copy["_id"] = id;
        out.push_back(std::move(copy));
    }
    return out;
}

std::vector<HandoverLine> handoverLines(const NameOf& nameOf, const std::vector<ReadinessEntry>& readiness,
                                        const std::vector<Doc>& equipment, const std::vector<DogEntry>& highLoad,
                                        const std::vector<Doc>& medLog, const QDateTime& now,
                                        const std::vector<Doc>& tasks, const std::vector<Doc>& trainings) {
    std::vector<HandoverLine> out;
    const QDate todayDate = now.toLocalTime().date();
    const std::string today = todayDate.toString(Qt::ISODate).toStdString();

    for (const auto& r : readiness) {
        const bool red = r.result.level == health::Ampel::red;
        // One line per reason, so a dog without reason texts adds nothing, whatever its level.
        // Levels other than red give warnings, even green.
        for (const QString& reason : r.result.texts) {
            HandoverLine l = line(red ? QStringLiteral("🏥") : QStringLiteral("⚠️"), qs(r.name) + QStringLiteral(": ") + reason, red ? 3 : 2);
            l.dogId = r.dogId;
            out.push_back(std::move(l));
        }
    }

    for (const auto& d : highLoad) {
        HandoverLine l = line(QStringLiteral("📈"),
                              qs(d.name) + QStringLiteral(": ") +
                                  zelvori::tr("handover.high_load", "Trainingsbelastung deutlich über dem 4-Wochen-Schnitt"),
                              2);
        l.dogId = d.dogId;
        out.push_back(std::move(l));
    }

    // Corrections and the gives they void are dropped here; the loop itself does not look for
    // them.
    for (const Doc& give : health::effectiveMedLog(medLog)) {
        const std::string at = textOf(give, "at");
        // Anything shorter than a full YYYY-MM-DD day cannot name a date.
        if (at.size() < 10) continue;
        QDateTime t = QDateTime::fromString(qs(at), Qt::ISODateWithMs);
        if (!t.isValid()) t = QDateTime::fromString(qs(at), Qt::ISODate);
        // Compares local days, not the first ten characters: with a clock one hour ahead of UTC,
        // 23:30Z on 6 March belongs to 7 March.
        if (!t.isValid() || t.toLocalTime().date() != todayDate) continue;
        const std::string dogId = textOf(give, "dogId");
        // An empty function object would throw when called, so the id then stands in for the name.
        HandoverLine l = line(QStringLiteral("💊"), qs(nameOf ? nameOf(dogId) : dogId) + QStringLiteral(": ") + givenByText(give), 0);
        l.dogId = dogId;
        out.push_back(std::move(l));
    }

    for (const Doc& task : tasks) {
        // Checks the type before reading the value; the text "true" therefore leaves the task
        // open. The due date plays no part.
        if (task.is_object() && task.contains("done") && task["done"].is_boolean() && task["done"].get<bool>()) continue;
        QString text = qs(textOf(task, "title"));
        const std::string who = textOf(task, "assigneeName");
        if (!who.empty()) text += QStringLiteral(" – ") + qs(who);
        HandoverLine l = line(QStringLiteral("☐"), text, 1);
        l.target = "tasks";
        l.id = textOf(task, "_id");
        out.push_back(std::move(l));
    }

    for (const Doc& plan : trainings) {
        if (!calendar::eventCovers(plan, today) || textOf(plan, "status") == "durchgeführt") continue;
        const std::string team = textOf(plan, "teamName");
        HandoverLine l = line(QStringLiteral("📅"), team.empty() ? tr("kind.training", "Training") : qs(team), 1);
        l.target = "training";
        l.id = textOf(plan, "_id");
        out.push_back(std::move(l));
    }

    for (const Doc& item : equipment) equipmentLines(item, now, out);

    // Must be stable: a plain sort could shuffle lines of equal level and lose the order of the
    // loops above.
    std::stable_sort(out.begin(), out.end(), [](const HandoverLine& a, const HandoverLine& b) { return a.level > b.level; });
    return out;
}

}  // namespace zelvori::handover
