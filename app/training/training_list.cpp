/*
 * Picks and orders the plans of the training list and turns plans and conflicts into display
 * texts. trainingListPlans decides what is shown; planListSubtitle then describes a list entry and
 * plannedInfoLine a card, both building on planKindText and plannedKmOf so that the two agree on
 * the kind and the planned distance. The functions keep no state and change none of the documents
 * they are given. Plans may lack almost any field, so reads go through helpers that turn a missing
 * one into an empty text or no value, and the text builders leave such parts out or put a "?".
 */
#include "training/training_list.h"

#include "core/numbers.h"
#include "core/settings.h"
#include "core/units.h"
#include "equipment/equipment_model.h"
#include "guests/guests.h"
#include "staff/availability.h"
#include "training/out_dog_refs.h"
#include "training/plan_access.h"
#include "training/plan_run.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zelvori::training {

namespace {

// A missing field and an empty text look the same to callers, which therefore only test for empty.
std::string listText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

QString listDay(const std::string& day) { return qs(staff::fmtDay(day)); }

// Compared as text, which follows time as long as dates are "YYYY-MM-DD" and times "HH:MM" with
// leading zeros. A plan without time gives "2025-03-03 " and so comes before the timed plans of
// its day when sorted ascending, and after them when sorted descending.
std::string orderKey(const Doc& plan) { return listText(plan, "date") + " " + listText(plan, "time"); }

// A number above 0 in `plannedKm`.
std::optional<double> plannedKmOf(const Doc& plan) {
    // A number stored as text does not count here, unlike in _fmt.
    const Doc* v = field(plan, "plannedKm");
    if (!v || !v->is_number()) return std::nullopt;
    const double km = v->get<double>();
    // Written as a negation so that NaN is turned away together with 0 and negative values.
    if (!(km > 0)) return std::nullopt;
    return km;
}

}  // namespace

ListMode listModeOf(std::string_view mode) {
    if (mode == "planned") return ListMode::planned;
    if (mode == "done") return ListMode::done;
    return ListMode::all;
}

// Compares the exact stored word; a plan with any other status, or none, counts as open.
bool planIsDone(const Doc& plan) { return listText(plan, "status") == "durchgeführt"; }

