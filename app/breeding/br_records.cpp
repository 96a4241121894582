/*
 * Turns the breeding records in a BrData into what the tabs, printouts and dialogs show. List
 * functions sort a map into entries of id and document pointer, and the row builders walk those
 * same sorted entries, so print and tab agree in order. Start functions give a dialog a copy to
 * edit, either the stored record or a new one filled from its source record. The BrData is taken
 * by const reference throughout and no state is kept between calls, but the entries point into its
 * maps and must not outlive them.
 */
#include "breeding/br_records.h"

#include "core/settings.h"
#include "health/care_rules.h"
#include "health/heat.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>
#include <set>

namespace zelvori::breeding {

namespace {

// A missing field and an empty text both come back as "", so a caller that must tell them apart
// has to ask `field` itself, as brLitterRows does for stillborn.
std::string recText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

// The pointer leads into the map itself, so it is good only while that record stays in place.
const Doc* recFind(const DocMap& map, const std::string& id) {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

long long recCreated(const Doc& doc) {
    const Doc* v = field(doc, "createdAt");
    const auto n = v ? asNumber(*v) : std::nullopt;
    // The range is tested before the cast because converting a double too large for long long is
    // undefined. NaN fails both comparisons and gives 0 as well, the same as a missing or
    // non-numeric value.
    return n && *n > -9e15 && *n < 9e15 ? static_cast<long long>(*n) : 0;
}

// An empty day stays empty instead of reaching formatDe.
std::string recDay(const std::string& day) { return day.empty() ? std::string() : health::formatDe(day); }

BrEntries recAll(const DocMap& map) {
    BrEntries out;
    out.reserve(map.size());
    for (const auto& [id, d] : map) out.emplace_back(id, &d);
    return out;
}

// Descending by a day text, records without the day last, then by `createdAt` when asked.
BrEntries recByDayDesc(const DocMap& map, const std::function<std::string(const Doc&)>& dayOf, bool byCreated) {
    // The day and creation time are read once per record here, so the comparator doesn't go back
    // to the documents on every comparison.
    struct Row {
        std::pair<std::string, const Doc*> entry;
        std::string day;
        long long created;
    };
    std::vector<Row> rows;
    rows.reserve(map.size());
    for (const auto& e : recAll(map)) rows.push_back({e, dayOf(*e.second), byCreated ? recCreated(*e.second) : 0});
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // When just one of the two has a day, that one goes first. This has to come before the
        // text comparison, which would otherwise treat "" as an ordinary value.
        if (a.day.empty() != b.day.empty()) return b.day.empty();
        // Days are compared as text, which matches date order only when year, month and day stand
        // in that order at fixed width.
        if (a.day != b.day) return a.day > b.day;
        // Without `byCreated` both sides are 0, so equal days count as ties and the stable sort
        // leaves them in map order.
        return a.created > b.created;
    });
    BrEntries out;
    out.reserve(rows.size());
    for (auto& r : rows) out.push_back(r.entry);
    return out;
}

// A value without a label in the table gives an empty text, not the raw id.
QString recLabel(const BrLabels& table, const std::string& value) { return brLabel(table, value).value_or(QString()); }

// A count field as shown: missing or empty gives `none`.
std::string recCount(const Doc& doc, std::string_view key, const std::string& none) {
    const std::string t = recText(doc, key);
    return t.empty() ? none : t;
}

Doc recSireCopy(const Doc& from) {
    Doc ext = Doc();
    // Anything other than an object under `sireExt`, or no such field, leaves the default Doc.
    if (const Doc* e = field(from, "sireExt"); e && e->is_object()) ext = *e;
    return ext;
}

// A new record linked to `source` under `linkKey`, with its dam and sire.
Doc recLinked(const std::string& linkKey, const std::string& sourceId, const Doc& source) {
    // Just the link, dam and sire are carried over; status, notes and dates of the source stay
    // behind. A text the source lacks is stored as "".
    Doc d = Doc::object();
    d[linkKey] = sourceId;
    d["damId"] = recText(source, "damId");
    // Carried so a dam who has left the register keeps her recorded name.
    d["damName"] = recText(source, "damName");
    d["sireId"] = recText(source, "sireId");
    d["sireExt"] = recSireCopy(source);
    return d;
}

BrLabels recChoices(const BrData& data, const DocMap& records, const std::function<std::string(const Doc&)>& dayOf) {
    // The first choice has the empty id, so picking it stands for no link. The records follow in
    // map order, not in the order of the tab.
    BrLabels out{{std::string(), tr("br.none_choice", "– keine –")}};
    for (const auto& [id, r] : records) {
        std::string label = brPair(data, r);
        const std::string day = dayOf(r);
        if (!day.empty()) label += " · " + health::formatDe(day);
        out.emplace_back(id, QString::fromStdString(label));
    }
    return out;
}

}  // namespace

