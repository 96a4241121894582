/*
 * Holds the user's settings and the translation tables in one object for the whole run. Loading
 * reads the tables, the deployment values and the settings file, then tells the listeners once. A
 * setter that changes a value updates memory first, then mostly notifies and writes the whole
 * settings file anew. Text lookups walk a chain of languages ending in German and then fill the
 * placeholders; counted phrases also pick a plural form through ICU. The settings epoch rises with
 * every notification, so kept parts can tell that they are out of date.
 */
#include "core/settings.h"

#include "core/json_input.h"
#include "core/settings_epoch.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>
#include <map>
#include <memory>
#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/unistr.h>

namespace zelvori {

namespace {

// Strings come out without JSON quotes, other values as their JSON text: 3 gives "3" and null
// gives "null".
std::string textOf(const Doc& value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Keeps the order of first appearance: a, 2, a leaves a, 2.
void addUnique(std::vector<std::string>& set, const std::string& value) {
    for (const auto& v : set)
        if (v == value) return;
    set.push_back(value);
}

// Gives nothing when the file cannot be opened, otherwise what parseJson makes of the bytes. The
// result may be an array or a plain value, so callers still check for an object.
std::optional<Doc> readJsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    return parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

}  // namespace

AppSettings& AppSettings::instance() {
    static AppSettings settings;
    return settings;
}

const std::vector<std::pair<std::string, std::string>>& AppSettings::langLabels() {
    // Besides the menu this list decides which codes isLanguage accepts, and so what setLang and a
    // saved file may select.
    static const std::vector<std::pair<std::string, std::string>> labels = {
        {"de", "DE"}, {"en", "EN"}, {"sv", "SV"}, {"fr", "FR"}, {"cs", "CS"}, {"no", "NO"}, {"fi", "FI"},
    };
    return labels;
}

bool AppSettings::isLanguage(std::string_view code) {
    for (const auto& [c, label] : langLabels())
        if (c == code) return true;
    return false;
}

void AppSettings::setSettingsDir(const QString& dir) { _settingsDir = dir; }

QString AppSettings::settingsDir() const {
    // An empty folder means that none was set, and the platform's per-user data folder is used.
    if (!_settingsDir.isEmpty()) return _settingsDir;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString AppSettings::settingsPath() const { return settingsDir() + QStringLiteral("/ui_settings.json"); }

void AppSettings::setAssetsDir(const QString& dir) { _assetsDir = dir; }
QString AppSettings::assetsDir() const { return _assetsDir; }

void AppSettings::load() {
    _loadTranslations();
    if (!_assetsDir.isEmpty()) {
        // A missing file or one that holds no object leaves the deployment values as they were.
        if (auto dep = readJsonFile(_assetsDir + QStringLiteral("/deployment.json")); dep && dep->is_object()) _deployment = *dep;
    }
    _loadFile();
    _notify();
}

// The two folders, the listeners and the version text stay as they are. The epoch rises, but no
// listener is called.
void AppSettings::resetForTests() {
    _lang = "de";
    _start.clear();
    _zoom = 1.0;
    _units = "metric";
    _tempUnit = "auto";
    _sound = true;
    _pinned.clear();
    _noticeSeen.clear();
    _medAlarms = false;
    _themeMode = ThemeMode::system;
    _gpsReplay.clear();
    _translations.clear();
    _deployment = Doc::object();
    bumpSettingsEpoch();
}

void AppSettings::_loadTranslations() {
    if (_assetsDir.isEmpty()) return;
    auto doc = readJsonFile(_assetsDir + QStringLiteral("/i18n.json"));
    if (!doc || !doc->is_object()) return;
    // The tables are built aside and moved in only at the end, so one language that is not an
    // object drops the whole new asset and the earlier tables stay in use.
    std::map<std::string, std::unordered_map<std::string, std::string>> tables;
    for (auto it = doc->begin(); it != doc->end(); ++it) {
        if (!it.value().is_object()) return;
        auto& table = tables[it.key()];
        for (auto e = it.value().begin(); e != it.value().end(); ++e) table[e.key()] = textOf(e.value());
    }
    _translations = std::move(tables);
}

// Members are read in a fixed order, and the order matters: a zoom, pinned or notice of the wrong
// type ends the reading. What was read before it stays, and the later members keep the values they
// had. Moving a block changes what survives such a file.
void AppSettings::_loadFile() {
    const QString path = settingsPath();
    if (!QFile::exists(path)) return;
    auto parsed = readJsonFile(path);
    if (!parsed || !parsed->is_object()) return;
    const Doc& d = *parsed;

    if (const Doc* v = field(d, "lang"); v && v->is_string() && isLanguage(v->get<std::string>())) _lang = v->get<std::string>();

    _gpsReplay = str(d, "gps_replay");

    const std::string start = str(d, "start");
    _start = (start == "dashboard" || start == "work") ? start : std::string();

    if (const Doc* v = field(d, "zoom")) {
        if (!v->is_number()) return;
        const double z = v->get<double>();
        // Comparing exactly works because the number text 1.15 parses to the same double as the
        // literal. A number outside the three steps, such as 1.2, is passed over without ending
        // the reading.
        if (z == 1.0 || z == 1.15 || z == 1.3) _zoom = z;
    }

    _units = str(d, "units") == "us" ? "us" : "metric";

    const Doc* sound = field(d, "sound");
    // Sound is on unless the file holds a real false; a missing member or the text "no" leaves it
    // on.
    _sound = !(sound && sound->is_boolean() && !sound->get<bool>());

    // Returns false only for a member that is no array, which makes the caller stop. A missing
    // member counts as an empty list. The list is cleared in both cases.
    auto readSet = [&](const char* key, std::vector<std::string>& out) {
        out.clear();
        const Doc* v = field(d, key);
        if (!v) return true;
        if (!v->is_array()) return false;
        for (const auto& e : *v) addUnique(out, textOf(e));
        return true;
    };
    if (!readSet("pinned", _pinned)) return;

    const Doc* med = field(d, "med_alarms");
    // The other way round from sound: only a real true switches the alarms on.
    _medAlarms = med && med->is_boolean() && med->get<bool>();

    if (!readSet("notice", _noticeSeen)) return;

    const std::string temp = str(d, "temp_unit");
    _tempUnit = (temp == "c" || temp == "f") ? temp : "auto";

    const std::string theme = str(d, "theme");
    _themeMode = theme == "light" ? ThemeMode::light : theme == "dark" ? ThemeMode::dark : ThemeMode::system;
}

Doc AppSettings::toJson() const {
    Doc d = Doc::object();
    d["lang"] = _lang;
    d["start"] = _start;
    d["zoom"] = _zoom;
    d["units"] = _units;
    d["sound"] = _sound;
    d["pinned"] = _pinned;
    d["notice"] = _noticeSeen;
    d["med_alarms"] = _medAlarms;
    d["temp_unit"] = _tempUnit;
    d["theme"] = _themeMode == ThemeMode::light ? "light" : _themeMode == ThemeMode::dark ? "dark" : "auto";
    // Written only when set, so a file without a replay has ten members.
    if (!_gpsReplay.empty()) d["gps_replay"] = _gpsReplay;
    return d;
}

void AppSettings::_save() const {
    // A failed save is not shown: the value in memory holds for this run.
    const QString dir = settingsDir();
    if (dir.isEmpty() || !QDir().mkpath(dir)) return;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a write that fails
    // midway leaves the previous settings file whole.
    QSaveFile file(settingsPath());
    if (!file.open(QIODevice::WriteOnly)) return;
    const std::string text = toJson().dump();
    file.write(text.data(), static_cast<qint64>(text.size()));
    file.commit();
}

namespace {
int g_settingsEpoch = 0;
}  // namespace

int settingsEpoch() { return g_settingsEpoch; }

void bumpSettingsEpoch() { ++g_settingsEpoch; }

void AppSettings::_notify() {
    // Raised before the listeners run, so that what they build is already keyed to the new epoch.
    bumpSettingsEpoch();
    const auto listeners = _listeners;  // a listener may remove itself
    // Runs over the copy in order of id, which is the order of adding. A listener added during the
    // round first runs at the next change.
    for (const auto& [id, fn] : listeners)
        if (fn) fn();
}

int AppSettings::addListener(std::function<void()> fn) {
    // Ids count up from 1 and are not given out again, so removing an old id cannot hit a newer
    // listener.
    const int id = _nextListener++;
    _listeners[id] = std::move(fn);
    return id;
}

void AppSettings::removeListener(int id) { _listeners.erase(id); }

QString AppSettings::tr(std::string_view key, std::string_view fallback, const Doc& params) const {
    const std::string k(key);
    const std::string* found = nullptr;
    // Does nothing once a text is found, so the calls below can stand in a row and the first table
    // with the key wins. An empty text counts as found.
    auto lookup = [&](const std::string& code) {
        if (found) return;
        auto t = _translations.find(code);
        if (t == _translations.end()) return;
        auto e = t->second.find(k);
        if (e != t->second.end()) found = &e->second;
    };
    lookup(_lang);
    if (_lang == "no" || _lang == "fi") lookup("en");
    lookup("de");
    std::string text = found ? *found : std::string(fallback.empty() ? key : fallback);
    return QString::fromStdString(fillPlaceholders(std::move(text), params));
}

QString AppSettings::trCount(std::string_view key, long long n, std::string_view fallback, Doc params) const {
    // Only fills a gap: with params n = 0 and m = 1 and a count of 1, "{n}" shows 0 while the form
    // is the one for 1.
    if (!params.contains("n")) params["n"] = n;
    return _trForm(key, pluralForm(_lang, n), fallback, params);
}

QString AppSettings::trAmount(std::string_view key, double amount, std::string_view fallback, Doc params) const {
    // A fraction takes the form its language gives it: "1,5 litre", "1,5 litru", "1.5 litres".
    return _trForm(key, pluralForm(_lang, amount), fallback, params);
}

QString AppSettings::_trForm(std::string_view key, const std::string& form, std::string_view fallback, const Doc& params) const {
    const std::string k(key);
    const std::string formKey = k + "_" + form;
    // The number's form comes from the table that gives the phrase: another
    // table's singular would not fit the words around it.
    std::vector<std::string> chain = {_lang};
    if (_lang == "no" || _lang == "fi") chain.push_back("en");
    chain.push_back("de");
    for (const std::string& code : chain) {
        auto t = _translations.find(code);
        if (t == _translations.end()) continue;
        auto e = t->second.find(k);
        // The plain key decides whether a table gives the phrase; a table holding only a form of
        // it is passed over.
        if (e == t->second.end()) continue;
        // For age in Czech with 3 the form is "few", so age_few is tried in the same table. If the
        // table lacks that form, its plain text is used and the chain goes no further.
        auto f = form == "other" ? t->second.end() : t->second.find(formKey);
        return QString::fromStdString(fillPlaceholders(f != t->second.end() ? f->second : e->second, params));
    }
    return QString::fromStdString(fillPlaceholders(std::string(fallback.empty() ? key : fallback), params));
}

namespace {

// The language's plural rules, made once per language; none when ICU has none.
const icu::PluralRules* pluralRules(std::string_view lang) {
    // The map keeps its entries for the whole run, so the plain pointers handed out stay valid.
    // The transparent comparison lets a string_view be looked up without making a string.
    static std::map<std::string, std::unique_ptr<icu::PluralRules>, std::less<>> rules;
    auto it = rules.find(lang);
    if (it == rules.end()) {
        // ICU calls return at once when the status already holds a failure, so it must start at
        // zero. A failed language is stored as null and not tried again.
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> made(icu::PluralRules::forLocale(icu::Locale(std::string(lang).c_str()), status));
        if (U_FAILURE(status)) made.reset();
        it = rules.emplace(std::string(lang), std::move(made)).first;
    }
    return it->second.get();
}

}  // namespace

std::string pluralForm(std::string_view lang, double n) {
    const icu::PluralRules* rules = pluralRules(lang);
    if (!rules || !std::isfinite(n)) return "other";
    std::string form;
    // The sign is dropped, so -3 takes the form of 3.
    rules->select(std::abs(n)).toUTF8String(form);
    return form.empty() ? std::string("other") : form;
}

// Compares the number of entries, not the keys: 89 texts against 100 German ones give 0.89.
// Without German texts there is nothing to measure against, and the result is 1.0, which also
// avoids dividing by zero.
double AppSettings::coverage(std::string_view code) const {
    auto de = _translations.find("de");
    if (de == _translations.end() || de->second.empty()) return 1.0;
    auto t = _translations.find(std::string(code));
    if (t == _translations.end()) return 0.0;
    return static_cast<double>(t->second.size()) / static_cast<double>(de->second.size());
}

std::vector<std::string> AppSettings::menuLanguages() const {
    std::vector<std::string> out;
    // The current language stays in the menu below nine tenths too, so the user's own choice does
    // not vanish from it.
    for (const auto& [code, label] : langLabels())
        if (code == _lang || coverage(code) >= 0.9) out.push_back(code);
    return out;
}

bool AppSettings::tempF() const { return _tempUnit == "f" || (_tempUnit == "auto" && _units == "us"); }

void AppSettings::setLang(const std::string& code) {
    // An unknown or unchanged code ends here, so no listener runs and nothing is written.
    if (!isLanguage(code) || code == _lang) return;
    _lang = code;
    _notify();
    _save();
}

// Has no check for an unchanged mode: setting the same one again still notifies and saves.
void AppSettings::setTheme(ThemeMode mode) {
    _themeMode = mode;
    _notify();
    _save();
}

// Goes by what is on screen because the system mode may show either; afterwards the mode is a
// fixed light or dark.
void AppSettings::toggleTheme(bool shownDark) { setTheme(shownDark ? ThemeMode::light : ThemeMode::dark); }

void AppSettings::setStartMode(const std::string& mode) {
    _start = mode;
    _notify();
    _save();
}

void AppSettings::setPinned(const std::string& key, bool on) {
    if (contains(_pinned, key) == on) return;
    std::vector<std::string> next;
    // The key is left out first and added at the end, so the order is that of pinning: with a, b
    // pinned, taking a off and on again gives b, a.
    for (const auto& k : _pinned)
        if (k != key) next.push_back(k);
    if (on) next.push_back(key);
    _pinned = std::move(next);
    _notify();
    _save();
}

void AppSettings::setGpsReplayFile(const std::string& path) {
    if (path == _gpsReplay) return;
    _gpsReplay = path;
    _notify();
    _save();
}

void AppSettings::setNotifySound(bool on) {
    if (on == _sound) return;
    _sound = on;
    _notify();
    _save();
}

void AppSettings::setTempUnit(const std::string& unit) {
    // Brought to a known value before the comparison, so "F" counts as "auto" and changes nothing
    // when that is already set.
    const std::string next = (unit == "c" || unit == "f") ? unit : "auto";
    if (next == _tempUnit) return;
    _tempUnit = next;
    _notify();
    _save();
}

void AppSettings::setUnits(const std::string& units) {
    const std::string next = units == "us" ? "us" : "metric";
    if (next == _units) return;
    _units = next;
    _notify();
    _save();
}

void AppSettings::setTextScale(double zoom) {
    if (zoom == _zoom) return;
    if (zoom != 1.0 && zoom != 1.15 && zoom != 1.3) return;
    _zoom = zoom;
    _notify();
    _save();
}

// Saves without notifying, so the epoch stays and nothing on screen is rebuilt for it.
void AppSettings::markNoticeSeen(const std::string& code) {
    if (contains(_noticeSeen, code)) return;
    _noticeSeen.push_back(code);
    _save();
}

std::string AppSettings::deployment(std::string_view key) const { return str(_deployment, key); }

void AppSettings::setDeployment(const Doc& values) { _deployment = values.is_object() ? values : Doc::object(); }

QString tr(std::string_view key, std::string_view fallback, const Doc& params) { return AppSettings::instance().tr(key, fallback, params); }

QString trCount(std::string_view key, long long n, std::string_view fallback, Doc params) {
    return AppSettings::instance().trCount(key, n, fallback, std::move(params));
}

QString trAmount(std::string_view key, double amount, std::string_view fallback, Doc params) {
    return AppSettings::instance().trAmount(key, amount, fallback, std::move(params));
}

bool isMachineTranslated(std::string_view code) {
    return code == "sv" || code == "fr" || code == "cs" || code == "no" || code == "fi";
}

QString languageLabel(const QString& label, std::string_view code) {
    if (!isMachineTranslated(code)) return label;
    // The addition goes through tr, so it reads in the current language, not in the one the label
    // names.
    return label + QStringLiteral(" · ") + tr("lang.machine", "automatisch übersetzt");
}

std::string fillPlaceholders(std::string text, const Doc& params) {
    if (!params.is_object()) return text;
    // Each parameter runs over the whole text in turn, so a value put in by an earlier one may
    // hold a placeholder that a later one fills.
    for (auto it = params.begin(); it != params.end(); ++it) {
        const std::string needle = "{" + it.key() + "}";
        const std::string value = textOf(it.value());
        // The search goes on behind the value just put in; a value holding its own placeholder
        // would otherwise be replaced without end.
        for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + value.size()))
            text.replace(pos, needle.size(), value);
    }
    return text;
}

}  // namespace zelvori