// The returned refs point into `trainings`, so they hold only while that map lives and the entries
// are not removed. Each plan is filtered, put into the open or the done group together with its
// sort key, and the groups are sorted separately because they run in opposite directions.
std::vector<PlanRef> trainingListPlans(const DocMap& trainings, ListMode mode, bool mineOnly, std::string_view uid) {
    std::vector<std::pair<std::string, PlanRef>> open, done;
    for (const auto& [id, plan] : trainings) {
        if (mineOnly) {
            bool mine = false;
            // Being the creator is not enough for `mineOnly`; the uid has to stand in
            // `assignedTo`.
            for (const auto& v : list(plan, "assignedTo"))
                if (asText(v) == uid) {
                    mine = true;
                    break;
                }
            if (!mine) continue;
        }
        const bool isDone = planIsDone(plan);
        // Skips a plan whose state differs from the one asked for. With `planned`, the right side
        // is false, so a done plan (true) is skipped and an open one (false) stays.
        if (mode != ListMode::all && isDone != (mode == ListMode::done)) continue;
        (isDone ? done : open).push_back({orderKey(plan), {id, &plan}});
    }
    // Stable, so plans with the same day and time keep the collection's order.
    std::stable_sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Sorts with the comparison turned round instead of reversing an ascending result, which would
    // also reverse plans with equal keys.
    std::stable_sort(done.begin(), done.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<PlanRef> out;
    out.reserve(open.size() + done.size());
    for (auto& e : open) out.push_back(e.second);
    for (auto& e : done) out.push_back(e.second);
    return out;
}

// Texts are first read as numbers, so "12,5" and 12.5 give the same output.
QString _fmt(const Doc& value) {
    std::optional<double> n;
    if (value.is_number()) n = value.get<double>();
    else if (value.is_string()) n = readNumber(value.get_ref<const std::string&>());
    // Catches texts that are no number as well as infinity and NaN, for which the cast below would
    // be undefined.
    if (!n || !std::isfinite(*n)) return qs(asText(value));
    // 9e15 lies just below 2^53, up to which a double holds each whole number exactly, and far
    // inside the range of long long. Larger values go on to to_chars.
    if (*n == std::trunc(*n) && std::abs(*n) < 9e15) return QString::number(static_cast<long long>(*n));
    char buf[64];
    // to_chars ignores the locale and writes the shortest digits that read back as the same value:
    // 0.1 gives "0.1", not a long tail. That takes far fewer than 64 characters, so the error code
    // is not looked at. The point becomes a comma afterwards.
    const auto res = std::to_chars(buf, buf + sizeof buf, *n);
    QString text = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    return text.replace(QLatin1Char('.'), QLatin1Char(','));
}

std::string _who(const Doc& plan, const std::string& uid, const MemberNames& members, const DirectoryNames& directory) {
    return personName(uid, storedAssigneeName(plan, uid), members, directory, uid);
}

QString planKindText(const Doc& plan) {
    const Doc* k = field(plan, "kind");
    // Only a missing or null kind becomes "Training"; an empty text stays empty.
    const std::string kind = k && !k->is_null() ? asText(*k) : std::string("Training");
    // Just these two kinds are translated. Any other stored kind, such as "Sonstiges", is shown as
    // it is.
    QString text = kind == "Tour"       ? tr("kind.tour", "Tour")
                   : kind == "Training" ? tr("kind.training", "Training")
                                        : qs(kind);
    const QString tour = tourText(plan);
    if (!tour.isEmpty()) text += QStringLiteral(" (") + tour + QStringLiteral(")");
    return text;
}

QString planEquipText(const Doc& plan, const DocMap& equipment) {
    QStringList parts;
    for (const auto& v : list(plan, "equipIds")) {
        auto it = equipment.find(asText(v));
        // An id without a document still gets an entry, so the text shows that the plan refers to
        // equipment that is not there.
        if (it == equipment.end()) {
            parts << equipment::eqEmoji(Doc()) + QStringLiteral(" ?");
            continue;
        }
        const std::string name = listText(it->second, "name");
        const Doc* type = field(it->second, "type");
        parts << equipment::eqEmoji(type ? *type : Doc()) + QStringLiteral(" ") + (name.empty() ? QStringLiteral("?") : qs(name));
    }
    return parts.join(QStringLiteral(", "));
}

QString planGuestText(const Doc& plan) {
    QStringList labels;
    for (const auto& g : list(plan, "guests"))
        if (g.is_object()) labels << guests::guestLabel(g);
    return labels.join(QStringLiteral(", "));
}

QString planListSubtitle(const Doc& plan, const DocMap& dogs, const DocMap& equipment) {
    const bool done = planIsDone(plan);
    QStringList parts;
    // Drops empty parts, so the steps below can add optional texts unchecked without leaving two
    // separators in a row.
    auto add = [&parts](const QString& part) {
        if (!part.isEmpty()) parts << part;
    };
    add(planKindText(plan));
    const std::string date = listText(plan, "date"), dateEnd = listText(plan, "dateEnd");
    // Days appear only for a plan with an end date; a single day is not part of the subtitle.
    if (!dateEnd.empty()) add(listDay(date) + QStringLiteral(" – ") + listDay(dateEnd));
    add(qs(listText(plan, "teamName")));
    const std::string time = listText(plan, "time");
    if (!time.empty()) add(tr("list.at_time", "{t} Uhr", {{"t", time}}));
    QStringList names;
    for (const auto& n : list(plan, "assignedNames"))
        if (const std::string t = asText(n); !t.empty()) names << qs(t);
    if (!names.isEmpty()) add(tr("list.with_names", "mit {names}", {{"names", names.join(QStringLiteral(", ")).toStdString()}}));
    // Looked up for open plans only, where the line-up can still be changed.
    if (!done) {
        QStringList out;
        for (const auto& n : outDogNotes(plan, dogs)) out << qs(n);
        if (!out.isEmpty())
            add(QStringLiteral("⚠ ") + tr("outref.tile", "Nicht mehr im Einsatz: {l}", {{"l", out.join(QStringLiteral(", ")).toStdString()}}));
    }
    add(planEquipText(plan, equipment));
    const QString guests = planGuestText(plan);
    if (!guests.isEmpty()) add(tr("list.guest_dogs", "Leihhunde: {l}", {{"l", guests.toStdString()}}));
    if (done) {
        add(qs(listText(plan, "route")));
        // A planned distance needs a value above 0, while the driven one below only has to be
        // present. A done plan with both at 0 therefore reads "Training · 0 km".
        if (const auto km = plannedKmOf(plan))
            add(tr("week.planned_short", "geplant") + QStringLiteral(" ") + units::unitF("dist", Doc(*km), 1));
        if (const Doc* d = field(plan, "distKm"); d && !d->is_null()) add(units::unitF("dist", *d));
        if (const Doc* m = field(plan, "durationMin"); m && !m->is_null()) add(_fmt(*m) + QStringLiteral(" min"));
        add(qs(listText(plan, "resultNote")));
    }
    return parts.join(QStringLiteral(" · "));
}

QString plannedInfoLine(const Doc& plan) {
    QString when = listDay(listText(plan, "date"));
    const std::string time = listText(plan, "time"), timeEnd = listText(plan, "timeEnd"),
                      dateEnd = listText(plan, "dateEnd");
    if (!time.empty()) {
        when += QStringLiteral(" ") + qs(time);
        // An end time is used only together with a start time; alone it is ignored.
        if (!timeEnd.empty()) when += QStringLiteral("–") + qs(timeEnd);
    }
    // The end date follows the times, so a tour from 09:00 reads "12.03.2025 09:00 – 14.03.2025".
    if (!dateEnd.empty()) when += QStringLiteral(" – ") + listDay(dateEnd);
    QStringList parts{when, planKindText(plan), planStatusText(plan)};
    if (const auto km = plannedKmOf(plan))
        parts << tr("week.planned_short", "geplant") + QStringLiteral(" ") + units::unitF("dist", Doc(*km), 1);
    return parts.join(QStringLiteral(" · "));
}

QStringList absenceConflictLines(const std::vector<staff::StaffConflict>& conflicts,
                                 const std::function<std::string(const std::string&)>& who) {
    QStringList lines;
    for (const auto& c : conflicts) {
        if (c.kind != staff::ConflictKind::absent) continue;
        QString days = listDay(c.from);
        // An absence of one day shows its date once instead of as a range.
        if (c.to != c.from) days += QStringLiteral(" – ") + listDay(c.to);
        lines << QStringLiteral("🔴 ") + tr("av.plan_conflict", "Konflikt: {name} nicht verfügbar", {{"name", who(c.uid)}}) +
                     QStringLiteral(" (") + days + QStringLiteral(")");
    }
    return lines;
}

QStringList doubleBookingLines(const std::vector<DogClash>& clashes, const DocMap& trainings,
                               const std::function<std::string(const std::string&)>& dogName) {
    QStringList lines;
    for (const auto& [dogId, otherId] : clashes) {
        // Checked before a line is added, so a fifth clash and those after it are dropped in the
        // order given.
        if (lines.size() == 4) break;
        auto it = trainings.find(otherId);
        // A clash may name a plan that is not in the collection. The empty object lets the lookups
        // below return empty texts, and the warning about the dog still appears.
        const Doc other = it != trainings.end() ? it->second : Doc::object();
        // The most telling name wins: the tour text, then the team name, then the stored kind,
        // which is not translated here.
        QString label = tourText(other);
        if (label.isEmpty()) label = qs(listText(other, "teamName"));
        if (label.isEmpty()) label = qs(listText(other, "kind"));
        lines << QStringLiteral("⚠️ ") + tr("gt.double", "Hund doppelt eingeplant:") + QStringLiteral(" ") + qs(dogName(dogId)) +
                     QStringLiteral(" (") + tr("gt.also", "auch in") + QStringLiteral(" ") + label + QStringLiteral(" ") +
                     listDay(listText(other, "date")) + QStringLiteral(")");
    }
    return lines;
}

}  // namespace zelvori::training