// --- list orders ---

BrEntries brPlansSorted(const BrData& data) {
    return recByDayDesc(data.plans, [](const Doc& p) { return recText(p, "from"); }, true);
}

BrEntries brMatingsSorted(const BrData& data) {
    return recByDayDesc(data.matings, [](const Doc& m) { return _first(&m); }, false);
}

BrEntries brPregsSorted(const BrData& data) {
    return recByDayDesc(data.pregs, [](const Doc& p) { return recText(p, "due"); }, true);
}

BrEntries brLittersSorted(const BrData& data) {
    return recByDayDesc(data.litters, [](const Doc& l) { return recText(l, "birth"); }, false);
}

// --- card texts ---

std::string brPeriodCard(const Doc& plan) {
    const std::string from = recText(plan, "from"), to = recText(plan, "to");
    if (from.empty() && to.empty()) return {};
    return tr("ux.geplanter_zeitraum_3", "Geplanter Zeitraum: {p1} – {p2}",
              Doc{{"p1", from.empty() ? "…" : health::formatDe(from)}, {"p2", to.empty() ? "…" : health::formatDe(to)}})
        .toStdString();
}

std::string brDatesOf(const Doc& mating) {
    std::string out;
    // A flag is used rather than testing `out` for emptiness, since an empty stored day adds no
    // text but still keeps its place: "" and then 2025-03-01 give ", 01.03.2025".
    bool firstOne = true;
    for (const Doc& d : list(mating, "dates")) {
        if (!firstOne) out += ", ";
        firstOne = false;
        out += recDay(asText(d));
    }
    return out;
}

QString brMethodOf(const Doc& mating) {
    std::string method = recText(mating, "method");
    // The default is filled in before the lookup, so "nat" has to remain an id in brMethods or
    // such matings lose their label.
    if (method.empty()) method = "nat";
    return recLabel(brMethods(), method);
}

std::string brPregLine(const Doc& preg) {
    // These three prefixes are fixed German texts.
    std::string out;
    const std::string due = recText(preg, "due"), confirm = recText(preg, "confirmDate"), est = recText(preg, "estPups");
    if (!due.empty()) out += "Erwarteter Geburtstermin: " + health::formatDe(due);
    if (!confirm.empty()) out += " · Datum der Bestätigung: " + health::formatDe(confirm);
    if (!est.empty()) out += " · Geschätzte Anzahl Welpen: " + est;
    return out;
}

BrEntries brPregTasksOf(const BrData& data, const std::string& pregId) {
    // The colon closes the id, so pregnancy "p1" doesn't pick up tasks of "p10". brVetSpec starts
    // its keys the same way, which is how its appointments land in this list.
    const std::string prefix = pregId + ":";
    BrEntries out;
    for (const auto& [id, t] : data.tasks)
        if (recText(t, "brKey").rfind(prefix, 0) == 0) out.emplace_back(id, &t);
    // Ascending by text, so a task without a due day comes first; equal days keep map order.
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return recText(*a.second, "due") < recText(*b.second, "due"); });
    return out;
}

