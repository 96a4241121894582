#pragma once
// Per-machine user settings and the translation lookup.

#include "core/doc.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zelvori {

enum class ThemeMode { system, light, dark };

// The user's settings ("ui_settings.json" in the application-support folder)
// and the translation tables. One object for the whole run.
class AppSettings {
public:
    static AppSettings& instance();

    // Language code -> menu label, in menu order.
    static const std::vector<std::pair<std::string, std::string>>& langLabels();
    static bool isLanguage(std::string_view code);

    // Where the settings file and the translation asset live. The entry sets
    // the assets folder; tests point both at temporary folders.
    void setSettingsDir(const QString& dir);
    QString settingsDir() const;
    QString settingsPath() const;
    void setAssetsDir(const QString& dir);
    QString assetsDir() const;

    // Translation tables, then the settings file, then one notification.
    // Runs once before the first screen; local files only, so it does not wait.
    void load();
    // Back to the values of a fresh object (tests).
    void resetForTests();

    // The text for `key`: current table, English for "no"/"fi", German, then
    // `fallback`, then the key; "{name}" replaced by params["name"].
    QString tr(std::string_view key, std::string_view fallback = {}, const Doc& params = Doc::object()) const;
    // A phrase after a number ("{n} Jahre"), looked up like `tr`; the table that
    // gives it may hold the form for `n` under key + "_one" / "_few" / "_many"; "{n}" is `n`
    // unless params give it (the count is then another placeholder: "{n} von {m} Hunden").
    QString trCount(std::string_view key, long long n, std::string_view fallback, Doc params = Doc::object()) const;
    // As trCount for an amount that may have a fraction (a unit after "1,5"): a
    // fraction takes the form its language gives it; "{n}" is not set.
    QString trAmount(std::string_view key, double amount, std::string_view fallback, Doc params = Doc::object()) const;

    std::vector<std::string> menuLanguages() const;
    double coverage(std::string_view code) const;
    bool tempF() const;

    const std::string& lang() const { return _lang; }
    const std::string& startMode() const { return _start; }
    double zoom() const { return _zoom; }
    const std::string& units() const { return _units; }
    const std::string& tempUnit() const { return _tempUnit; }
    bool notifySound() const { return _sound; }
    const std::vector<std::string>& pinned() const { return _pinned; }
    const std::vector<std::string>& noticeSeen() const { return _noticeSeen; }
    bool medAlarms() const { return _medAlarms; }
    ThemeMode themeMode() const { return _themeMode; }
    // A GPX or NMEA file that recording plays instead of the position service ("" = none).
    const std::string& gpsReplayFile() const { return _gpsReplay; }
    const std::map<std::string, std::unordered_map<std::string, std::string>>& translations() const { return _translations; }

    void setLang(const std::string& code);
    void setTheme(ThemeMode mode);
    // `shownDark`: the brightness currently on screen.
    void toggleTheme(bool shownDark);
    void setStartMode(const std::string& mode);
    void setPinned(const std::string& key, bool on);
    void setNotifySound(bool on);
    void setGpsReplayFile(const std::string& path);
    void setTempUnit(const std::string& unit);
    void setUnits(const std::string& units);
    void setTextScale(double zoom);
    void markNoticeSeen(const std::string& code);

    // Deployment settings (support mail, website, ...): "deployment.json" in
    // the assets folder, read by `load`; nothing of it is built in.
    std::string deployment(std::string_view key) const;
    void setDeployment(const Doc& values);
    // The application's version text as the about card shows it.
    const std::string& appVersion() const { return _appVersion; }
    void setAppVersion(const std::string& version) { _appVersion = version; }

    // Listeners run after every notifying change; the id removes one again.
    int addListener(std::function<void()> fn);
    void removeListener(int id);

    // The settings file's content as `_save` writes it.
    Doc toJson() const;

private:
    AppSettings() = default;
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;

    // The text of `key` in plural form `form` ("one", "few"; "other" is the key's own).
    QString _trForm(std::string_view key, const std::string& form, std::string_view fallback, const Doc& params) const;
    void _loadTranslations();
    void _loadFile();
    void _save() const;
    void _notify();

    QString _settingsDir;
    QString _assetsDir;
    std::string _lang = "de";
    std::string _start;
    double _zoom = 1.0;
    std::string _units = "metric";
    std::string _tempUnit = "auto";
    bool _sound = true;
    std::vector<std::string> _pinned;
    std::vector<std::string> _noticeSeen;
    bool _medAlarms = false;
    ThemeMode _themeMode = ThemeMode::system;
    std::string _gpsReplay;
    std::map<std::string, std::unordered_map<std::string, std::string>> _translations;
    Doc _deployment = Doc::object();
    std::string _appVersion = "1.0.2";
    std::map<int, std::function<void()>> _listeners;
    int _nextListener = 1;
};

// The text to show for `key`: the current language's table, then its second
// choice, then German, then `fallback`, then the key itself; "{name}" in the
// text is replaced by params["name"].
QString tr(std::string_view key, std::string_view fallback = {}, const Doc& params = Doc::object());
// A phrase after the number `n` in the form the language uses for it (see AppSettings::trCount).
QString trCount(std::string_view key, long long n, std::string_view fallback, Doc params = Doc::object());
// A unit after an amount that may have a fraction (see AppSettings::trAmount).
QString trAmount(std::string_view key, double amount, std::string_view fallback, Doc params = Doc::object());
// The plural form `lang` uses after `n` by the language's own rules: "one",
// "few", "many" or "other" (French "one" for 0 to 1,5; Czech "many" for a fraction).
std::string pluralForm(std::string_view lang, double n);

// Machine-translated languages get a one-time notice.
bool isMachineTranslated(std::string_view code);
// The label with " · automatisch übersetzt" for machine-translated languages.
QString languageLabel(const QString& label, std::string_view code);

// "{name}" -> text form of params[name] (strings as they are, others as JSON).
std::string fillPlaceholders(std::string text, const Doc& params);

}  // namespace zelvori
