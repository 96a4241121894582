/*
 * Turns a run entered afterwards from an empty draft into the fields to store. runDraftFor makes
 * the RunDraft, prefill and useTeam overwrite parts of it from an open plan or a line-up, checkRun
 * refuses what can't be saved, and runFields builds the document. The draft is the state these
 * steps pass along, while conversions between typed and stored values also depend on the app's
 * unit settings. checkRun has to run before runFields, which writes a missing or unreadable
 * distance as 0 instead of refusing it. The value lists double as the filter for what prefill
 * accepts from a plan.
 */
#include "training/run_record.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/units.h"
#include "training/plan_access.h"
#include "training/team_model.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace zelvori::training {

namespace {

// An absent field reads as "", so callers need just one test for missing and empty.
std::string runText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

bool runListed(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

std::string runTrimmed(const std::string& text) { return QString::fromStdString(text).trimmed().toStdString(); }

// The detour through text lets a stored number -3 and a stored text "-2,5" take the same parser.
// Absent, null and unreadable values such as "kalt" give none.
std::optional<double> runWeatherNumber(const Doc& weather, std::string_view key) {
    const Doc* v = field(weather, key);
    if (!v || v->is_null()) return std::nullopt;
    return _num(Doc(asText(*v)));
}

// Scales, rounds and scales back: 8.04672 with 2 decimals goes through 804.672 and 805 to 8.05.
// Halves round away from zero.
double roundTo(double x, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::round(x * f) / f;
}

}  // namespace

// The signed-in user starts as the sole performer; fields not set here keep the defaults of
// RunDraft.
RunDraft runDraftFor(const std::string& me, const std::string& today) {
    RunDraft d;
    d.me = me;
    d.date = today;
    d.performers = {me};
    return d;
}

bool runIsTour(const RunDraft& d) { return d.kind == "Tour"; }

const std::vector<std::string>& runActivities() {
    static const std::vector<std::string> v{"Mushing", "Canicross", "Bikejöring", "Skijöring", "Spaziergang"};
    return v;
}
// prefill compares a plan's wind with these exact texts. A value added here also needs a row in
// runValueLabel, or it shows untranslated.
const std::vector<std::string>& runWinds() {
    static const std::vector<std::string> v{"Windstill", "Leicht", "Stark"};
    return v;
}
// prefill writes "Neuschnee" as a literal, so that text must stay in this list.
const std::vector<std::string>& runSnows() {
    static const std::vector<std::string> v{"Neuschnee", "Packschnee", "Harsch", "Eis", "Matschig", "Kein Schnee"};
    return v;
}
const std::vector<std::string>& runTrails() {
    static const std::vector<std::string> v{"Gut", "Mittel", "Schlecht"};
    return v;
}
// Rules elsewhere depend on the exact texts: "Mehrtagestour" needs an end day in checkRun, and
// "Sonstige" makes runFields store the tour name.
const std::vector<std::string>& runTourTypes() {
    static const std::vector<std::string> v{"Tagestour", "Mehrtagestour", "Sonstige"};
    return v;
}

// Tour types go to tourTypeLabel and the table covers the values with a translation key. A value
// in neither, such as "Mushing", is shown as it is.
QString runValueLabel(std::string_view value) {
    struct Label {
        const char* value;
        const char* key;
    };
    static const Label labels[] = {
        {"Spaziergang", "opt.walk"},     {"Windstill", "wind.calm"},     {"Leicht", "wind.light"},
        {"Stark", "wind.strong"},        {"Neuschnee", "snow.fresh"},    {"Packschnee", "snow.packed"},
        {"Harsch", "snow.crust"},        {"Eis", "snow.ice"},            {"Matschig", "snow.slush"},
        {"Kein Schnee", "snow.none"},    {"Gut", "trail.good"},          {"Mittel", "trail.medium"},
        {"Schlecht", "trail.bad"},       {"Training", "kind.training"},  {"Tour", "kind.tour"},
    };
    if (value.empty()) return QStringLiteral("–");
    if (value == "Tagestour" || value == "Mehrtagestour" || value == "Sonstige") return tourTypeLabel(value);
    for (const auto& l : labels)
        if (value == l.value) return tr(l.key, l.value);
    // A string_view need not end in a null byte, so the length is passed along.
    return QString::fromUtf8(value.data(), static_cast<int>(value.size()));
}

DocList openPlans(const DocMap& trainings, std::string_view today) {
    DocList out;
    for (const auto& [id, plan] : trainings) {
        if (str(plan, "status") == "durchgeführt" || boolean(plan, "closed")) continue;
        // ISO days compare as text in calendar order. A plan without a date reads as "", which is
        // never later than today, so it stays in the list.
        if (runText(plan, "date") > today) continue;
        out.emplace_back(id, plan);
    }
    // The key is day and time run together, so a plan without a time has the shorter key and comes
    // first on its day: "2025-03-10" sorts before "2025-03-1008:00". The stable sort leaves plans
    // with equal keys in map order.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return runText(a.second, "date") + runText(a.second, "time") < runText(b.second, "date") + runText(b.second, "time");
    });
    return out;
}