bool brPregTasksMade(const BrData& data, const std::string& pregId) {
    const auto specs = brPregTaskSpecs(data, pregId);
    return specs && brMissingTasks(data.tasks, *specs).empty();
}

QString brLitterCounts(const Doc& litter) {
    const bool cs = boolean(litter, "csection");
    // Unknown total and alive counts show a dash, while an unknown stillborn count reads as 0.
    return tr("ux.welpen_gesamt_lebend_geboren_8", "Welpen gesamt: {p1} · lebend geboren: {p2} · tot geboren: {p3}{p4}",
              Doc{{"p1", recCount(litter, "total", "–")},
                  {"p2", recCount(litter, "alive", "–")},
                  {"p3", recCount(litter, "stillborn", "0")},
                  {"p4", cs ? " · Kaiserschnitt" : ""}});
}

QString brLitterPups(const BrData& data, const std::string& litterId) {
    const auto pups = brPupsOf(data, litterId);
    long long adopted = 0;
    for (const auto& [id, p] : pups) {
        const std::string dogId = recText(*p, "dogId");
        // A pup counts as adopted only while its `dogId` names a dog present in the register; a
        // link to a dog no longer there is not counted. Five pups, two of them with such dogs,
        // give "Welpen: 5 · 2 ✓".
        if (!dogId.empty() && data.dogs.count(dogId)) ++adopted;
    }
    QString out = tr("ux.welpen_10", "Welpen: {p1}", Doc{{"p1", static_cast<long long>(pups.size())}});
    if (adopted >= 1) out += QStringLiteral(" · %1 ✓").arg(adopted);
    return out;
}

std::string brLitterTitle(const BrData& data, const std::string& litterId) {
    const Doc* litter = recFind(data.litters, litterId);
    if (!litter) return {};
    std::string name = recText(*litter, "name");
    if (name.empty()) name = "#" + std::to_string(brLitterNo(data, litterId));
    return name + " · " + brPair(data, *litter);
}

// The link is held by the mating, so the matings are searched. Pass a real id: an empty one would
// equal the missing `planId` of an unlinked mating.
bool brPlanHasMating(const BrData& data, const std::string& planId) {
    return std::any_of(data.matings.begin(), data.matings.end(),
                       [&](const auto& m) { return recText(m.second, "planId") == planId; });
}

// Works like brPlanHasMating and needs a filled id for the same reason.
bool brMatingHasPreg(const BrData& data, const std::string& matingId) {
    return std::any_of(data.pregs.begin(), data.pregs.end(),
                       [&](const auto& p) { return recText(p.second, "matingId") == matingId; });
}

// --- printed tables ---

std::vector<QStringList> brPlanRows(const BrData& data) {
    std::vector<QStringList> rows;
    for (const auto& [id, p] : brPlansSorted(data)) {
        const std::string from = recText(*p, "from"), to = recText(*p, "to");
        // Unlike brPeriodCard, a missing day leaves its side of the dash blank here instead of
        // showing "…".
        rows.push_back({QString::fromStdString(brPair(data, *p)),
                        QString::fromStdString(recDay(from) + " – " + recDay(to)),
                        recLabel(brPlanStatus(), recText(*p, "status")), QString::fromStdString(recText(*p, "notes"))});
    }
    return rows;
}

std::vector<QStringList> brMatingRows(const BrData& data) {
    std::vector<QStringList> rows;
    for (const auto& [id, m] : brMatingsSorted(data))
        rows.push_back({QString::fromStdString(brPair(data, *m)), QString::fromStdString(brDatesOf(*m)), brMethodOf(*m),
                        recLabel(brMatingStatus(), recText(*m, "status"))});
    return rows;
}

std::vector<QStringList> brPregRows(const BrData& data) {
    std::vector<QStringList> rows;
    for (const auto& [id, p] : brPregsSorted(data))
        rows.push_back({QString::fromStdString(brPair(data, *p)), QString::fromStdString(recDay(recText(*p, "due"))),
                        QString::fromStdString(recText(*p, "estPups")), recLabel(brPregStatus(), recText(*p, "status"))});
    return rows;
}

