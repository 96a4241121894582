/*
 * Filters, ranks and words the records that the workplace shows. The list functions take const
 * maps of documents, copy the matching entries into a new list and change nothing they were given.
 * A report built by wkReportDoc carries the `urgency` and `severity` that wkUrgentObs and
 * wkRecentReports later select on. Search text and dog fields go through the same folding, so both
 * sides of a comparison have one form. Labels come from tr with a German fallback.
 */
#include "work/workplace.h"

#include "core/settings.h"
#include "data/dog_repository.h"
#include "health/care_rules.h"
#include "kennel/kennel.h"
#include "training/prep_list.h"
#include "work/tasks.h"

#include <QStringList>
#include <algorithm>
#include <set>

namespace zelvori::work {

namespace {

// A dog id that is not in the map counts as out, so an observation about an unknown dog raises no
// alarm.
bool wkDogOut(const DocMap& dogs, const std::string& dogId) {
    const Doc* dog = findDoc(dogs, dogId);
    return !dog || kennel::dogIsOut(*dog);
}

// Expects an already lower-cased character, since the table holds no capitals. A character outside
// the table comes back unchanged, for example "ø".
QString wkFoldChar(QChar c) {
    static const std::pair<const char16_t*, const char*> table[] = {
        {u"äàáâãå", "a"}, {u"èéêë", "e"}, {u"ìíîï", "i"}, {u"öòóôõ", "o"}, {u"üùúû", "u"},
        {u"ýÿ", "y"},     {u"ñ", "n"},    {u"ç", "c"},    {u"š", "s"},     {u"ž", "z"}, {u"ß", "ss"}};
    for (const auto& [from, to] : table)
        for (const char16_t* p = from; *p; ++p)
            if (c.unicode() == *p) return QString::fromLatin1(to);
    return QString(c);
}

// Lower ranks sort first. An urgency outside the three known words gets 3 and lands behind
// "normal" instead of being dropped.
int wkUrgencyRank(const std::string& urgency) {
    if (urgency == "dringend") return 0;
    if (urgency == "wichtig") return 1;
    if (urgency == "normal") return 2;
    return 3;
}

}  // namespace

DocList wkUrgentObs(const DocMap& observations, const DocMap& dogs) {
    DocList out;
    for (const auto& [id, o] : observations) {
        if (boolean(o, "resolved")) continue;
        // Either mark is enough: an observation with severity "problem" and no urgency at all
        // still passes.
        if (str(o, "urgency") != "dringend" && str(o, "severity") != "problem") continue;
        if (wkDogOut(dogs, str(o, "dogId"))) continue;
        out.emplace_back(id, o);
    }
    return out;
}

QString wkUrgentNames(const DocList& urgent, const DogRepository& repo, int limit) {
    QStringList names;
    std::set<std::string> seen;
    for (const auto& [id, o] : urgent) {
        const std::string dogId = str(o, "dogId");
        // Repeats are skipped before the limit is checked, so a second report on a listed dog
        // neither uses up a place nor ends the loop early.
        if (!seen.insert(dogId).second) continue;
        if (static_cast<int>(names.size()) >= limit) break;
        names << qs(repo.nameOf(dogId));
    }
    return names.join(QStringLiteral(", "));
}

std::string wkNormText(std::string_view text) {
    const QString lower = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toLower();
    QString out;
    out.reserve(lower.size());
    // ASCII skips the table lookup. The result can be longer than the input, because "ß" becomes
    // "ss".
    for (QChar c : lower) out += c.unicode() < 0x80 ? QString(c) : wkFoldChar(c);
    return out.toStdString();
}

std::string wkNorm(const Doc& value) { return wkNormText(asText(value)); }

DocList wkFind(const DocMap& dogs, std::string_view search) {
    const std::string q = wkNormText(trimmed(std::string(search)));
    DocList out;
    // An empty needle would be found in every name, so a blank search has to return here.
    if (q.empty()) return out;
    struct Hit {
        bool out;
        bool starts;
        // The name as written, not folded; the last sort step compares it byte by byte, which puts
        // capitals before small letters.
        std::string name;
        // `id` and `dog` point into the caller's map, which avoids copying documents while
        // sorting. They hold only as long as that map is unchanged, which covers this call.
        const std::string* id;
        const Doc* dog;
    };
    std::vector<Hit> hits;
    for (const auto& [id, dog] : dogs) {
        const std::string name = wkNorm(dog.value("name", Doc()));
        const std::string chip = wkNorm(dog.value("chip", Doc()));
        if (name.find(q) == std::string::npos && chip.find(q) == std::string::npos) continue;
        // Only the name can set `starts`. A chip that begins with the search is a hit but gets no
        // better place for it.
        hits.push_back({kennel::dogIsOut(dog), name.rfind(q, 0) == 0, asText(dog.value("name", Doc())), &id, &dog});
    }
    // Dogs with equal keys keep the map's order because the sort is stable.
    std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        if (a.out != b.out) return !a.out;
        if (a.starts != b.starts) return a.starts;
        return a.name < b.name;
    });
    out.reserve(hits.size());
    for (const auto& h : hits) out.emplace_back(*h.id, *h.dog);
    return out;
}

