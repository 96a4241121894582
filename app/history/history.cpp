/*
 * Builds one history list from care, observations, medicine log, runs, tasks, messages, contacts
 * and notes, for one dog or for all. buildHistory picks the documents that fit, has _eventOf or
 * _contactEvent turn them into events, drops undated ones and sorts newest first by
 * _compareStamps. Day, time and type come from _stampOf; _whenOf expresses the same moment as one
 * number for the forms it can read, so the two must stay in step. Stored instants become local
 * time by a fast path with a per-thread cache of offsets, and _local falls back to Qt for other
 * forms.
 */
#include "history/history.h"

#include "calendar/calendar.h"
#include "core/settings.h"
#include "core/units.h"
#include "health/care_rules.h"
#include "health/health.h"
#include "health/med_gives.h"
#include "training/run_record.h"

#include <QDateTime>
#include <unordered_map>
#include <algorithm>

namespace zelvori::history {

namespace {

// A document that is not an object reads as having no fields, so callers need no check of their
// own.
std::string histText(const Doc& doc, std::string_view key) {
    const Doc* v = doc.is_object() ? field(doc, key) : nullptr;
    return v ? asText(*v) : std::string();
}

// Tells a field that is there but empty from a missing one, which histText cannot.
bool histHas(const Doc& doc, std::string_view key) { return doc.is_object() && doc.contains(std::string(key)); }

QString histCareIcon(const std::string& type) {
    if (type == "Tierarzt") return QStringLiteral("🏥");
    if (type == "Verletzung") return QStringLiteral("🩹");
    if (type == "Fütterung") return QString::fromUtf8("\U0001F37D");
    if (type == "Impfung") return QStringLiteral("💉");
    if (type == "Wurmkur") return QStringLiteral("🪱");
    if (type == "Krallen") return QString::fromUtf8("\u2702\uFE0F");
    if (type == "Medikament") return QStringLiteral("💊");
    if (type == "Läufigkeit") return QStringLiteral("🌸");
    return QStringLiteral("📝");
}

// A repeating entry's rhythm; nothing for a single one or an unknown value.
QString histRecurrence(const std::string& rec) {
    if (rec == "none") return {};
    for (const auto& [value, label] : health::recurrenceLabels())
        if (value == rec) return label;
    return {};
}

// A contact log entry's stored type: the care types it shares, and "Sonstige".
QString histContactType(const std::string& type) {
    if (type == "Sonstige") return zelvori::tr("opt.other", "Sonstige");
    return health::careTypeLabel(type);
}

QString histDose(const std::string& dose) { return zelvori::tr("hist.dose", "Dosierung: {dose}", Doc{{"dose", dose}}); }

// A chosen dog, and the document's own dog reference.
bool histMatches(const std::optional<std::string>& dog, const std::string& ref) { return !dog || *dog == ref; }

std::optional<std::string> histDog(const std::string& id) {
    if (id.empty()) return std::nullopt;
    return id;
}

}  // namespace

// The keys must equal the types that _stampOf sets: the stored type text for care entries, the
// fixed words for the rest. Corrections have no kind of their own; they are stamped "given" like
// the gives.
std::vector<std::pair<std::string, QString>> historyKinds() {
    return {
        {"Tierarzt", zelvori::tr("lbl.001", "Tierarzt")},
        {"Impfung", zelvori::tr("lbl.002", "Impfung")},
        {"Wurmkur", zelvori::tr("lbl.003", "Wurmkur")},
        {"Medikament", zelvori::tr("lbl.004", "Medikament")},
        {"given", zelvori::tr("lbl.005", "Medikament gegeben")},
        {"Verletzung", zelvori::tr("lbl.006", "Verletzung")},
        {"Läufigkeit", zelvori::tr("lbl.007", "Läufigkeit")},
        {"observation", zelvori::tr("lbl.008", "Auffälligkeit")},
        {"run", zelvori::tr("lbl.009", "Training / Lauf")},
        {"task", zelvori::tr("lbl.010", "Aufgabe")},
        {"msg", zelvori::tr("lbl.011", "Nachricht")},
        {"note", zelvori::tr("lbl.012", "Notiz")},
        {"contact", zelvori::tr("lbl.013", "Kontakt-Log")},
    };
}

namespace {

// Returns -1 for a non-digit, since 0 is a valid value. There is no length check, so the caller
// must have made sure that at + n lies within the text.
int histDigits(const std::string& s, std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// The offset from UTC throughout the UTC hour `hour` (hours since 1970), or
// nothing when the clock changes within it. Asked of the time zone once per hour.
std::optional<int> histHourOffset(qint64 hour) {
    // One map per thread, so no lock is needed. The empty answer for an hour with a clock change
    // is cached as well.
    thread_local std::unordered_map<qint64, std::optional<int>> cache;
    if (auto it = cache.find(hour); it != cache.end()) return it->second;
    if (cache.size() > 200'000) cache.clear();
    // Compares the first and the last second of the hour. When their offsets differ, no single
    // offset fits, and _local goes through Qt for that instant.
    const int first = QDateTime::fromSecsSinceEpoch(hour * 3600, Qt::UTC).toLocalTime().offsetFromUtc();
    const int last = QDateTime::fromSecsSinceEpoch(hour * 3600 + 3599, Qt::UTC).toLocalTime().offsetFromUtc();
    const std::optional<int> offset = first == last ? std::optional<int>(first) : std::nullopt;
    cache.emplace(hour, offset);
    return offset;
}

// The local moment of an instant stored the usual way, "YYYY-MM-DDTHH:MM:SSZ"
// or with milliseconds, as YYYYMMDDHHMM, without parsing it as a date and
// time; nothing for any other form. A history reads thousands.
std::optional<std::uint64_t> histFastLocalNumber(const std::string& text) {
    // 20 characters is the form with whole seconds, 24 the one with milliseconds. The length must
    // be checked first, because the fixed positions below are read without a further check.
    if (text.size() != 20 && text.size() != 24) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' || text.back() != 'Z')
        return std::nullopt;
    if (text.size() == 24 && (text[19] != '.' || histDigits(text, 20, 3) < 0)) return std::nullopt;
    const int y = histDigits(text, 0, 4), mo = histDigits(text, 5, 2), d = histDigits(text, 8, 2);
    const int h = histDigits(text, 11, 2), mi = histDigits(text, 14, 2), sec = histDigits(text, 17, 2);
    // A failed read of -1 falls outside these ranges; for month and day QDate turns it away as
    // invalid. A leap second of 60 is refused here too.
    if (y < 1900 || y > 2200 || h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59) return std::nullopt;
    const QDate date(y, mo, d);
    if (!date.isValid()) return std::nullopt;
    // 2440588 is the Julian day of 1970-01-01, so this counts seconds from then:
    // 1970-01-02T00:00:10Z gives 86410.
    const qint64 utc = (date.toJulianDay() - 2440588) * 86400 + h * 3600 + mi * 60 + sec;
    // Rounds down before 1970 as well, where plain division rounds towards zero: -1 belongs to
    // hour -1, and (-1 - 3599) / 3600 gives that, while -1 / 3600 would give 0.
    const auto offset = histHourOffset(utc >= 0 ? utc / 3600 : (utc - 3599) / 3600);
    if (!offset) return std::nullopt;
    const qint64 local = utc + *offset;
    // The same rounding down for days: a local value of -60 gives day -1 and inDay 86340, which is
    // 23:59.
    const qint64 days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    const int inDay = static_cast<int>(local - days * 86400);
    // The offset can push the moment over midnight, and the calendar is asked again just in that
    // case. One hour ahead of UTC, 2025-03-01T23:30:00Z becomes 2025-03-02 00:30.
    int ly = y, lm = mo, ld = d;
    if (days != date.toJulianDay() - 2440588) {
        const QDate day = QDate::fromJulianDay(days + 2440588);
        ly = day.year();
        lm = day.month();
        ld = day.day();
    }
    // The parts are set side by side as decimal digits: 2025, 3 and 2 give 20250302, and inDay
    // 29700 gives 8 * 100 + 495 % 60 = 815, together 202503020815. Seconds are cut off, not
    // rounded.
    return ((static_cast<std::uint64_t>(ly) * 100 + static_cast<std::uint64_t>(lm)) * 100 + static_cast<std::uint64_t>(ld)) * 10000 +
           static_cast<std::uint64_t>(inDay / 3600 * 100 + inDay / 60 % 60);
}

// The local day ("YYYY-MM-DD") and time ("HH:MM") of an instant stored the usual way.
std::optional<std::pair<std::string, std::string>> histFastLocal(const std::string& text) {
    const auto number = histFastLocalNumber(text);
    if (!number) return std::nullopt;
    auto put = [](char* at, std::uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
    };
    // The texts start as ten hyphens and five colons. Digits padded with zeros are written over
    // them, and the separators remain in the gaps.
    std::pair<std::string, std::string> out(std::string(10, '-'), std::string(5, ':'));
    // Takes the number apart from the left: 202503020815 / 100000000 is 2025, 202503 % 100 is 3,
    // 20250302 % 100 is 2, then 8 and 15.
    put(out.first.data(), *number / 100000000, 4);
    put(out.first.data() + 5, *number / 1000000 % 100, 2);
    put(out.first.data() + 8, *number / 10000 % 100, 2);
    put(out.second.data(), *number / 100 % 100, 2);
    put(out.second.data() + 3, *number % 100, 2);
    return out;
}

// A text field in the usual form as a number: "YYYY-MM-DD" as YYYYMMDD (`day`)
// or "HH:MM" as HHMM; 0 when missing or empty, -1 for any other value.
std::int64_t histFieldNumber(const Doc& doc, std::string_view key, bool day) {
    // A time of "00:00" also reads as 0, like a missing one; _whenOf looks at the text again to
    // tell them apart. Digits are taken without a range check, and with the fixed width the
    // numbers order as the texts do.
    const Doc* v = doc.is_object() ? field(doc, key) : nullptr;
    if (!v || (v->is_string() && v->get_ref<const std::string&>().empty())) return 0;
    if (!v->is_string()) return -1;
    const std::string& t = v->get_ref<const std::string&>();
    std::int64_t n = 0;
    const std::size_t size = day ? 10 : 5;
    if (t.size() != size) return -1;
    for (std::size_t i = 0; i < size; ++i) {
        const bool mark = day ? (i == 4 || i == 7) : i == 2;
        if (mark) {
            if (t[i] != (day ? '-' : ':')) return -1;
        } else if (t[i] < '0' || t[i] > '9') {
            return -1;
        } else {
            n = n * 10 + (t[i] - '0');
        }
    }
    return n;
}

}  // namespace

std::string _local(const Doc& value, bool time) {
    // What the fast path refuses, such as another ISO form or an instant in an hour with a clock
    // change, goes on to the full parsing below.
    if (value.is_string())
        if (auto fast = histFastLocal(value.get_ref<const std::string&>())) return time ? std::move(fast->second) : std::move(fast->first);
    const std::string text = asText(value);
    if (!time) return calendar::_localDay(text);
    if (text.empty()) return {};
    const QString q = QString::fromStdString(text);
    QDateTime t = QDateTime::fromString(q, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(q, Qt::ISODate);
    if (!t.isValid()) return {};
    return t.toLocalTime().toString(QStringLiteral("HH:mm")).toStdString();
}

HistSource _medSource(const Doc& entry) { return health::isMedCorrection(entry) ? HistSource::correction : HistSource::give; }

bool _concernsDog(const Doc& doc) { return !histText(doc, "dogId").empty(); }

// Care, task and give fall back to the local day of "at" when they have no date. Run, contact and
// correction do not, so without a date they stay undated and buildHistory drops them. A give takes
// its time from "at" and leaves a stored time field unread. A change of these choices must be
// repeated in _whenOf.
HistStamp _stampOf(HistSource source, const Doc& doc) {
    static const Doc none;
    const Doc* atField = doc.is_object() ? field(doc, "at") : nullptr;
    const Doc& at = atField ? *atField : none;
    HistStamp s;
    switch (source) {
        case HistSource::care:
            s.date = histText(doc, "date");
            if (s.date.empty()) s.date = _local(at);
            s.time = histText(doc, "time");
            s.type = histText(doc, "type");
            break;
        case HistSource::observation:
        case HistSource::msg:
        case HistSource::note:
            // Day and time of the one instant, read once.
            if (auto fast = at.is_string() ? histFastLocal(at.get_ref<const std::string&>()) : std::nullopt) {
                s.date = std::move(fast->first);
                s.time = std::move(fast->second);
            } else {
                s.date = _local(at);
                s.time = _local(at, true);
            }
            s.type = source == HistSource::observation ? "observation" : source == HistSource::msg ? "msg" : "note";
            break;
        case HistSource::correction:
            // No fallback to "at" here: that is the moment of the correction, not the day of the
            // give it voids.
            s.date = histText(doc, "date");
            s.time = _local(at, true);
            s.type = "given";
            break;
        case HistSource::give:
            s.date = histText(doc, "date");
            if (s.date.empty()) s.date = _local(at);
            s.time = _local(at, true);
            s.type = "given";
            break;
        case HistSource::run:
            s.date = histText(doc, "date");
            s.time = histText(doc, "time");
            s.type = "run";
            break;
        case HistSource::task:
            s.date = histText(doc, "due");
            if (s.date.empty()) s.date = _local(at);
            s.time = histText(doc, "time");
            s.type = "task";
            break;
        case HistSource::contact:  // `doc` is the log entry
            s.date = histText(doc, "date");
            s.type = "contact";
            break;
    }
    return s;
}

// Gives the moment of _stampOf as one number, comparable without building texts. Nothing is
// returned when a field it needs has an unusual form, when a run or contact entry has no date, or
// for a correction, so an empty result does not by itself mean that the entry is undated.
std::optional<HistWhen> _whenOf(HistSource source, const Doc& doc) {
    static const Doc none;
    const Doc* atField = doc.is_object() ? field(doc, "at") : nullptr;
    const Doc& at = atField ? *atField : none;
    // The local moment of "at", when stored the usual way.
    auto local = [&at]() -> std::optional<std::uint64_t> {
        return at.is_string() ? histFastLocalNumber(at.get_ref<const std::string&>()) : std::nullopt;
    };
    HistWhen w;
    std::int64_t day = 0, time = 0;
    switch (source) {
        case HistSource::care:
        case HistSource::task: {
            const Doc* type = source == HistSource::care && doc.is_object() ? field(doc, "type") : nullptr;
            if (type && !type->is_string()) return std::nullopt;
            static const std::string task = "task";
            w.type = source == HistSource::task ? std::string_view(task) : type ? std::string_view(type->get_ref<const std::string&>()) : std::string_view();
            day = histFieldNumber(doc, source == HistSource::care ? "date" : "due", true);
            time = histFieldNumber(doc, "time", false);
            // A missing day is 0 and takes the local day of "at": 202503020815 / 10000 is
            // 20250302. A day in an unusual form is -1, passes by here and is turned away at the
            // end.
            if (day == 0) {
                const auto l = local();
                if (!l) return std::nullopt;
                day = static_cast<std::int64_t>(*l / 10000);
            }
            // A time of 0 is either missing or "00:00"; the text decides, so an entry at midnight
            // still counts as timed.
            w.timed = time > 0 || (time == 0 && !str(doc, "time").empty());
            break;
        }
        case HistSource::observation:
        case HistSource::msg:
        case HistSource::note:
        case HistSource::give: {
            const auto l = local();
            // Needed even when a give has its own date, because its time is taken from "at" as
            // well.
            if (!l) return std::nullopt;
            w.type = source == HistSource::observation ? "observation" : source == HistSource::msg ? "msg" : source == HistSource::note ? "note" : "given";
            day = source == HistSource::give ? histFieldNumber(doc, "date", true) : 0;
            if (day == 0) day = static_cast<std::int64_t>(*l / 10000);
            time = static_cast<std::int64_t>(*l % 10000);
            w.timed = true;
            break;
        }
        case HistSource::run:
            w.type = "run";
            day = histFieldNumber(doc, "date", true);
            time = histFieldNumber(doc, "time", false);
            if (day == 0) return std::nullopt;  // not listed
            w.timed = time > 0 || (time == 0 && !str(doc, "time").empty());
            break;
        case HistSource::contact:
            w.type = "contact";
            day = histFieldNumber(doc, "date", true);
            if (day == 0) return std::nullopt;  // not listed
            break;
        case HistSource::correction: return std::nullopt;
    }
    // Stops a -1 from histFieldNumber before the casts below would turn it into a huge unsigned
    // number.
    if (day < 0 || time < 0) return std::nullopt;
    // 2025-03-01 08:15 gives 20250301 * 10000 + 815 + 1 = 202503010816. The added 1 shifts the
    // numbers evenly and leaves their order alone. An untimed entry gets the number of 00:00, just
    // as _compareStamps counts it; timed tells the two apart.
    w.when = static_cast<std::uint64_t>(day) * 10000 + static_cast<std::uint64_t>(time) + 1;
    return w;
}

// Compares as if date, a space and time were joined into one text, with an empty time counted as
// 00:00. Callers may rely on the sign of the result, not on the values -1 and 1.
int _compareStamps(const std::string& dateA, const std::string& timeA, const std::string& dateB, const std::string& timeB) {
    // Without building the texts: most moments differ in their day.
    static const std::string midnight = "00:00";
    const std::string& ta = timeA.empty() ? midnight : timeA;
    const std::string& tb = timeB.empty() ? midnight : timeB;
    // With dates of equal length the space stands at the same place in both, so day and time can
    // be compared one after the other.
    if (dateA.size() == dateB.size()) {
        if (const int c = dateA.compare(dateB); c != 0) return c;
        return ta.compare(tb);  // the same day and space before them
    }
    const std::size_t na = dateA.size() + 1 + ta.size(), nb = dateB.size() + 1 + tb.size();
    // Reads character i of the joined text without building it. For "2025-03" against
    // "2025-03-01", position 7 is a space against a hyphen, so the shorter date counts as earlier.
    // The bytes are compared as unsigned, as std::string does it.
    auto at = [](const std::string& date, const std::string& time, std::size_t i) {
        return static_cast<unsigned char>(i < date.size() ? date[i] : i == date.size() ? ' ' : time[i - date.size() - 1]);
    };
    for (std::size_t i = 0; i < std::min(na, nb); ++i) {
        const unsigned char ca = at(dateA, ta, i), cb = at(dateB, tb, i);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

// The contact gives the name, the log entry the rest. No time is set, so the event sorts as 00:00
// of its day, and an empty dogId becomes no dog.
HistEvent _contactEvent(const Doc& contact, const Doc& entry) {
    HistStamp s = _stampOf(HistSource::contact, entry);
    HistEvent e;
    e.date = std::move(s.date);
    e.type = std::move(s.type);
    e.icon = QStringLiteral("📇");
    e.title = qs(histText(contact, "name")) + QString::fromUtf8(" \u2013 ") + histContactType(histText(entry, "type"));
    e.detail = qs(histText(entry, "note"));
    e.dogId = histDog(histText(entry, "dogId"));
    return e;
}

// Turns one document into an event and leaves the filtering to buildHistory. care is read for
// gives alone and may be null, as may directory; with an empty nameOf the dog ids are shown. id
// reaches the event just for runs and tasks.
HistEvent _eventOf(HistSource source, const std::string& id, const Doc& doc, const Doc* care, bool allDogs,
                   const DogNameFn& nameOf, const std::map<std::string, std::string>* directory) {
    HistStamp s = _stampOf(source, doc);
    HistEvent e;
    e.date = std::move(s.date);
    e.time = std::move(s.time);
    e.type = std::move(s.type);
    const std::string dogId = histText(doc, "dogId");
    auto ownDog = [&] { return histHas(doc, "dogId") ? std::optional<std::string>(dogId) : std::nullopt; };
    switch (source) {
        case HistSource::care: {
            // Reads e.type because the stamp's type has been moved into it above.
            e.icon = histCareIcon(e.type);
            e.title = health::careTypeLabel(e.type);
            const std::string medName = histText(doc, "medName");
            if (e.type == "Medikament" && !medName.empty())
                e.title += QStringLiteral(" (") + health::medCatLabel(medName) + QStringLiteral(")");
            QStringList parts;
            const std::string dose = histText(doc, "dose");
            if (!dose.empty()) parts << histDose(dose);
            const QString rec = histRecurrence(histText(doc, "recurrence"));
            if (!rec.isEmpty()) parts << rec;
            const std::string note = histText(doc, "note");
            if (!note.empty()) parts << qs(note);
            e.detail = parts.join(QStringLiteral(" · "));
            e.by = qs(histText(doc, "byName"));
            e.dogId = ownDog();
            break;
        }
        case HistSource::observation:
            e.icon = histText(doc, "severity") == "problem" ? QStringLiteral("🔴") : QStringLiteral("👁");
            e.title = zelvori::tr("lbl.008", "Auffälligkeit");
            if (boolean(doc, "resolved"))
                e.title = zelvori::tr("hist.resolved", "{t} (gelöst)", Doc{{"t", e.title.toStdString()}});
            e.detail = qs(histText(doc, "text"));
            e.by = qs(histText(doc, "byName"));
            e.dogId = ownDog();
            break;
        case HistSource::correction:
            e.icon = QString::fromUtf8("\u21A9");
            e.title = zelvori::tr("med.voided", "Gabe zurückgenommen");
            e.detail = zelvori::tr("med.reason", "Grund") + QStringLiteral(": ") + qs(histText(doc, "reason"));
            e.by = qs(histText(doc, "givenByName"));
            e.dogId = ownDog();
            break;
        case HistSource::give:
            e.icon = QStringLiteral("✅");
            e.title = zelvori::tr("lbl.005", "Medikament gegeben");
            if (care) {
                const std::string medName = histText(*care, "medName");
                if (!medName.empty()) e.title += QStringLiteral(" (") + health::medCatLabel(medName) + QStringLiteral(")");
                const std::string dose = histText(*care, "dose");
                if (!dose.empty()) e.detail = histDose(dose);
            }
            e.by = qs(histText(doc, "givenByName"));
            e.dogId = ownDog();
            break;
        case HistSource::run: {
            const bool done = histText(doc, "status") == "durchgeführt";
            e.icon = done ? QStringLiteral("🏁") : QStringLiteral("📅");
            // The presence of a field decides, not its text: a stored but empty teamName gives an
            // empty title and does not lead on to kind.
            if (histHas(doc, "teamName")) e.title = qs(histText(doc, "teamName"));
            else if (histHas(doc, "kind")) e.title = histText(doc, "kind").empty() ? QString() : training::runValueLabel(histText(doc, "kind"));
            else e.title = zelvori::tr("kind.training", "Training");
            if (histHas(doc, "distKm")) e.title += QStringLiteral(" · ") + units::unitF("dist", doc["distKm"]);
            if (!done) e.title = zelvori::tr("hist.planned", "{t} (geplant)", Doc{{"t", e.title.toStdString()}});
            // The dogs of a run are named just in the view over all dogs. The event gets no dogId,
            // since a run holds a list of them.
            if (allDogs) {
                QStringList names;
                for (const Doc& d : list(doc, "dogIds")) names << qs(nameOf ? nameOf(asText(d)) : asText(d));
                e.detail = names.join(QStringLiteral(", "));
            }
            QStringList assigned;
            for (const Doc& n : list(doc, "assignedNames")) assigned << qs(asText(n));
            e.by = assigned.join(QStringLiteral(", "));
            e.id = id;
            break;
        }
        case HistSource::task:
            e.icon = boolean(doc, "done") ? QStringLiteral("✅") : QString::fromUtf8("\u2610");
            e.title = qs(histText(doc, "title"));
            e.by = qs(histText(doc, "assigneeName"));
            // Taken as it is: buildHistory lets tasks and messages through only with a dogId that
            // is not empty.
            e.dogId = dogId;
            e.id = id;
            break;
        case HistSource::msg: {
            e.icon = QStringLiteral("💬");
            const std::string toUid = histText(doc, "to");
            QString to = toUid == "all" ? zelvori::tr("msg.team", "Kennelteam") : qs(histText(doc, "toName"));
            // The last source for a recipient without a stored name. If the directory does not
            // know the user id either, nothing follows the arrow.
            if (to.isEmpty() && directory)
                if (auto it = directory->find(toUid); it != directory->end()) to = qs(it->second);
            e.title = qs(histText(doc, "fromName")) + QStringLiteral(" → ") + to;
            e.detail = qs(histText(doc, "text"));
            e.by = qs(histText(doc, "fromName"));
            e.dogId = dogId;
            break;
        }
        case HistSource::contact:
            break;  // one per log entry: _contactEvent
        case HistSource::note:
            e.icon = QString::fromUtf8("\u270F\uFE0F");
            e.title = zelvori::tr("lbl.012", "Notiz");
            e.detail = qs(histText(doc, "text"));
            e.by = qs(histText(doc, "byName"));
            break;
    }
    return e;
}

std::vector<HistEvent> buildHistory(const HistoryInput& in, const std::optional<std::string>& dog,
                                    const DogNameFn& nameOf) {
    std::vector<HistEvent> out;
    const bool allDogs = !dog;
    auto add = [&](HistSource source, const std::string& id, const Doc& doc, const Doc* care = nullptr) {
        out.push_back(_eventOf(source, id, doc, care, allDogs, nameOf, in.directory));
    };

    if (in.care)
        for (const auto& [careId, c] : *in.care)
            if (histMatches(dog, histText(c, "dogId"))) add(HistSource::care, careId, c);
    for (const Doc& o : in.observations)
        if (histMatches(dog, histText(o, "dogId"))) add(HistSource::observation, {}, o);
    for (const Doc& m : in.medLog)
        if (health::isMedCorrection(m) && histMatches(dog, histText(m, "dogId"))) add(HistSource::correction, {}, m);
    // Gives that no correction voids.
    for (const Doc& g : health::effectiveMedLog(in.medLog)) {
        // The dog is chosen after the voids were worked out over the whole log. A give whose care
        // entry is gone is still added, without medicine and dose.
        if (!histMatches(dog, histText(g, "dogId"))) continue;
        const Doc* care = nullptr;
        if (in.care) {
            auto it = in.care->find(histText(g, "careId"));
            if (it != in.care->end()) care = &it->second;
        }
        add(HistSource::give, {}, g, care);
    }
    for (const Doc& t : in.trainings) {
        // A run counts when the chosen dog is in its list; without a choice this check is skipped.
        if (dog) {
            bool listed = false;
            for (const Doc& d : list(t, "dogIds"))
                if (asText(d) == *dog) {
                    listed = true;
                    break;
                }
            if (!listed) continue;
        }
        add(HistSource::run, histText(t, "_id"), t);
    }
    // Tasks and messages only when they concern a dog.
    for (const Doc& t : in.tasks)
        if (_concernsDog(t) && histMatches(dog, histText(t, "dogId"))) add(HistSource::task, histText(t, "_id"), t);
    for (const Doc& m : in.messages)
        if (_concernsDog(m) && histMatches(dog, histText(m, "dogId"))) add(HistSource::msg, {}, m);
    for (const Doc& c : in.contacts)
        for (const Doc& entry : list(c, "log"))
            if (entry.is_object() && (!dog || histText(entry, "dogId") == *dog)) out.push_back(_contactEvent(c, entry));
    // The user's quick notes concern no dog.
    if (!dog)
        for (const Doc& n : in.quickNotes) add(HistSource::note, {}, n);

    // Must come before the list of positions is built, since removing events afterwards would
    // leave wrong positions in it.
    out.erase(std::remove_if(out.begin(), out.end(), [](const HistEvent& e) { return e.date.empty(); }), out.end());
    // Sorts positions in place of the events, so the sort moves small numbers and the loop below
    // moves an event a single time. That works because order holds each position exactly once. The
    // sort is stable, so events of the same moment stay in the order they were added, care first
    // and quick notes last.
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&out](std::size_t a, std::size_t b) {
        return _compareStamps(out[a].date, out[a].time, out[b].date, out[b].time) > 0;
    });
    std::vector<HistEvent> sorted;
    sorted.reserve(out.size());
    for (std::size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

}  // namespace zelvori::history