std::vector<QStringList> brLitterRows(const BrData& data) {
    std::vector<QStringList> rows;
    for (const auto& [id, l] : brLittersSorted(data)) {
        const std::string name = recText(*l, "name");
        // An unnamed litter prints as the pair alone, without the number that brLitterTitle would
        // put in its place.
        const std::string label = (name.empty() ? std::string() : name + " – ") + brPair(data, *l);
        // A missing stillborn field prints "0"; one left empty prints as it is.
        const std::string still = field(*l, "stillborn") ? recText(*l, "stillborn") : std::string("0");
        rows.push_back({QString::fromStdString(label), QString::fromStdString(recDay(recText(*l, "birth"))),
                        QString::fromStdString(recText(*l, "total")), QString::fromStdString(recText(*l, "alive")),
                        QString::fromStdString(still)});
    }
    return rows;
}

// --- dialogs ---

BrLabels brPlanChoices(const BrData& data) {
    return recChoices(data, data.plans, [](const Doc& p) { return recText(p, "from"); });
}

BrLabels brMatingChoices(const BrData& data) {
    return recChoices(data, data.matings, [](const Doc& m) { return _first(&m); });
}

BrLabels brPregChoices(const BrData& data) {
    return recChoices(data, data.pregs, [](const Doc& p) { return recText(p, "due"); });
}

Doc brMatingStart(const BrData& data, const std::string& id, const std::string& fromPlan) {
    if (const Doc* stored = id.empty() ? nullptr : recFind(data.matings, id)) return *stored;
    Doc d = Doc::object();
    if (const Doc* plan = fromPlan.empty() ? nullptr : recFind(data.plans, fromPlan)) d = recLinked("planId", fromPlan, *plan);
    // Set after the linking step, because recLinked's result replaces the whole document and would
    // drop fields written earlier.
    d["status"] = "planned";
    d["dates"] = Doc::array();
    return d;
}

Doc brPregStart(const BrData& data, const std::string& id, const std::string& fromMating) {
    if (const Doc* stored = id.empty() ? nullptr : recFind(data.pregs, id)) return *stored;
    Doc d = Doc::object();
    const Doc* mating = fromMating.empty() ? nullptr : recFind(data.matings, fromMating);
    if (mating) d = recLinked("matingId", fromMating, *mating);
    d["status"] = "open";
    // The due day is prefilled only from a linked mating; a mating without days gives "", and
    // without a mating the field is absent.
    if (mating) d["due"] = brDueFrom(mating);
    return d;
}

Doc brLitterStart(const BrData& data, const std::string& id, const std::string& fromPreg, const std::string& today) {
    if (const Doc* stored = id.empty() ? nullptr : recFind(data.litters, id)) return *stored;
    Doc d = Doc::object();
    if (const Doc* preg = fromPreg.empty() ? nullptr : recFind(data.pregs, fromPreg)) {
        d = recLinked("pregId", fromPreg, *preg);
        d["name"] = "";
    }
    d["birth"] = today;
    return d;
}

std::string brDamNameFor(const BrData& data, const std::string& damId, const std::vector<const Doc*>& records) {
    std::string fallback;
    for (const Doc* r : records) {
        // An empty dam id matches nothing, otherwise records without a dam would lend their name
        // to it. Null entries are allowed and skipped.
        if (!r || damId.empty() || recText(*r, "damId") != damId) continue;
        fallback = recText(*r, "damName");
        // The first filled name wins, so the order of `records` is their priority; a matching
        // record with an empty name lets the search go on.
        if (!fallback.empty()) break;
    }
    return brDogName(data, damId, fallback);
}