Doc wkReportDoc(const std::string& reporterName, const std::string& day, const std::string& dogId,
                const std::string& kind, const std::string& kindLabel, const std::string& text,
                const std::string& time, const std::string& uid, const std::string& urgency) {
    const std::string note = trimmed(text);
    Doc d = Doc::object();
    d["dogId"] = dogId;
    // A blank note leaves the kind label alone, without a dangling colon. With a note it reads
    // like "Lahmheit: links hinten".
    d["text"] = note.empty() ? kindLabel : kindLabel + ": " + note;
    // "dringend" also sets severity "problem", so an urgent report meets both conditions of
    // wkUrgentObs.
    d["severity"] = urgency == "dringend" ? "problem" : "note";
    d["urgency"] = urgency;
    d["obsKind"] = kind;
    d["reportedBy"] = uid;
    d["reportedByName"] = reporterName;
    d["date"] = day;
    d["time"] = time;
    d["resolved"] = false;
    return d;
}

DocList wkRecentReports(const DocMap& observations, const QDateTime& now) {
    const QDateTime from = now.addDays(-14);
    DocList out;
    for (const auto& [id, o] : observations) {
        // A string `urgency` is what marks a staff report; observations without one, or with a
        // number there, are left out.
        const Doc* urgency = field(o, "urgency");
        if (!urgency || !urgency->is_string()) continue;
        if (boolean(o, "resolved")) {
            const QDateTime t = health::localMoment(str(o, "at"));
            // The limit itself is excluded: with `now` at 20 March 12:00, a resolved report from
            // exactly 6 March 12:00 is gone. A resolved report with an unreadable time is dropped
            // too, while an unresolved one never gets this check.
            if (!t.isValid() || t <= from) continue;
        }
        out.emplace_back(id, o);
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        const int ra = wkUrgencyRank(str(a.second, "urgency")), rb = wkUrgencyRank(str(b.second, "urgency"));
        if (ra != rb) return ra < rb;
        // Compares the times as text, newest first, which matches time order as long as the ISO
        // strings share one format and zone.
        return str(a.second, "at") > str(b.second, "at");
    });
    // Cutting after the sort means the least urgent and oldest reports are the ones lost.
    if (out.size() > kRecentReports) out.resize(kRecentReports);
    return out;
}

const std::vector<std::string>& wkKinds() {
    // Each key here needs its own branch in wkKindLabel; without one the raw key is shown as the
    // fallback.
    static const std::vector<std::string> kinds = {"lame", "appetite", "digest", "injury", "paws", "breath", "behavior", "other"};
    return kinds;
}

const std::vector<std::string>& wkUrgencies() {
    static const std::vector<std::string> urgencies = {"normal", "wichtig", "dringend"};
    return urgencies;
}

