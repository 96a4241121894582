/*
 * Turns training and dog documents into the figures of a statistics period. The windows from
 * periodRange and prevSeason are pairs of ISO day texts, which seasonSummary, dogStats and dogStat
 * hand to the same filter, so they agree on which trainings count. dogStats and dogStat also share
 * one accumulator step, and its result depends on the order in which trainings arrive. Feed demand
 * takes a separate path: free-text rations are parsed to grams and summed as kilograms per type.
 */
#include "stats/stats.h"

#include "kennel/kennel.h"
#include "training/dog_km.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <set>

namespace zelvori::stats {

namespace {

// Year first and zero-padded, so comparing two such texts also compares their dates.
std::string iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString(); }

// With season month 10, 2025-09-30 still belongs to the season begun on 2024-10-01, while
// 2025-10-01 starts a new one.
QDate seasonStart(const QDate& today, int seasonMonth) {
    const int year = today.month() >= seasonMonth ? today.year() : today.year() - 1;
    return QDate(year, seasonMonth, 1);
}

// A decimal number with a point and nothing else but surrounding blanks.
std::optional<double> pointNumber(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    // std::from_chars does not accept a leading plus, so it is dropped here.
    if (text.front() == '+') text.remove_prefix(1);
    double v = 0;
    // Independent of the process locale, and the fixed format does not read exponents.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    // Parsing stops at the first foreign character, so the end must be checked too: "12,5" stops
    // at the comma and yields nothing instead of 12.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

bool isText(const Doc* v, std::string_view text) { return v && v->is_string() && v->get_ref<const std::string&>() == text; }

// The training's day as text, viewed in the document where it is one.
std::string_view dayOf(const Doc& t, std::string& scratch) { return textView(t, "date", scratch); }

// Finished and dated within the window; read without copies, since a season
// passes every training of the kennel through here.
bool counted(const Doc& t, std::string_view day, const std::string& from, const std::string& to) {
    // Plain text comparison is enough because ISO days sort by date; both ends of the window
    // count.
    return isText(field(t, "status"), "durchgeführt") && day >= from && day <= to;
}

// For a dog listed in the run: whether it ran (not taken out with a distance of 0).
bool ranWhenListed(const Doc& t, std::string_view dogId) {
    // The presence check comes first because a run without a distance of its own for the dog still
    // counts, even if the training's distance is 0.
    return !(training::hasDogKm(t, dogId) && training::dogKmOn(t, dogId) == 0.0);
}

// What dogStats keeps per dog while it meets the runs.
struct DogAcc {
    // Its dogId stays empty while runs are added; dogStats and dogStat fill it in at the end.
    DogStat stat;
    std::string newest;
    bool any = false;
};

// One run of the dog on `day`: its distance, and the team of the newest run
// (the first met among runs of the same newest day).
void addDogRun(DogAcc& a, const Doc& t, std::string_view dogId, std::string_view day) {
    a.stat.km += training::dogKmOn(t, dogId);
    ++a.stat.runs;
    if (!a.any || day > a.newest) {
        a.any = true;
        // A copy is needed: the view may point into the scratch buffer, which the next training
        // reuses.
        a.newest = std::string(day);
        const Doc* team = field(t, "teamName");
        const Doc* kind = field(t, "kind");
        // Overwritten even with empty text, so the team of an older run never lingers.
        a.stat.lastTeam = team ? asText(*team) : std::string();
        if (a.stat.lastTeam.empty() && kind) a.stat.lastTeam = asText(*kind);
    }
}

}  // namespace

DayWindow periodRange(const std::string& period, const QDateTime& now, int seasonMonth) {
    const QDate today = now.date();
    QDate first = today;
    // Both ends count, so seven days reach back six: 2025-03-10 gives 2025-03-04.
    if (period == "week") first = today.addDays(-6);
    else if (period == "month") first = today.addDays(-29);
    else if (period == "season") first = seasonStart(today, seasonMonth);
    // DayWindow declares its last day first, hence this order.
    return {iso(today), iso(first)};
}

DayWindow prevSeason(const QDateTime& now, int seasonMonth) {
    const QDate today = now.date();
    const QDate start = seasonStart(today, seasonMonth);
    // A year before 29 February is 1 March, not 28 February.
    const QDate yearAgo = (today.month() == 2 && today.day() == 29) ? QDate(today.year() - 1, 3, 1) : today.addYears(-1);
    // The cap takes effect for a season starting in March: on 2028-02-29 the day a year ago
    // becomes 2027-03-01, already in the running season, so the window ends on 2027-02-28.
    const QDate last = std::min(yearAgo, start.addDays(-1));
    return {iso(last), iso(start.addYears(-1))};
}

double _km(const Doc& training) {
    const Doc* v = field(training, "distKm");
    if (!v) return 0;
    if (v->is_number()) return v->get<double>();
    // Text such as " 12.5 " gives 12.5; a decimal comma or any other unreadable text gives 0.
    if (v->is_string()) return pointNumber(v->get<std::string>()).value_or(0);
    return 0;
}

SeasonSummary seasonSummary(const DocMap& trainings, const std::string& from, const std::string& to) {
    SeasonSummary s;
    // The transparent comparator lets a string_view be looked up without building a string.
    std::set<std::string, std::less<>> days;
    std::string scratch;
    for (const auto& [id, t] : trainings) {
        const std::string_view day = dayOf(t, scratch);
        if (!counted(t, day, from, to)) continue;
        if (days.find(day) == days.end()) days.emplace(day);
        ++s.runs;
        const double km = _km(t);
        // The training's distance is added once however many dogs ran, so this total is not the
        // sum of kmByDog.
        s.totalKm += km;
        s.kmByMonth[std::string(day.substr(0, 7))] += km;
        for (const auto& dog : list(t, "dogIds")) {
            if (!dog.is_string()) continue;
            const std::string& dogId = dog.get_ref<const std::string&>();
            // A dog taken out gets no kmByDog entry from this run, which keeps it out of dogCount
            // as well.
            if (!ranWhenListed(t, dogId)) continue;
            s.kmByDog[dogId] += training::dogKmOn(t, dogId);
            ++s.dogRuns;
        }
        // Positions are counted as written, without checking that the dog is in dogIds or ran.
        for (const auto& [dogId, pos] : object(t, "positions").items()) {
            const std::string label = asText(pos);
            // Numbered team places share one key: "Team 1" and "Team 3" both count under "Team".
            ++s.positionCounts[label.rfind("Team", 0) == 0 ? std::string("Team") : label];
        }
    }
    s.activeDays = static_cast<int>(days.size());
    s.dogCount = static_cast<int>(s.kmByDog.size());
    const QDate a = QDate::fromString(QString::fromStdString(from), QStringLiteral("yyyy-MM-dd"));
    const QDate b = QDate::fromString(QString::fromStdString(to), QStringLiteral("yyyy-MM-dd"));
    // Both ends count: 2025-03-01 to 2025-04-10 is 40 days apart and spans 41.
    const int span = (a.isValid() && b.isValid()) ? static_cast<int>(a.daysTo(b)) + 1 : 0;
    s.restDays = span - s.activeDays;
    return s;
}

std::vector<DogStat> dogStats(const DocMap& dogs, const DocMap& trainings, const std::string& from,
                              const std::string& to) {
    // One pass over the trainings instead of one per dog.
    std::map<std::string, DogAcc, std::less<>> acc;
    std::string scratch;
    for (const auto& [id, t] : trainings) {
        const std::string_view day = dayOf(t, scratch);
        if (!counted(t, day, from, to)) continue;
        for (const auto& dog : list(t, "dogIds")) {
            if (!dog.is_string()) continue;
            const std::string& dogId = dog.get_ref<const std::string&>();
            // Trainings may name dogs that are not in the register; those are skipped.
            if (!dogs.count(dogId) || !ranWhenListed(t, dogId)) continue;
            addDogRun(acc[dogId], t, dogId, day);
        }
    }
    std::vector<DogStat> out;
    for (const auto& [dogId, dog] : dogs) {
        auto it = acc.find(dogId);
        // A dog without counted runs gets zeros, and dogListed then decides whether it appears.
        DogStat s = it == acc.end() ? DogStat{} : std::move(it->second.stat);
        s.dogId = dogId;
        if (dogListed(dog, s)) out.push_back(std::move(s));
    }
    sortDogStats(out);
    return out;
}

DogStat dogStat(const std::string& dogId, const std::vector<const Doc*>& trainings, const std::string& from,
                const std::string& to) {
    DogAcc a;
    std::string scratch;
    for (const Doc* t : trainings) {
        const std::string_view day = dayOf(*t, scratch);
        if (!counted(*t, day, from, to)) continue;
        // A dog named twice in a run counts twice, as in the scan of all runs.
        for (const auto& dog : list(*t, "dogIds"))
            if (dog.is_string() && dog.get_ref<const std::string&>() == dogId && ranWhenListed(*t, dogId))
                addDogRun(a, *t, dogId, day);
    }
    a.stat.dogId = dogId;
    // A member of a local is not moved implicitly on return, so the move is spelled out.
    return std::move(a.stat);
}

bool dogListed(const Doc& dog, const DogStat& stat) {
    if (stat.runs > 0) return true;
    const Doc* status = field(dog, "status");
    // Only these two status texts hide a dog; one with no status, or with just a death day, stays
    // listed.
    return !isText(status, "Verstorben") && !isText(status, "Abgegeben");
}

void sortDogStats(std::vector<DogStat>& list) {
    std::stable_sort(list.begin(), list.end(), [](const DogStat& a, const DogStat& b) { return a.km > b.km; });
}

FeedSummary feedSummary(const DocMap& dogs) {
    FeedSummary f;
    double grams = 0;
    for (const auto& [id, dog] : dogs) {
        if (kennel::dogIsOut(dog)) continue;
        ++f.activeDogs;
        const Doc* feed = field(dog, "feed");
        const auto g = feed ? parseFeedGrams(*feed) : std::nullopt;
        // Such a dog remains in activeDogs but not in withFeed, and adds no entry to byType.
        if (!g || !(*g > 0)) continue;
        const Doc* typeField = field(dog, "feedType");
        std::string type = typeField ? asText(*typeField) : std::string();
        if (type.empty()) type = "–";
        // A linear search over a vector keeps the types in order of first occurrence, which a map
        // would not.
        auto it = std::find_if(f.byType.begin(), f.byType.end(), [&](const auto& e) { return e.first == type; });
        if (it == f.byType.end()) f.byType.emplace_back(type, *g / 1000.0);
        else it->second += *g / 1000.0;
        grams += *g;
        ++f.withFeed;
    }
    f.kgDay = grams / 1000.0;
    return f;
}

std::optional<double> parseFeedGrams(const Doc& feed) {
    // Optional count, amount, optional unit. Only the first match is used, so "200 g, abends 300
    // g" gives 200. The unit needs no word end, so "500 gr" reads as grams.
    static const QRegularExpression re(QStringLiteral("(?:(\\d+)\\s*[x\u00D7]\\s*)?(\\d+(?:[.,]\\d+)?)\\s*(kg|g)?"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromStdString(asText(feed));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    double count = 1;
    if (m.hasCaptured(1)) {
        const std::string c = m.captured(1).toStdString();
        count = pointNumber(c).value_or(1);
    }
    std::string amountText = m.captured(2).toStdString();
    // pointNumber accepts only a decimal point, so "0,5" becomes "0.5" first.
    std::replace(amountText.begin(), amountText.end(), ',', '.');
    const auto amount = pointNumber(amountText);
    if (!amount) return std::nullopt;
    double grams = *amount;
    const QString unit = m.captured(3).toLower();
    if (unit == QStringLiteral("kg")) grams *= 1000;
    else if (unit.isEmpty() && grams < 10) grams *= 1000;
    // The count is applied after the unit is settled, so the limit of 10 applies to a single
    // portion: "3 x 2" is 2 kg three times, 6000 g.
    return grams * count;
}

}  // namespace zelvori::stats