QString openPlanLabel(const Doc& plan) {
    QString label = qs(runText(plan, "date"));
    const std::string time = runText(plan, "time");
    if (!time.empty()) label += QStringLiteral(" ") + qs(time);
    std::string caption = runText(plan, "teamName");
    if (caption.empty()) caption = runText(plan, "kind");
    if (!caption.empty()) label += QStringLiteral(" · ") + qs(caption);
    return label;
}

// A repeated id keeps its first position, which is what makes the id lists of the draft ordered
// sets.
void addOnce(std::vector<std::string>& ids, const std::string& id) {
    if (!runListed(ids, id)) ids.push_back(id);
}

namespace {

// One dog can hold several slots of a line-up, hence addOnce. An unknown team gives no dogs.
std::vector<std::string> runTeamDogs(const DocMap& teams, const std::string& teamId) {
    std::vector<std::string> out;
    auto it = teams.find(teamId);
    if (it == teams.end()) return out;
    for (const auto& id : teamDogIds(it->second)) addOnce(out, id);
    return out;
}

}  // namespace

// Plan fields replace those of the draft, so choosing a second plan leaves no performers, dogs or
// guests of the first behind. Weather is the exception and respects what is already there.
// Distance, duration and planId are not touched here.
void prefill(RunDraft& d, const std::string& planId, const DocMap& trainings, const DocMap& teams, bool tempF) {
    auto it = trainings.find(planId);
    if (it == trainings.end()) return;
    const Doc& plan = it->second;

    // An unreadable day leaves the draft's day standing, whereas an unreadable end day below
    // clears the old one, so that no end day of an earlier plan survives.
    if (const QDate day = dayFromIso(runText(plan, "date")); day.isValid()) d.date = isoDay(day);
    const std::string kind = runText(plan, "kind");
    d.kind = kind == "Tour" ? "Tour" : "Training";
    const std::string tourType = runText(plan, "tourType");
    d.tourType = runListed(runTourTypes(), tourType) ? tourType : "Tagestour";
    if (const QDate end = dayFromIso(runText(plan, "dateEnd")); end.isValid()) d.dateEnd = isoDay(end);
    else d.dateEnd.reset();
    d.tourName = runText(plan, "tourName");

    d.performers.clear();
    for (const auto& v : list(plan, "assignedTo"))
        if (const std::string uid = asText(v); !uid.empty()) addOnce(d.performers, uid);
    if (d.performers.empty()) d.performers.push_back(d.me);

    // The dogs come from the line-up first, and a non-empty dogIds list then replaces them. An
    // empty dogIds list therefore means the line-up's dogs, not none.
    const std::string teamId = runText(plan, "teamId");
    d.teamId = teamId.empty() ? std::nullopt : std::optional<std::string>(teamId);
    d.dogs = d.teamId ? runTeamDogs(teams, *d.teamId) : std::vector<std::string>{};
    if (!list(plan, "dogIds").empty()) {
        d.dogs.clear();
        for (const auto& v : list(plan, "dogIds"))
            if (const std::string id = asText(v); !id.empty()) addOnce(d.dogs, id);
    }

    d.guests.clear();
    for (const auto& g : list(plan, "guests"))
        if (const std::string id = runText(g, "id"); !id.empty()) addOnce(d.guests, id);

    // This returns for a plan without a weather map, so anything that must apply to such plans has
    // to stand above.
    const Doc* weather = field(plan, "weather");
    if (!weather || !weather->is_object()) return;
    const auto tmin = runWeatherNumber(*weather, "tmin");
    const auto tmax = runWeatherNumber(*weather, "tmax");
    std::optional<double> temp;
    // The mean is rounded in °C before the conversion. For -3 and 4 that is 0.5, then 1, then 33.8
    // °F, shown as 34; converting 0.5 directly would show 33.
    if (tmin && tmax) temp = std::round((*tmin + *tmax) / 2.0);
    else if (tmin) temp = tmin;
    else if (tmax) temp = tmax;
    if (temp && runTrimmed(d.temp).empty())
        d.temp = std::to_string(static_cast<long long>(std::round(units::unitTo("temp", *temp, tempF))));
    if (const std::string w = runText(*weather, "wind"); d.wind.empty() && runListed(runWinds(), w)) d.wind = w;
    if (const std::string t = runText(*weather, "trail"); d.trail.empty() && runListed(runTrails(), t)) d.trail = t;
    if (d.snow.empty() && runText(*weather, "precip") == "schnee") d.snow = "Neuschnee";
    if (const std::string note = runText(*weather, "note"); runTrimmed(d.conditions).empty() && !note.empty())
        d.conditions = note;
}

