/*
 * Decides whether a plan's weather belongs to a member or to the forecast, with "auto" set to true
 * as the mark of the forecast. dialogWeather builds the map for a save and keeps the mark only
 * while the forecast values are unchanged. refreshPlanWeather walks the trainings, fetches a
 * summary per day and patches the plans that forecastMayWrite admits and sameForecast finds
 * different. One refresh time for the whole process throttles it.
 */
#include "weather/plan_weather.h"

#include "core/numbers.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"
#include "weather/forecast.h"

#include <QPointer>
#include <utility>

namespace zelvori::weather {

namespace {

// The values the forecast owns. Overlay and comparison go by this list, so trail and note survive
// a refresh.
constexpr const char* kForecastKeys[] = {"tmin", "tmax", "wind", "precip"};

std::optional<QDateTime>& lastRefresh() {
    static std::optional<QDateTime> at;
    return at;
}

// Goes through the text form, so a number stored as text compares like a number, and -5 equals
// -5.0.
std::optional<double> storedNumber(const Doc& map, std::string_view key) {
    const Doc* v = map.is_object() ? field(map, key) : nullptr;
    if (!v || v->is_null()) return std::nullopt;
    return asNumber(Doc(asText(*v)));
}

std::string storedText(const Doc& map, std::string_view key) {
    const Doc* v = map.is_object() ? field(map, key) : nullptr;
    return v ? asText(*v) : std::string();
}

// Rounds by writing one decimal and reading it back: -3.96 becomes -4.0 and 2.54 becomes 2.5.
std::optional<double> oneDecimal(std::optional<double> v) {
    if (!v) return std::nullopt;
    return readNumber(writeNumber(*v, 1));
}

std::optional<double> position(const std::string& text) { return text.empty() ? std::nullopt : readNumber(text); }

}  // namespace

Doc dialogWeather(const Doc& stored, WeatherEntry e, const std::string& memberName, qint64 nowMs) {
    e.tmin = oneDecimal(e.tmin);
    e.tmax = oneDecimal(e.tmax);
    if (e.tmin && e.tmax && *e.tmax < *e.tmin) std::swap(e.tmin, e.tmax);
    Doc out = Doc::object();
    if (e.tmin) out["tmin"] = *e.tmin;
    if (e.tmax) out["tmax"] = *e.tmax;
    if (!e.wind.empty()) out["wind"] = e.wind;
    if (!e.precip.empty()) out["precip"] = e.precip;
    if (!e.trail.empty()) out["trail"] = e.trail;
    const QString note = QString::fromStdString(e.note).trimmed();
    if (!note.isEmpty()) out["note"] = note.toStdString();
    if (out.empty()) return nullptr;

    const bool wasAuto = stored.is_object() && stored.value("auto", Doc()) == Doc(true);
    bool unchanged = wasAuto;
    // A value missing on both sides counts as equal. Trail and note are not compared, so adding a
    // note leaves the forecast's mark in place.
    for (const char* key : {"tmin", "tmax"}) unchanged = unchanged && storedNumber(stored, key) == storedNumber(out, key);
    for (const char* key : {"wind", "precip"}) unchanged = unchanged && storedText(stored, key) == storedText(out, key);
    if (unchanged) {
        const Doc* by = field(stored, "byName");
        out["auto"] = true;
        out["byName"] = by && !by->is_null() ? asText(*by) : std::string("MET Norway");
    } else {
        out["byName"] = memberName;
    }
    out["at"] = nowMs;
    return out;
}

Doc forecastWeather(const Doc* stored, const Doc& summary, qint64 nowMs) {
    Doc out = stored && stored->is_object() ? *stored : Doc::object();
    // A value the summary lacks is stored as null; the old one does not linger.
    for (const char* key : kForecastKeys) out[key] = summary.value(key, Doc());
    out["auto"] = true;
    out["byName"] = "MET Norway";
    out["at"] = nowMs;
    return out;
}

// Compares texts, so -8.0 and -8 differ. A forecast saved unchanged from the dialog holds decimals
// and is therefore written once more by the next refresh.
bool sameForecast(const Doc* stored, const Doc& summary) {
    if (!stored || !stored->is_object()) return false;
    for (const char* key : kForecastKeys)
        if (storedText(*stored, key) != storedText(summary, key)) return false;
    return true;
}

bool weatherLeftToForecast(const Doc& training) {
    const Doc* w = field(training, "weather");
    return !(w && w->is_object() && w->value("auto", Doc()) != Doc(true));
}

bool forecastMayWrite(const Doc& plan) {
    if (!plan.is_object()) return false;
    if (str(plan, "status") == "durchgeführt" || plan.value("closed", Doc()) == Doc(true)) return false;
    return weatherLeftToForecast(plan);
}

std::optional<QDateTime> lastPlanWeatherRefresh() { return lastRefresh(); }
void resetPlanWeatherRefresh() { lastRefresh().reset(); }

QCoro::Task<> refreshPlanWeather(Session& s, bool force) {
    // Both pointers turn null if their object is destroyed while the coroutine is suspended.
    QPointer<Session> session(&s);
    QPointer<DogRepository> repo(s.repo());
    if (!repo) co_return;
    const Cfg cfg = repo->cfg();
    const auto lat = position(cfg.lat);
    const auto lon = position(cfg.lon);
    if (!lat || !lon) co_return;
    const QDateTime started = now();
    // Whole minutes: 29:59 gives 29 and is skipped, 30:00 passes.
    if (!force && lastRefresh() && lastRefresh()->secsTo(started) / 60 < 30) co_return;
    // Set before the first fetch, so a failed refresh counts and a second call during the fetch is
    // throttled.
    lastRefresh() = started;

    // ISO dates sort as text in date order, so plain string comparison selects the days; a plan
    // without a date sorts before the first.
    const std::string first = started.date().toString(Qt::ISODate).toStdString();
    const std::string last = started.date().addDays(8).toString(Qt::ISODate).toStdString();
    // A copy, because the live collection can change at each suspension and by the patch below.
    const DocMap plans = repo->collection("trainings");
    for (const auto& [id, plan] : plans) {
        const std::string day = str(plan, "date");
        if (!forecastMayWrite(plan) || day < first || day > last) continue;
        std::optional<Doc> summary;
        try {
            summary = co_await wxFetch(day, *lat, *lon);
        } catch (...) {
            co_return;
        }
        // The session may have signed out or replaced its repository meanwhile.
        if (!session || !repo || session->repo() != repo.data() || repo->stopped()) co_return;
        if (!summary) continue;
        // Weather entered by hand while the fetch ran stays, and so does a plan finished meanwhile.
        const DocMap& current = repo->collection("trainings");
        auto it = current.find(id);
        // The plan is looked up again by id; one deleted meanwhile is skipped.
        if (it == current.end() || !forecastMayWrite(it->second)) continue;
        const Doc* stored = field(it->second, "weather");
        if (sameForecast(stored, *summary)) continue;
        Doc fields = Doc::object();
        // Built on the map just read, not on the copy, so a trail or note added during the fetch
        // is kept.
        fields["weather"] = forecastWeather(stored, *summary, now().toMSecsSinceEpoch());
        try {
            repo->patch("trainings", id, fields);
        } catch (...) {
            co_return;
        }
    }
}

}  // namespace zelvori::weather