QString wkKindLabel(const std::string& kind) {
    if (kind == "lame") return tr("wh.k.lame", "Lahmheit");
    if (kind == "appetite") return tr("wh.k.appetite", "Appetit");
    if (kind == "digest") return tr("wh.k.digest", "Verdauung");
    if (kind == "injury") return tr("wh.k.injury", "Verletzung");
    if (kind == "paws") return tr("wh.k.paws", "Pfoten");
    if (kind == "breath") return tr("wh.k.breath", "Atmung");
    if (kind == "behavior") return tr("wh.k.behavior", "Verhalten");
    if (kind == "other") return tr("wh.k.other", "Sonstiges");
    return tr("wh.k." + kind, kind);
}

QString wkUrgencyLabel(const std::string& urgency) {
    // The German fallback is the urgency itself.
    // tr-keys: wh.u.{normal,wichtig,dringend}
    return tr("wh.u." + urgency, urgency);
}

QString wkAlarmText(const std::vector<std::string>& names, const std::string& text, const QString& kindLabel) {
    QString s = QStringLiteral("🚨 ") + tr("wh.msg_urgent", "Dringende Gesundheitsmeldung");
    // Without names the dash goes as well, and a blank note adds no empty line. The kind label is
    // always the last line.
    if (!names.empty()) {
        QStringList list;
        for (const auto& n : names) list << qs(n);
        s += QStringLiteral(" – ") + list.join(QStringLiteral(", "));
    }
    const std::string note = trimmed(text);
    if (!note.empty()) s += QStringLiteral("\n") + qs(note);
    s += QStringLiteral("\n") + kindLabel;
    return s;
}

QString wkRoleLabel(Role role) {
    switch (role) {
        case Role::admin:
        case Role::kennelmanager: return tr("wk.role.manager", "Kennelmanager");
        case Role::guide: return tr("wk.role.musher", "Guide");
        case Role::doghandler: return tr("wk.role.doghandler", "Doghandler");
        default: return tr("wk.role.guidehandler", "Guide & Doghandler");
    }
}

std::vector<std::string> wkTiles(Role role) {
    if (role == Role::guide) return {"tours", "find", "health", "gps", "tasks", "messages"};
    if (role == Role::doghandler) return {"prep", "find", "health", "tasks", "handover", "equipment", "messages"};
    // Every role other than guide and doghandler gets this full list, matching the default branch
    // of wkRoleLabel apart from the managers' own label.
    return {"find", "health", "prep", "tours", "gps", "tasks", "handover", "equipment", "messages"};
}

// From 720 on the division gives 3 or more (720 / 220 = 3, 1000 / 220 = 4), so exactly 2 columns
// means the narrow layout, which wkTileRatio relies on.
int wkColumns(int width) { return width < 720 ? 2 : std::max(2, width / 220); }

double wkTileRatio(int columns) { return columns == 2 ? 1.05 : 1.25; }

DocList wkMyOpenTasks(const DocMap& tasks, bool manager, const std::string& uid) {
    DocList out;
    // Without a uid the list stays empty, for a manager as well.
    if (uid.empty()) return out;
    for (const auto& [id, t] : tasks)
        if (isOwnOpenTask(t, manager, uid)) out.emplace_back(id, t);
    return out;
}

int wkOpenNotes(const DocMap& notes) {
    int n = 0;
    // A note without a `resolved` field counts as open.
    for (const auto& [id, note] : notes)
        if (!boolean(note, "resolved")) ++n;
    return n;
}

int wkPrepCount(const DocMap& trainings, const std::string& day, Role role) {
    // Only the pure doghandler role skips middle days; a combined guide and doghandler counts
    // them.
    return static_cast<int>(training::prepToursOn(trainings, day, role == Role::doghandler).size());
}

std::vector<std::string> wkSuspended(const DogRepository& repo) {
    std::vector<std::string> out;
    // Dogs that are out are sorted out first, so their light is not asked for.
    for (const auto& [id, dog] : repo.dogs())
        if (!kennel::dogIsOut(dog) && repo.light(id).suspended) out.push_back(id);
    return out;
}

}  // namespace zelvori::work