std::vector<std::string> brMatingDays(const std::vector<std::string>& rows) {
    // The set both drops repeats and sorts as text: 2025-03-03, "", 2025-03-01, 2025-03-03 become
    // 2025-03-01, 2025-03-03.
    std::set<std::string> days;
    for (const auto& r : rows)
        if (!r.empty()) days.insert(r);
    return {days.begin(), days.end()};
}

std::string brDueFrom(const Doc* mating) {
    const std::string first = _first(mating);
    // A first day of 2025-03-01 plus 63 days gives 2025-05-03.
    return first.empty() ? std::string() : health::heatAddDays(first, kBrGestationDays);
}

BrLitterNums brLitterDerive(BrLitterNums in) {
    // The total must come first, since the next step may use it: with only stillborn 2 given,
    // total becomes 2 and then alive 0. Numbers already given are not overwritten.
    if (!in.total && (in.alive || in.stillborn)) in.total = in.alive.value_or(0) + in.stillborn.value_or(0);
    // Clamped so that total 3 with stillborn 5 gives alive 0, not -2. A missing stillborn is left
    // missing, even when total and alive are both known.
    if (!in.alive && in.total && in.stillborn) in.alive = std::max(0LL, *in.total - *in.stillborn);
    return in;
}

// A given 0 is stored as a number and so stays distinct from no entry, which recCount later shows
// as its `none` text.
Doc brCountValue(const std::optional<long long>& n) { return n ? Doc(*n) : Doc(""); }

BrLabels brVetKinds() {
    // These ids become part of the task key in brVetSpec, so renaming one would give the same
    // appointment a different key. The labels can change freely.
    return {{"us", tr("br.vet_us", "Ultraschall")},
            {"xray", tr("br.vet_xray", "Röntgen")},
            {"check", tr("br.vet_check", "Kontrolle")},
            {"blood", tr("br.vet_blood", "Blutuntersuchung")},
            {"other", tr("br.vet_other", "Sonstiges")}};
}

std::optional<std::string> brVetTime(const std::string& typed) {
    const QString t = QString::fromStdString(typed).trimmed();
    // An empty text is a valid result meaning no time, whereas nullopt means the input was not
    // understood; callers need to keep the two apart.
    if (t.isEmpty()) return std::string();
    static const QRegularExpression hm(QStringLiteral("^(\\d{1,2}):(\\d{2})$"));
    const auto m = hm.match(t);
    if (!m.hasMatch()) return std::nullopt;
    const int h = m.captured(1).toInt(), min = m.captured(2).toInt();
    // The pattern limits only the number of digits, so the ranges are checked here: "24:00" and
    // "9:60" are refused.
    if (h > 23 || min > 59) return std::nullopt;
    // Both parts are padded to two digits, so "9:05" and "09:05" are stored alike.
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(min, 2, 10, QLatin1Char('0')).toStdString();
}

BrTaskSpec brVetSpec(const BrData& data, const std::string& pregId, const std::string& day, const std::string& kind,
                     const std::string& name, const std::string& time) {
    const std::string typed = QString::fromStdString(name).trimmed().toStdString();
    // A typed name counts only for "other"; with a different kind it is ignored, and a blank one
    // falls back to the kind's label.
    const bool named = kind == "other" && !typed.empty();
    const std::string label = named ? typed : recLabel(brVetKinds(), kind).toStdString();
    const Doc* preg = recFind(data.pregs, pregId);
    BrTaskSpec s;
    // For pregnancy "p1", 2025-03-10 and "other" named "MRT" the key is
    // "p1:vet:2025-03-10:other:MRT". The time is not part of it, so two appointments of the same
    // day, kind and name share one key.
    s.key = pregId + ":vet:" + day + ":" + kind + (named ? ":" + typed : std::string());
    // An unknown pregnancy still yields a task, with a dash for the dam and an empty dog id.
    s.title = "Tierarzttermin " + label + ": " + (preg ? brDamOf(data, *preg) : std::string("–"));
    s.due = day;
    s.dogId = preg ? recText(*preg, "damId") : std::string();
    s.time = time;
    return s;
}

}  // namespace zelvori::breeding