// An id that is not in `teams` stays linked but leaves the run without dogs. An empty id counts as
// none.
void useTeam(RunDraft& d, const std::optional<std::string>& teamId, const DocMap& teams) {
    d.teamId = teamId && !teamId->empty() ? teamId : std::nullopt;
    d.dogs = d.teamId ? runTeamDogs(teams, *d.teamId) : std::vector<std::string>{};
}

std::optional<double> runDistanceKm(const RunDraft& d) {
    // The plan reader: "12 km" or "abc" is no distance.
    const auto shown = _num(QString::fromStdString(d.dist));
    // 0 is a valid distance and passes; negative ones are refused before the conversion from the
    // display unit to km.
    if (!shown || *shown < 0) return std::nullopt;
    return units::unitFrom("dist", *shown);
}

std::optional<QString> checkRun(const RunDraft& d, const DocMap& dogs, const NameFn& nameOf) {
    if (!runDistanceKm(d)) return tr("run.dist_required", "Bitte eine Distanz eintragen.");
    QStringList inactive;
    for (const auto& id : d.dogs) {
        auto it = dogs.find(id);
        // A dog missing from the map, without a status or with an empty one counts as active, so
        // gaps in the data don't block the save.
        const std::string status = it == dogs.end() ? std::string("Aktiv") : str(it->second, "status", "Aktiv");
        if (!status.empty() && status != "Aktiv") inactive << qs(nameOf(id));
    }
    if (!inactive.isEmpty())
        return tr("run.inactive_no_entry", "Nicht aktive Hunde (Pause, Senior, verstorben) können nicht eingetragen werden:") +
               QStringLiteral(" ") + inactive.join(QStringLiteral(", "));
    // Both days are ISO texts, so `<` orders them by calendar. An end on the start day is
    // accepted.
    if (runIsTour(d) && d.tourType == "Mehrtagestour" && (!d.dateEnd || *d.dateEnd < d.date))
        return tr("tour.end_invalid", "Bitte ein Enddatum wählen (nicht vor dem Startdatum).");
    return std::nullopt;
}

