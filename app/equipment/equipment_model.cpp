/*
 * Derives what the equipment screens show from loosely typed item documents, and builds the
 * patches that change them. Readers turn missing or odd values into defaults, and checkDue builds
 * on them, as do the traffic light and the list rank on checkDue. The report, repair and check
 * functions leave the item untouched and return a patch holding the changed fields plus the
 * complete new log from eqLogAdd. The wording of a report's log line is shared between
 * eqReportPatch, which writes it, and eqLogEntryText, which takes it apart again.
 */
#include "equipment/equipment_model.h"

#include "core/settings.h"
#include "equipment/stock.h"

#include "core/numbers.h"
#include <algorithm>
#include <charconv>
#include <cctype>
#include <climits>
#include <cmath>

namespace zelvori::equipment {

namespace {

// The check interval in days: a number cut to a whole one, a text only when
// it is a whole decimal number ("7.5" and "abc" give 0).
long long checkEvery(const Doc& item) {
    const Doc* v = field(item, "checkEvery");
    if (v && v->is_number_integer()) return v->get<long long>();
    if (v && v->is_number_float()) {
        // Cutting toward zero makes 7.9 count as 7. Infinity and NaN survive the cut, so they are
        // sorted out before the cast, and the bounds of a thousand million keep the cast within
        // range, since converting a double that does not fit is undefined.
        const double d = std::trunc(v->get<double>());
        if (!std::isfinite(d)) return 0;
        return d > 1e9 ? 1'000'000'000LL : d < -1e9 ? -1'000'000'000LL : static_cast<long long>(d);
    }
    return readInteger(v ? asText(*v) : std::string()).value_or(0);
}

// The calendar day an ISO date or date-time falls on, in local time.
QDate dayOf(const std::string& text) {
    const QString t = qs(trimmedAscii(text));
    // Ten characters are a plain date, which has no time zone and must not be shifted. Longer
    // texts are instants or local times and are converted: "2025-03-14T23:30:00Z" falls on 15
    // March in Berlin.
    if (t.size() == 10) return QDate::fromString(t, Qt::ISODate);
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    return dt.isValid() ? dt.toLocalTime().date() : QDate();
}

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

}  // namespace

QString eqTypeLabel(const Doc& type) {
    const std::string t = asText(type);
    // tr-keys: eq.type.{sled,cart,atv,harness,gangline,neckline,helmet,gps,lamp,radio,safety,spareparts,trailer,vehicle,other}
    const std::string key = "eq.type." + t;
    if (t == "sled") return tr(key, "Schlitten");
    if (t == "cart") return tr(key, "Trainingswagen");
    if (t == "atv") return tr(key, "ATV");
    if (t == "harness") return tr(key, "Geschirre");
    if (t == "gangline") return tr(key, "Zugleinen");
    if (t == "neckline") return tr(key, "Halsleinen");
    if (t == "helmet") return tr(key, "Helme");
    if (t == "gps") return tr(key, "GPS-Geräte");
    if (t == "lamp") return tr(key, "Lampen");
    if (t == "radio") return tr(key, "Funk");
    if (t == "safety") return tr(key, "Sicherheitsausrüstung");
    if (t == "spareparts") return tr(key, "Ersatzteile");
    if (t == "trailer") return tr(key, "Anhänger");
    if (t == "vehicle") return tr(key, "Fahrzeuge");
    if (t == "other") return tr(key, "Sonstiges");
    return qs(t);
}

QString eqStatusLabel(const Doc& status) {
    std::string s = asText(status);
    // Set before the key is built, so that a missing status is looked up under the key of "ready".
    if (s.empty()) s = "ready";
    // tr-keys: eq.st.{ready,in_use,needs_repair,out}
    const std::string key = "eq.st." + s;
    if (s == "ready") return tr(key, "Einsatzbereit");
    if (s == "in_use") return tr(key, "Im Einsatz");
    if (s == "needs_repair") return tr(key, "Reparatur nötig");
    if (s == "out") return tr(key, "Außer Betrieb");
    return qs(s);
}

QString eqEmoji(const Doc& type) {
    // A type that is not a text becomes an empty string here, because get would throw on it, and
    // so ends at the general icon.
    const std::string t = type.is_string() ? type.get<std::string>() : std::string();
    if (t == "sled") return QString(QChar(0xE903));
    if (t == "cart") return QString(QChar(0xE902));
    if (t == "atv") return QString(QChar(0xE905));
    if (t == "trailer") return QStringLiteral("🚚");
    if (t == "vehicle") return QStringLiteral("🚐");
    if (t == "gps") return QStringLiteral("📍");
    if (t == "lamp") return QStringLiteral("🔦");
    return QStringLiteral("🧰");
}

std::optional<int> daysSinceCheck(const Doc& item, const QDateTime& now) {
    const QDate last = dayOf(textOf(item, "lastCheck"));
    if (!last.isValid()) return std::nullopt;
    const qint64 days = last.daysTo(now.toLocalTime().date());
    // The day count is 64 bits wide, so it is bounded before it is narrowed to int.
    return static_cast<int>(std::clamp<qint64>(days, INT_MIN, INT_MAX));
}

bool checkDue(const Doc& item, const QDateTime& now) {
    // Tested ahead of the interval, so an interval left on such an item has no effect.
    if (isStockItem(item) || textOf(item, "status") == "retired") return false;
    const long long every = checkEvery(item);
    if (every <= 0) return false;
    const auto days = daysSinceCheck(item, now);
    // An item with an interval but no readable last check is due at once. The day that completes
    // the interval counts as due: 14 days from 1 March is due on 15 March, not on the 14th.
    return !days || *days >= every;
}

int eqAmpel(const Doc& item, const QDateTime& now) {
    // For stock the light depends on the quantity alone; a stored status such as "out" does not
    // turn it red.
    if (isStockItem(item)) return stockLow(item) ? 1 : 0;
    const std::string status = textOf(item, "status");
    // The status outranks the check, so an item that is out of service stays red even when its
    // check is due as well.
    if (status == "out") return 2;
    if (status == "needs_repair") return 1;
    return checkDue(item, now) ? 1 : 0;
}

int eqPriority(const Doc& item, const QDateTime& now) {
    // stockLow is false for anything but stock, so this catches low stock whatever its status
    // says. Stock that is not low goes on to be ranked by its status, and checkDue cannot raise
    // it.
    if (stockLow(item)) return 2;
    const std::string status = textOf(item, "status");
    if (status == "out") return 0;
    if (status == "needs_repair") return 1;
    if (checkDue(item, now)) return 2;
    if (status == "in_use") return 3;
    if (status == "ready") return 4;
    return 5;
}

std::string _day(const QDateTime& time) {
    const QDate d = time.toLocalTime().date();
    return (QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') + two(d.day())).toStdString();
}

std::string _time(const QDateTime& time) {
    const QTime t = time.toLocalTime().time();
    return (two(t.hour()) + QLatin1Char(':') + two(t.minute())).toStdString();
}

Doc eqLogAdd(const Doc& item, std::string_view type, std::string_view text, std::string_view by, const QDateTime& time) {
    constexpr std::size_t kLogLimit = 60;
    const Doc* old = field(item, "log");
    // A missing log, or a value that is no list, starts a new list. The item's own log is copied
    // and stays as it was.
    Doc log = old && old->is_array() ? *old : Doc::array();
    Doc entry = Doc::object();
    entry["date"] = _day(time);
    entry["time"] = _time(time);
    entry["by"] = std::string(by);
    entry["type"] = std::string(type);
    entry["text"] = std::string(text);
    log.push_back(std::move(entry));
    // The oldest entries stand at the front, so the surplus is cut there: 60 entries plus the new
    // one make 61, and the first goes.
    if (log.size() > kLogLimit) log.erase(log.begin(), log.begin() + static_cast<long>(log.size() - kLogLimit));
    return log;
}

Doc eqReportPatch(const Doc& item, std::string_view by, const QDateTime& time, std::string_view severity,
                  std::string_view text) {
    // Any severity other than "out" becomes "needs_repair". The severity as given is still kept in
    // issueSev.
    const std::string status = severity == "out" ? "out" : "needs_repair";
    Doc p = Doc::object();
    p["status"] = status;
    p["inUse"] = nullptr;
    p["postRun"] = false;
    p["issue"] = std::string(text);
    p["issueBy"] = std::string(by);
    p["issueDate"] = _day(time);
    p["issueSev"] = std::string(severity);
    // The status value in brackets at the end is what eqLogEntryText looks for. Changing this form
    // here without changing it there would show the raw value to the user.
    p["log"] = eqLogAdd(item, "report", std::string(text) + " (" + status + ")", by, time);
    return p;
}

QString eqLogEntryText(const Doc& entry) {
    const std::string text = textOf(entry, "text");
    if (textOf(entry, "type") != "report") return qs(text);
    // The bracket is matched at the very end of the text, so the same words inside a description
    // stay as written. "Bremse schleift (needs_repair)" loses its last 15 characters and gets the
    // label of the status in their place.
    for (const char* status : {"needs_repair", "out"}) {
        const std::string tail = std::string(" (") + status + ")";
        if (text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0)
            return qs(text.substr(0, text.size() - tail.size())) + QStringLiteral(" (") + eqStatusLabel(Doc(status)) + QLatin1Char(')');
    }
    return qs(text);
}

QString eqReporterName(const Doc& item, const std::map<std::string, std::string>& names) {
    const std::string by = textOf(item, "issueBy");
    if (by.empty()) return {};
    // The map is asked before the shape of the value is judged, so a known id is named whatever
    // its length. An empty name counts as unknown and falls through to the test below.
    if (auto it = names.find(by); it != names.end() && !it->second.empty()) return qs(it->second);
    // A user id (a run of 20 or more letters and digits) tells the staff nothing.
    const bool userId = by.size() >= 20 && std::all_of(by.begin(), by.end(), [](unsigned char ch) { return std::isalnum(ch); });
    return userId ? QString() : qs(by);
}

Doc eqRepairedPatch(const Doc& item, std::string_view by, const QDateTime& time) {
    Doc p = Doc::object();
    // The damage fields are emptied with empty texts, which eqIssueText reads as no damage. The
    // service distance restarts at zero, and the log line of type "repair" is one that
    // lastCheckLogged counts as a check.
    p["status"] = "ready";
    p["issue"] = "";
    p["issueBy"] = "";
    p["issueDate"] = "";
    p["issueSev"] = "";
    p["inUse"] = nullptr;
    p["postRun"] = false;
    p["lastCheck"] = _day(time);
    p["kmSinceService"] = 0.0;
    // An item without a job gets no "done" field in its patch, so the patch says nothing about
    // completion there.
    if (!textOf(item, "job").empty()) p["done"] = true;
    p["log"] = eqLogAdd(item, "repair", "", by, time);
    return p;
}

Doc eqCheckedPatch(const Doc& item, std::string_view by, const QDateTime& time) {
    // Neither the status nor the damage fields are in this patch, so a check alone does not bring
    // a damaged item back to ready.
    Doc p = Doc::object();
    p["lastCheck"] = _day(time);
    p["postRun"] = false;
    p["kmSinceService"] = 0.0;
    p["log"] = eqLogAdd(item, "check", "", by, time);
    return p;
}

std::string lastCheckLogged(const Doc& log) {
    std::string day;
    if (!log.is_array()) return day;
    for (const Doc& line : log) {
        const std::string type = textOf(line, "type");
        if (type != "check" && type != "repair") continue;
        // Days written as "YYYY-MM-DD" sort as text in the order of time, so the greatest text is
        // the newest day and the order of the lines does not matter. A line without a date gives
        // an empty text, which loses to any day.
        day = std::max(day, textOf(line, "date"));
    }
    return day;
}

std::optional<std::string> eqIssueText(const Doc& item) {
    const Doc* issue = field(item, "issue");
    std::string text;
    // A map without "text" leaves the result empty and so counts as no damage, even when it names
    // a reporter.
    if (issue && issue->is_object()) {
        const Doc* t = field(*issue, "text");
        text = t ? asText(*t) : std::string();
    } else if (issue) {
        text = asText(*issue);
    }
    text = trimmedAscii(text);
    if (text.empty()) return std::nullopt;
    return text;
}

double eqKm(const Doc& value) {
    if (value.is_number()) return value.get<double>();
    if (!value.is_string()) return 0.0;
    std::string text = trimmedAscii(value.get<std::string>());
    // A decimal comma becomes a point, so "7,5" reads as 7.5. A text with both, such as "1.000,5",
    // ends up with two points and is refused below, giving 0.
    for (char& c : text)
        if (c == ',') c = '.';
    // Plain decimal notation only: sign, digits, one point.
    size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    bool digit = false, point = false;
    for (size_t j = i; j < text.size(); ++j) {
        if (text[j] >= '0' && text[j] <= '9') digit = true;
        else if (text[j] == '.' && !point) point = true;
        else return 0.0;
    }
    // A lone sign or a lone point passes the loop above and is stopped here. From here on the text
    // is known not to be empty, which the access to its first character needs.
    if (!digit) return 0.0;
    // from_chars accepts a leading minus but no plus, so the plus is stepped over.
    const char* b = text.data() + (text[0] == '+' ? 1 : 0);
    double out = 0;
    const auto [end, ec] = std::from_chars(b, text.data() + text.size(), out);
    // The whole text must have been used up. A figure too large for a double reports an error and
    // gives 0.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out)) return 0.0;
    return out;
}

double eqServiceKm(const Doc& item) {
    const Doc* v = field(item, "serviceKm");
    return v ? eqKm(*v) : 0.0;
}

}  // namespace zelvori::equipment
