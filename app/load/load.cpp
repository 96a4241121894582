/*
 * Sums up a dog's recent training load and turns post-run ratings into observation records. Two
 * overloads of dogLoad only gather pointers for the third, which adds each counted run to the
 * windows it falls in during one pass and derives the mean, increase and warning afterwards. Days
 * are compared as ISO strings, whose text order is date order. Nothing is kept between calls.
 */
#include "load/load.h"

#include "calendar/calendar.h"
#include "core/ids.h"
#include "training/dog_km.h"

#include <QString>
#include <algorithm>
#include <set>

namespace zelvori::load {

namespace {

bool listsDog(const Doc& training, std::string_view dogId) {
    for (const auto& id : list(training, "dogIds"))
        if (id.is_string() && id.get<std::string>() == dogId) return true;
    return false;
}

}  // namespace

// Today is itself one of the 30 days, hence 29 back: on 2025-06-15 this gives 2025-05-17.
std::string loadFirstDay(const QDateTime& now) { return isoDay(now.toLocalTime().date().addDays(-29)); }

DogLoad dogLoad(const std::vector<const Doc*>& trainings, std::string_view dogId, const QDateTime& now, double factor) {
    const QDate today = now.toLocalTime().date();
    // Windows are calendar days: the n-day window starts n - 1 days before today.
    const std::string from7 = isoDay(today.addDays(-6));
    const std::string from28 = isoDay(today.addDays(-27));
    const std::string from30 = loadFirstDay(now);

    DogLoad load;
    double km28 = 0;
    std::string earliest28;
    std::set<std::string> days7;
    for (const Doc* t : trainings) {
        if (!t || str(*t, "status") != "durchgeführt" || !listsDog(*t, dogId)) continue;
        // An entry of 0 km for this very dog takes it out of the run, which then adds neither to
        // the run counts nor to the run days.
        if (training::hasDogKm(*t, dogId) && training::dogKmOn(*t, dogId) == 0.0) continue;
        const double km = training::dogKmOn(*t, dogId);
        const std::string date = str(*t, "date");
        // Runs without a day fall outside every window ("" sorts before any day).
        if (date.empty()) continue;
        // The windows have a start but no end, so a finished run dated after today counts in all
        // three.
        if (date >= from7) {
            load.km7 += km;
            ++load.runs7;
            days7.insert(date);
        }
        if (date >= from28) {
            km28 += km;
            if (earliest28.empty() || date < earliest28) earliest28 = date;
        }
        if (date >= from30) {
            load.km30 += km;
            ++load.runs30;
        }
    }
    // Days since the oldest run inside the 28-day window, so at most 27. With the oldest run 13
    // days back the increase stays unset, however many km were run.
    const int history = earliest28.empty() ? 0 : calendar::_dayDiff(earliest28, isoDay(today));
    load.weekMean28 = km28 / 4;
    if (load.weekMean28 > 0 && history >= 14) load.increase = load.km7 / load.weekMean28 - 1;
    load.restDays7 = 7 - static_cast<int>(days7.size());
    // A set increase implies a mean above 0, so the division is reached only then. At factor 150,
    // 20 km over a mean of 12 gives 1.67 and warns, while 12 km over 10 gives 1.2 and does not.
    load.warn = load.increase && load.km7 >= 10 && load.km7 / load.weekMean28 > factor / 100;
    return load;
}

DogLoad dogLoad(const DocMap& trainings, std::string_view dogId, const QDateTime& now, double factor) {
    std::vector<const Doc*> r;
    r.reserve(trainings.size());
    for (const auto& [id, doc] : trainings) r.push_back(&doc);
    return dogLoad(r, dogId, now, factor);
}

DogLoad dogLoad(const std::vector<Doc>& trainings, std::string_view dogId, const QDateTime& now, double factor) {
    std::vector<const Doc*> r;
    r.reserve(trainings.size());
    for (const auto& doc : trainings) r.push_back(&doc);
    return dogLoad(r, dogId, now, factor);
}

std::string Assessment::text() const {
    std::string joined;
    for (const auto& d : details) {
        if (!joined.empty()) joined += ", ";
        joined += d;
    }
    const std::string trimmedNote = QString::fromStdString(note).trimmed().toStdString();
    if (joined.empty()) return trimmedNote;
    if (trimmedNote.empty()) return joined;
    return joined + " – " + trimmedNote;
}

std::vector<Doc> observationsFromAssessments(const std::map<std::string, Assessment>& assessments,
                                             const std::string& date, const std::string& reportedBy) {
    std::vector<Doc> docs;
    for (const auto& [dogId, a] : assessments) {
        if (a.status == "ok") continue;
        std::string t = a.text();
        if (t.empty()) t = "Auffälligkeit nach Tour";
        Doc d = Doc::object();
        d["dogId"] = dogId;
        d["text"] = t;
        // Any status other than "ok" and "problem" is recorded as "note".
        d["severity"] = a.status == "problem" ? "problem" : "note";
        d["reportedBy"] = reportedBy;
        d["resolved"] = false;
        d["source"] = "tour";
        d["date"] = date;
        docs.push_back(std::move(d));
    }
    return docs;
}

}  // namespace zelvori::load
