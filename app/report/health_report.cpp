/*
 * Builds a dog's health report for a chosen period as plain titles, facts and table rows, with no
 * layout of its own. The builder first walks the input collections and keeps pointers to the
 * entries that belong to this dog and period, then turns them into display strings section by
 * section. Selection compares ISO dates as text, so filtering and sorting by date must come before
 * formatting, or go back through the sort key. Labels come from the translator in the input, with
 * the German text or the stored value as fallback.
 */
#include "report/health_report.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/units.h"
#include "training/dog_km.h"

#include <QRegularExpression>
#include <algorithm>

namespace zelvori::report {

namespace {

// Returns a reference in every case, so callers can pass the result on without a null check. A
// missing key yields one shared empty Doc; a found value lives only as long as the doc it came
// from.
const Doc& valueOf(const Doc& doc, std::string_view key) {
    static const Doc none;
    const Doc* v = field(doc, key);
    return v ? *v : none;
}

// Both ends are inclusive. Text comparison works because yyyy-mm-dd sorts like the calendar, but a
// value with a time part fails on the last day: "2024-03-31T10:00" sorts after "2024-03-31".
// Instants must therefore go through localDay first.
bool inPeriod(const std::string& day, const std::string& from, const std::string& to) {
    return !day.empty() && from <= day && day <= to;
}

// Converts to local time before cutting off the day: 23:30 UTC on 7 March is already 8 March in a
// UTC+2 zone. Empty or unparseable input gives an empty string, which inPeriod rejects.
std::string localDay(const std::string& instant) {
    if (instant.empty()) return {};
    QDateTime t = QDateTime::fromString(QString::fromStdString(instant), Qt::ISODateWithMs);
    if (!t.isValid()) return {};
    return isoDay(t.toLocalTime());
}

// The stable sort keeps entries with the same date in the order they were collected.
void byDate(std::vector<const Doc*>& docs) {
    std::stable_sort(docs.begin(), docs.end(), [](const Doc* a, const Doc* b) { return textOf(*a, "date") < textOf(*b, "date"); });
}

// The stored type is data and may contain umlauts, so the table maps it to a plain slug for the
// translation key. A type not listed, including "Sonstiges" itself, uses care.sonstiges with the
// stored type as fallback text.
QString careLabel(const std::string& type, const TrFn& t) {
    static const std::pair<std::string_view, std::string_view> slugs[] = {
        {"Impfung", "impfung"},       {"Wurmkur", "wurmkur"},         {"Tierarzt", "tierarzt"},
        {"Verletzung", "verletzung"}, {"Beobachtung", "beobachtung"}, {"Krallen", "krallen"},
        {"Fütterung", "fuetterung"},  {"Medikament", "medikament"},   {"Läufigkeit", "laeufigkeit"},
    };
    std::string slug = "sonstiges";
    for (const auto& [value, s] : slugs)
        if (value == type) slug = s;
    return t("care." + slug, type);
}

QString repetition(const Doc& care, const TrFn& t) {
    const std::string r = textOf(care, "recurrence");
    if (r == "daily") return t("recur.daily", "Täglich");
    if (r == "weekly") return t("recur.weekly", "Wöchentlich");
    if (r == "biweekly") return t("recur.biweekly", "Alle 2 Wochen");
    if (r == "monthly") return t("recur.monthly", "Monatlich");
    return t("repx.once", "einmalig");
}

bool recurs(const Doc& care) {
    const std::string r = textOf(care, "recurrence");
    return !r.empty() && r != "none";
}

// Returns the bare number, because the unit stands in the column heading. A value that is not
// numeric gives an empty cell.
QString weightCell(const Doc& value) {
    const auto n = units::_num(value);
    if (!n) return {};
    const bool us = units::_us();
    QString s = units::_trim(us ? 1 : 2, units::unitTo("weight", *n));
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

// A dog without a status counts as "Aktiv". A status the table doesn't know is shown as stored,
// untranslated.
QString statusFact(const Doc& dog, const TrFn& t) {
    std::string s = textOf(dog, "status");
    if (s.empty()) s = "Aktiv";
    static const std::pair<std::string_view, std::string_view> keys[] = {
        {"Aktiv", "status.active"}, {"Pause", "status.pause"}, {"Senior", "status.senior"},
        {"Verstorben", "status.deceased"}, {"Abgegeben", "dogfilter.left"},
    };
    for (const auto& [value, key] : keys)
        if (value == s) return t(key, s);
    return QString::fromStdString(s);
}

}  // namespace

TrFn appTr() {
    return [](std::string_view key, std::string_view fallback) { return zelvori::tr(key, fallback); };
}

// The pattern is anchored only at the start, so a time part is dropped: "2024-03-07T10:15" becomes
// "07.03.2024". Text that doesn't begin with an ISO date comes back unchanged.
QString _de(const QString& s) {
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
    const auto m = iso.match(s);
    if (!m.hasMatch()) return s;
    return m.captured(3) + '.' + m.captured(2) + '.' + m.captured(1);
}

// Reverses _de so that finished rows can be sorted: "07.03.2024" becomes "2024-03-07". Text
// without exactly three dot-separated parts is its own key.
QString _sortKey(const QString& display) {
    const QStringList parts = display.split(QLatin1Char('.'));
    if (parts.size() != 3) return display;
    return parts[2] + '-' + parts[1] + '-' + parts[0];
}

// A specific category wins over the name. "Sonstige" says nothing by itself, so the name replaces
// it where there is one. With no category, the general label is used and the name follows in
// brackets.
QString _medKind(const Doc& care, const TrFn& t) {
    const std::string c = textOf(care, "medCategory");
    const std::string name = textOf(care, "medName");
    if (!c.empty()) {
        if (c != "Sonstige") return QString::fromStdString(c);
        return name.empty() ? t("opt.other", "Sonstige") : QString::fromStdString(name);
    }
    QString out = t("care.medikament", "Medikament");
    if (!name.empty()) out += QStringLiteral(" (") + QString::fromStdString(name) + ')';
    return out;
}

// The selection lists hold pointers into the input, so the loops must bind entries by reference; a
// copy would leave the pointers dangling. The report itself receives only finished strings.
HealthReport buildHealthReport(const HealthReportInput& in) {
    const TrFn& t = in.t;
    const Doc& dog = in.dog;
    const std::string& from = in.from;
    const std::string& to = in.to;
    const QString dot = QStringLiteral(" · ");
    auto de = [](const std::string& s) { return _de(QString::fromStdString(s)); };

    // Selection from the dog's care entries, in collection order.
    std::vector<const Doc*> meds, vacc, injuries, vets, other;
    QStringList heatDays;
    for (const auto& [id, c] : in.care) {
        if (textOf(c, "dogId") != in.dogId) continue;
        const std::string type = textOf(c, "type");
        const std::string date = textOf(c, "date");
        if (type == "Medikament") {
            // A recurring medication without an end is still running, so it
            // belongs in every period from its start on.
            const std::string endDate = textOf(c, "endDate");
            const bool open = endDate.empty() && recurs(c);
            const std::string end = endDate.empty() ? date : endDate;
            // Medications count when their span overlaps the period. For March 2024, a daily one
            // begun on 10 January without an end is included, while a single dose on 28 February
            // ends on its own date, before the period, and is not.
            if (!date.empty() && date <= to && (open ? from <= to : end >= from)) meds.push_back(&c);
            continue;
        }
        // Must stay below the medication branch: this test looks only at the start date and would
        // drop treatments begun before the period.
        if (!inPeriod(date, from, to)) continue;
        if (type == "Impfung" || type == "Wurmkur") vacc.push_back(&c);
        else if (type == "Verletzung") injuries.push_back(&c);
        else if (type == "Tierarzt") vets.push_back(&c);
        else if (type == "Läufigkeit") heatDays << de(date);
        else if (type == "Krallen" || type == "Fütterung" || type == "Sonstiges") other.push_back(&c);
    }
    for (auto* v : {&meds, &vacc, &injuries, &vets, &other}) byDate(*v);

    std::vector<const Doc*> observations;
    // The time of an observation is an instant, so it is reduced to the local day before the
    // period test.
    for (const auto& [id, o] : in.observations)
        if (textOf(o, "dogId") == in.dogId && inPeriod(localDay(textOf(o, "at")), from, to)) observations.push_back(&o);

    std::vector<std::pair<const Doc*, const Doc*>> visits;  // contact, log element
    // One contact can contribute several visits. The contact is kept beside each log element
    // because the name shown as the place is stored there.
    for (const auto& [id, contact] : in.contacts)
        for (const auto& e : list(contact, "log"))
            if (e.is_object() && textOf(e, "dogId") == in.dogId && inPeriod(textOf(e, "date"), from, to))
                visits.emplace_back(&contact, &e);

    std::vector<const Doc*> weights;
    for (const auto& w : list(dog, "weightLog"))
        if (w.is_object() && inPeriod(textOf(w, "date"), from, to)) weights.push_back(&w);
    byDate(weights);

    int runs = 0;
    double km = 0;
    for (const auto& [id, tr] : in.trainings) {
        // Count and distance share this filter, so both describe the same completed trainings in
        // which this dog ran.
        if (textOf(tr, "status") != "durchgeführt" || !training::dogRanIn(tr, in.dogId) || !inPeriod(textOf(tr, "date"), from, to))
            continue;
        ++runs;
        km += training::dogKmOn(tr, in.dogId);
    }

    HealthReport r;
    r.title = t("repx.title", "Gesundheitsbericht") + QStringLiteral(": ") + qtextOf(dog, "name");
    r.subtitle = t("repx.period", "Zeitraum") + QStringLiteral(": ") + de(from) + QStringLiteral(" – ") + de(to) + dot +
                 t("repx.created", "Erstellt") + QStringLiteral(": ") + de(isoDay(in.now.toLocalTime()));
    if (!in.author.isEmpty()) r.subtitle += ' ' + t("repx.by", "von") + ' ' + in.author;
    r.heading = t("repx.master", "Stammdaten");
    r.footnote = t("repx.foot", "Angaben aus der Kennel-Dokumentation. Kein Ersatz für eine tierärztliche Diagnose.");

    const std::string breedName = textOf(dog, "breedName");
    const std::string gender = textOf(dog, "gender");
    const std::string birth = textOf(dog, "birth");
    // A missing value leaves an empty string and the row stays, so the list has the same shape for
    // every dog. The free-text breed name is used only when the breed is "Sonstige".
    r.facts = {
        {t("repx.breed", "Rasse"), QString::fromStdString(textOf(dog, "breed") == "Sonstige" && !breedName.empty() ? breedName : textOf(dog, "breed"))},
        {t("repx.sex", "Geschlecht"), gender.empty() ? QString() : gender == "Hündin" ? t("opt.female", gender) : t("opt.male", gender)},
        {t("repx.birth", "Geboren"), birth.empty() ? QString() : de(birth)},
        {t("repx.chip", "Chip"), qtextOf(dog, "chip")},
        {t("repx.wnow", "Gewicht aktuell"), textOf(dog, "weight").empty() ? QString() : units::unitF("weight", valueOf(dog, "weight"))},
        {t("repx.all", "Allergien"), qtextOf(dog, "allergies")},
        {t("repx.hn", "Gesundheitsnotizen"), qtextOf(dog, "healthNotes")},
        {t("repx.st", "Status"), statusFact(dog, t)},
    };

    const QString datum = t("repx.date", "Datum");
    const QString art = t("repx.kind", "Art");
    const QString notiz = t("repx.note", "Notiz");

    // The four parts are title, column headings, rows and free text. Table sections leave the text
    // empty, text sections leave headings and rows empty. The order of the push_back calls is the
    // order in the report, and a table without rows is still added.
    ReportSection weight{t("repx.weight", "Gewicht"), {datum, units::unitLabel("weight")}, {}, {}};
    for (const Doc* w : weights) weight.rows.push_back({de(textOf(*w, "date")), weightCell(valueOf(*w, "value"))});
    r.sections.push_back(std::move(weight));

    ReportSection medSec{t("repx.meds", "Medikamente"),
                         {art, t("repx.dose", "Dosierung"), t("repx.span", "Zeitraum"), t("repx.rep", "Wiederholung"), notiz}, {}, {}};
    for (const Doc* c : meds) {
        QString span = de(textOf(*c, "date"));
        if (const std::string end = textOf(*c, "endDate"); !end.empty()) span += QStringLiteral(" – ") + de(end);
        medSec.rows.push_back({_medKind(*c, t), qtextOf(*c, "dose"), span, repetition(*c, t), qtextOf(*c, "note")});
    }
    r.sections.push_back(std::move(medSec));

    ReportSection vaccSec{t("repx.vacc", "Impfungen und Wurmkuren"), {datum, art, notiz}, {}, {}};
    for (const Doc* c : vacc) vaccSec.rows.push_back({de(textOf(*c, "date")), careLabel(textOf(*c, "type"), t), qtextOf(*c, "note")});
    r.sections.push_back(std::move(vaccSec));

    // Injuries and observations share one table. Only observations can be open or closed, so
    // injuries get a dash as status.
    ReportSection inj{t("repx.inj", "Verletzungen und Beobachtungen"), {datum, art, notiz, t("repx.status", "Status")}, {}, {}};
    for (const Doc* c : injuries)
        inj.rows.push_back({de(textOf(*c, "date")), careLabel("Verletzung", t), qtextOf(*c, "note"), QStringLiteral("–")});
    for (const Doc* o : observations) {
        QString status;
        if (boolean(*o, "resolved")) {
            status = t("repx.closed", "abgeschlossen");
            if (const std::string at = textOf(*o, "resolvedAt"); !at.empty()) status += ' ' + de(localDay(at));
        } else {
            status = t("repx.open", "offen");
        }
        inj.rows.push_back({de(localDay(textOf(*o, "at"))), careLabel("Beobachtung", t), qtextOf(*o, "text"), status});
    }
    // The rows already hold display dates, and comparing those directly would put 02.04.2024
    // before 15.03.2024. On the same day, injuries stay ahead of observations because they were
    // added first and the sort is stable.
    std::stable_sort(inj.rows.begin(), inj.rows.end(), [](const QStringList& a, const QStringList& b) { return _sortKey(a[0]) < _sortKey(b[0]); });
    r.sections.push_back(std::move(inj));

    ReportSection vet{t("repx.vet", "Tierarztbesuche"), {datum, t("repx.where", "Ort"), art, notiz}, {}, {}};
    // Care entries carry no place, so that cell is left blank; visits from a contact's log fill it
    // with the contact's name.
    for (const Doc* c : vets) vet.rows.push_back({de(textOf(*c, "date")), QString(), careLabel("Tierarzt", t), qtextOf(*c, "note")});
    for (const auto& [contact, e] : visits) {
        const std::string type = textOf(*e, "type");
        vet.rows.push_back({de(textOf(*e, "date")), qtextOf(*contact, "name"),
                            type == "Tierarzt" ? t("clog.vet", "Tierarzt") : careLabel(type, t), qtextOf(*e, "note")});
    }
    r.sections.push_back(std::move(vet));

    // Added for females only. Without entries in the period the section still appears, with a
    // placeholder as its text.
    if (gender == "Hündin")
        r.sections.push_back({t("repx.heat", "Läufigkeit"), {}, {}, heatDays.isEmpty() ? t("repx.none", "–") : heatDays.join(QStringLiteral(", "))});

    ReportSection otherSec{t("repx.other", "Weitere Pflege"), {datum, art, notiz}, {}, {}};
    for (const Doc* c : other) otherSec.rows.push_back({de(textOf(*c, "date")), careLabel(textOf(*c, "type"), t), qtextOf(*c, "note")});
    r.sections.push_back(std::move(otherSec));

    // Added even when the dog didn't run, with a count of 0. The sum is wrapped in a Doc because
    // unitF is given document values here, as with the weight above.
    r.sections.push_back({t("repx.train", "Training"), {}, {},
                          QString::number(runs) + ' ' + t("repx.runs", "Läufe") + dot + units::unitF("dist", Doc(km), 1)});
    return r;
}

}  // namespace zelvori::report
