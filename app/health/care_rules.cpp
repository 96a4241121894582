/*
 * Holds the rules for care entries: the selectable types, the check of the entry form, the
 * documents built from it, and the texts shown for entries, tasks and history. careEntryCheck
 * looks at the whole form, while careEntryDoc builds the entry for one dog and careTaskDoc one
 * task that can span several entries. Neither builder repeats the check, so a form has to pass it
 * first. healthHistory merges several collections into a single timeline.
 */
#include "health/care_rules.h"

#include "core/ids.h"
#include "core/settings.h"
#include "health/health.h"
#include "health/med_gives.h"
#include "core/lang_forms.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <algorithm>

namespace zelvori::health {

namespace {

// Returns the first match in list order. An unknown uid gives the fallback, or an empty string
// when none is passed.
std::string nameIn(const std::vector<std::pair<std::string, std::string>>& names, const std::string& uid,
                   std::optional<std::string> fallback = std::nullopt) {
    for (const auto& [id, name] : names)
        if (id == uid) return name;
    return fallback.value_or(std::string());
}

}  // namespace

std::string formatDe(std::string_view day) { return showDay(day).toStdString(); }


// "Beobachtung" is not among these types, although careTypeSign has a sign for it. The list is
// static, so the returned reference stays valid.
const std::vector<std::string>& careTypes() {
    static const std::vector<std::string> types = {"Tierarzt", "Verletzung", "Fütterung",  "Impfung",  "Wurmkur",
                                                   "Krallen",  "Medikament", "Läufigkeit", "Sonstiges"};
    return types;
}

std::vector<std::string> careTypesFor(bool canBreed) {
    std::vector<std::string> out;
    for (const auto& t : careTypes())
        if (canBreed || t != "Läufigkeit") out.push_back(t);
    return out;
}

// Also decides in careEntryDoc whether the form's assignee is stored on the entry.
bool isRoutineType(std::string_view type) { return type == "Impfung" || type == "Wurmkur" || type == "Krallen"; }

const std::vector<std::string>& medCategories() {
    static const std::vector<std::string> cats = {"Schmerzmittel", "Antibiotika", "Cortison", "Sonstige"};
    return cats;
}

// The first element is the key kept in the form's recurrence; "none" is compared literally below,
// so it must not be changed here alone.
std::vector<std::pair<std::string, QString>> recurrenceLabels() {
    return {{"none", tr("recur.none", "Einmalig")},
            {"daily", tr("recur.daily", "Täglich")},
            {"weekly", tr("recur.weekly", "Wöchentlich")},
            {"biweekly", tr("recur.biweekly", "Alle 2 Wochen")},
            {"monthly", tr("recur.monthly", "Monatlich")}};
}

// Returns the message of the first rule that fails, or nothing when the form is acceptable.
std::optional<QString> careEntryCheck(const CareForm& form, const DocMap& dogs,
                                      const std::optional<std::string>& deathDate) {
    if (form.sel.empty()) return tr("ux.s120", "Bitte mindestens einen Hund auswählen.");
    if (form.type == "Läufigkeit")
        for (const auto& id : form.sel) {
            // Each selected dog has to qualify. An id missing from dogs is refused with the same
            // message as a dog of another gender.
            const auto it = dogs.find(id);
            if (it == dogs.end() || textOf(it->second, "gender") != "Hündin")
                return tr("ux.s121", "Läufigkeit gibt es nur bei Hündinnen.");
        }
    // Trimming makes a name of blanks count as missing. The other categories need no name, because
    // careEntryDoc uses the category itself.
    if (form.type == "Medikament" && form.medCategory == "Sonstige" && trimmed(form.medName).empty())
        return tr("ux.s122", "Bitte den Namen des Medikaments eintragen.");
    if (deathDate) {
        // Days are compared as text, which matches calendar order only for the YYYY-MM-DD form.
        // The day of death itself is still allowed.
        if (form.date > *deathDate) return tr("ux.s123", "Das Datum darf nicht nach dem Sterbedatum liegen.");
        // An open-ended repetition would run on past the death, so an empty end date is refused as
        // well as a later one.
        if (form.recurrence != "none" && (form.endDate.empty() || form.endDate > *deathDate))
            return tr("ux.s124", "Bei Wiederholung ist ein Enddatum bis zum Sterbedatum nötig.");
    }
    return std::nullopt;
}

// Optional values are left out rather than stored empty: time, dose, endDate, assignee and the
// late mark appear only when they apply.
Doc careEntryDoc(const CareForm& form, const std::string& dogId, bool late, const CareAuthor& author,
                 const std::vector<std::pair<std::string, std::string>>& names) {
    Doc d = Doc::object();
    if (late) d["nachtrag"] = true;
    d["dogId"] = dogId;
    d["type"] = form.type;
    d["date"] = form.date;
    if (!form.time.empty()) d["time"] = form.time;
    const std::string dose = trimmed(form.dose);
    if (!dose.empty()) d["dose"] = dose;
    d["recurrence"] = form.recurrence;
    // An end date left in the form is dropped when the entry does not repeat.
    if (form.recurrence != "none" && !form.endDate.empty()) d["endDate"] = form.endDate;
    d["note"] = trimmed(form.note);
    if (form.type == "Medikament") {
        d["medCategory"] = form.medCategory;
        d["assignee"] = form.resp;
        // A responsible person not found in names gets the author's name, even if the uid is a
        // different one.
        d["assigneeName"] = nameIn(names, form.resp, author.myName);
    }
    // Medicines take their assignee from form.resp above and routine types from form.assignee. The
    // two groups do not overlap, so neither overwrites the other's keys.
    if (isRoutineType(form.type) && !form.assignee.empty()) {
        d["assignee"] = form.assignee;
        d["assigneeName"] = nameIn(names, form.assignee);
    }
    // medName is filled for each medicine, with "Cortison" for the category "Cortison", so readers
    // such as healthHistory can rely on that field alone.
    if (form.type == "Medikament")
        d["medName"] = form.medCategory == "Sonstige" ? trimmed(form.medName) : form.medCategory;
    d["restriction"] = form.restriction;
    d["createdBy"] = author.uid;
    d["byName"] = author.myName;
    return d;
}

QString careTaskTitle(std::string_view type, const std::vector<std::string>& dogNames) {
    QString dogs;
    // Up to three names are listed; from the fourth dog on the title gives the count, as in "4
    // Hunde".
    if (dogNames.size() > 3) {
        dogs = trCount("care.n_dogs", static_cast<long long>(dogNames.size()), "{n} Hunde");
    } else {
        QStringList parts;
        for (const auto& n : dogNames) parts << QString::fromStdString(n);
        dogs = parts.join(", ");
    }
    return careTypeLabel(type) + ": " + dogs;
}

Doc careTaskDoc(const CareForm& form, const std::vector<std::string>& careIds, const std::vector<std::string>& dogNames,
                const CareAuthor& author, const std::vector<std::pair<std::string, std::string>>& names) {
    Doc d = Doc::object();
    d["title"] = careTaskTitle(form.type, dogNames).toStdString();
    d["assignee"] = form.assignee;
    d["assigneeName"] = nameIn(names, form.assignee);
    d["due"] = form.date;
    // Links the task to all care entries it covers, whereas a dog is stored only when exactly one
    // is selected.
    d["careIds"] = careIds;
    if (form.sel.size() == 1) {
        d["dogId"] = form.sel.front();
        // The selection and the names are separate lists, so the names may be empty even with one
        // dog selected, and front() would then be undefined.
        d["dogName"] = dogNames.empty() ? std::string() : dogNames.front();
    }
    d["done"] = false;
    d["createdBy"] = author.uid;
    return d;
}

QString careTypeSign(std::string_view type) {
    static const std::pair<std::string_view, const char*> signs[] = {
        {"Medikament", "💊"}, {"Tierarzt", "🏥"}, {"Verletzung", "🩹"}, {"Impfung", "💉"},     {"Wurmkur", "🪱"},
        {"Krallen", "✂️"},    {"Fütterung", "🍖"}, {"Läufigkeit", "🩸"}, {"Beobachtung", "⚠️"}, {"Sonstiges", "📝"},
    };
    for (const auto& [t, s] : signs)
        if (t == type) return QString::fromUtf8(s);
    return QStringLiteral("📝");
}

QString careCardTypeLabel(std::string_view type) {
    // A string_view need not end in a null character, so the length is passed along.
    const QString t = QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
    // tr-keys: care.{tierarzt,verletzung,fütterung,impfung,wurmkur,krallen,medikament,läufigkeit,sonstiges}
    return tr(("care." + t.toLower()).toStdString(), type);
}

// Counts days from day to today: 0 when either date is invalid, negative when day lies in the
// future.
int openDays(std::string_view day, std::string_view today) {
    const QDate from = dayFromIso(day), to = dayFromIso(today);
    if (!from.isValid() || !to.isValid()) return 0;
    return static_cast<int>(from.daysTo(to));
}

QString openDaysPart(std::string_view day, std::string_view today) {
    const int n = openDays(day, today);
    // A full week passes without a notice; 8 days is the first count shown. Invalid and future
    // dates end here too.
    if (n <= 7) return {};
    return "⏳ " + trCount("amp.open_days", n, "seit {n} Tagen offen");
}

QString urgencyPart(std::string_view urgency) {
    if (urgency.empty()) return {};
    // An urgency other than the two below keeps its label but gets no sign.
    QString sign;
    if (urgency == "dringend") sign = "🔴 ";
    if (urgency == "wichtig") sign = "🟠 ";
    return sign + tr("wh.u." + std::string(urgency), urgency);
}

QString hm(const QDateTime& time) { return time.toString(QStringLiteral("HH:mm")); }

QDateTime localMoment(const std::string& instant) {
    if (instant.empty()) return {};
    // The format with milliseconds is tried first and the plain ISO format second. Text that fits
    // neither gives an invalid QDateTime, which whenText turns into an empty string.
    QDateTime t = QDateTime::fromString(QString::fromStdString(instant), Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(QString::fromStdString(instant), Qt::ISODate);
    return t.isValid() ? t.toLocalTime() : QDateTime();
}

QString whenText(const std::string& instant) {
    const QDateTime t = localMoment(instant);
    return t.isValid() ? showDay(t.date()) + t.toString(QStringLiteral(" HH:mm")) : QString();
}

QString givenByText(const Doc& give) {
    const QString by = qtextOf(give, "givenByName"), forName = qtextOf(give, "forName");
    QString out = by.isEmpty() ? tr("med.given", "Gegeben") : tr("med.given_by_name", "Gegeben von {name}", Doc{{"name", by.toStdString()}});
    // The assignee is added only when someone else gave the medicine; a give by the assigned
    // person shows one name.
    if (!forName.isEmpty() && forName != by)
        out += " (" + tr("med.assigned_to", "zugewiesen an {name}", Doc{{"name", forName.toStdString()}}) + ")";
    return out;
}

// Each source adds events with a timestamp, a category and a line; the order is settled only by
// the sort at the end.
std::vector<HistoryEvent> healthHistory(const HistorySources& src) {
    std::vector<HistoryEvent> events;
    for (const auto& [id, c] : src.care) {
        const std::string type = textOf(c, "type");
        QString line;
        if (type == "Medikament")
            line = (careTypeLabel(type) + ": " + qtextOf(c, "medName") + " " + qtextOf(c, "dose")).trimmed();
        else
            line = careTypeLabel(type) + ": " + qtextOf(c, "note");
        events.push_back({textOf(c, "at"), "medical", line});
    }
    for (const auto& [id, o] : src.observations) {
        events.push_back({textOf(o, "at"), "warning",
                          tr("hs.observation", "Auffälligkeit: {t}", Doc{{"t", textOf(o, "text")}})});
        // A resolved observation yields two events, the finding and its resolution.
        if (boolean(o, "resolved")) {
            std::string ts = textOf(o, "resolvedAt");
            // Without resolvedAt the resolution takes the time of the observation, as an empty
            // timestamp would move it to the top.
            if (ts.empty()) ts = textOf(o, "at");
            events.push_back({ts, "check",
                              tr("hs.resolved", "Gelöst: {t} ({n})",
                                 Doc{{"t", textOf(o, "text")}, {"n", textOf(o, "resolvedNote")}})});
        }
    }
    for (const auto& [id, m] : src.medLog) {
        QString name;
        // allCare may be null. Then, or when the entry is gone or has no medName, the general
        // label is used.
        if (src.allCare) {
            const auto it = src.allCare->find(textOf(m, "careId"));
            if (it != src.allCare->end()) name = qtextOf(it->second, "medName");
        }
        if (name.isEmpty()) name = tr("lbl.005", "Medikament gegeben");
        events.push_back({textOf(m, "at"), "medication", name + ": " + givenByText(m)});
    }
    // Any kind other than "resolved" is worded as a lifted restriction.
    for (const auto& [id, e] : src.careEvents)
        events.push_back({textOf(e, "at"), "task",
                          textOf(e, "kind") == "resolved" ? tr("man.351", "Verletzung aufgelöst")
                                                        : tr("restr.lifted", "Einschränkung aufgehoben")});
    for (const auto& [id, s] : src.opStatus)
        events.push_back({textOf(s, "at"), "status",
                          tr("hs.duty_manual", "Einsatzstatus manuell: {n}", Doc{{"n", textOf(s, "note")}})});
    std::stable_sort(events.begin(), events.end(), [](const HistoryEvent& a, const HistoryEvent& b) {
        // Events without a timestamp come first, then the newest. Two empty ones fall through to a
        // comparison that is false both ways, which keeps the ordering valid and leaves them in
        // the order they were collected.
        if (a.ts.empty() != b.ts.empty()) return a.ts.empty();
        // Timestamps are compared as text, so they sort by time only while they share one ISO
        // format and offset.
        return a.ts > b.ts;
    });
    return events;
}

}  // namespace zelvori::health