// Some fields are written even when empty, such as tourType, dateEnd and teamId, so that a patch
// clears the plan's old value. Others, such as route, wind and notes, are left out when nothing
// was given. Of data.plan just its presence counts; its content is not read.
Doc runFields(const RunDraft& d, const RunFieldData& data) {
    const bool tour = runIsTour(d);
    const bool named = tour && d.tourType == "Sonstige";
    // Stays null without a line-up and also when the chosen id is unknown; then teamId is still
    // written but positions are not.
    const Doc* team = nullptr;
    if (d.teamId)
        if (auto it = data.teams.find(*d.teamId); it != data.teams.end()) team = &it->second;

    Doc f = Doc::object();
    f["status"] = "durchgeführt";
    f["closed"] = true;
    f["kind"] = d.kind;
    f["tourType"] = tour ? d.tourType : std::string();
    // A completed plan keeps the name the dialog did not offer to change.
    if (!data.plan || named) f["tourName"] = named ? runTrimmed(d.tourName) : std::string();
    f["dateEnd"] = tour && d.tourType == "Mehrtagestour" && d.dateEnd ? *d.dateEnd : std::string();
    f["date"] = d.date;
    f["distKm"] = roundTo(runDistanceKm(d).value_or(0.0), 2);
    // An unreadable duration such as "zwei" is dropped without refusing the save.
    if (const auto minutes = _num(QString::fromStdString(d.duration))) f["durationMin"] = *minutes;
    f["activity"] = d.activity;
    if (const std::string route = runTrimmed(d.route); !route.empty()) f["route"] = route;
    if (const auto shown = _num(QString::fromStdString(d.temp))) f["tempC"] = roundTo(units::unitFrom("temp", *shown), 1);
    if (!d.wind.empty()) f["wind"] = d.wind;
    if (!d.snow.empty()) f["snow"] = d.snow;
    if (!d.trail.empty()) f["trailState"] = d.trail;
    if (const std::string c = runTrimmed(d.conditions); !c.empty()) f["weatherNote"] = c;
    if (const std::string n = runTrimmed(d.notes); !n.empty()) f["resultNote"] = n;
    f["teamId"] = d.teamId.value_or(std::string());
    // Without a line-up to name it, a completed plan keeps its caption.
    if (!data.plan || team) f["teamName"] = team ? str(*team, "name") : std::string();
    f["dogIds"] = d.dogs;
    if (team) f["positions"] = teamPositions(*team);
    Doc guests = Doc::array();
    // Guests chosen while the kind was "Tour" may still be in the draft's data after a switch to
    // training, so the kind decides here.
    if (tour)
        for (const auto& g : data.guestSnapshot) guests.push_back(g);
    f["guests"] = std::move(guests);
    const std::vector<std::string> assigned = d.performers.empty() ? std::vector<std::string>{d.me} : d.performers;
    f["assignedTo"] = assigned;
    Doc names = Doc::array();
    // Names are pushed in the order of `assigned`, because assignedTo and assignedNames are
    // matched by index. Without a name function the uid stands in.
    for (const auto& uid : assigned) names.push_back(data.nameFor ? data.nameFor(uid) : uid);
    f["assignedNames"] = std::move(names);
    f["doneBy"] = d.me;
    f["doneAt"] = data.doneAt;
    f["source"] = "manual";
    if (!data.plan) f["createdBy"] = d.me;
    return f;
}

// The distance comes in km and is formatted in the display unit with one decimal. Observations
// keep the order given, and a severity other than "problem" gets the yellow mark.
QString runMessageText(double distKm, const std::string& lineupName, const std::vector<Doc>& observations,
                       const NameFn& nameOf) {
    QString text = QStringLiteral("🏁 ") + units::unitF("dist", Doc(distKm), 1);
    if (!lineupName.empty()) text += QStringLiteral(" · ") + qs(lineupName);
    QStringList lines;
    for (const auto& o : observations) {
        const QString mark = str(o, "severity") == "problem" ? QStringLiteral("🔴") : QStringLiteral("🟡");
        lines << mark + QStringLiteral(" ") + qs(nameOf(str(o, "dogId"))) + QStringLiteral(" (") + qs(str(o, "text")) +
                     QStringLiteral(")");
    }
    return text + QStringLiteral("\n") + lines.join(QStringLiteral("\n"));
}

}  // namespace zelvori::training
