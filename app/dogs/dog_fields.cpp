/*
 * Describes the dog record form as data and turns stored dog values into text for the user.
 * dogSections builds the sections and their field specs, fieldVisible decides from the current
 * document whether a conditional field applies, and FieldSpec::display renders a stored value
 * according to its spec. The German words for gender, breed and status are the stored values
 * themselves, compared literally here, while translation happens only in the labels. The age and
 * breed helpers further down read the same document keys that the form specs name.
 */
#include "dogs/dog_fields.h"

#include <QRegularExpression>

#include "core/ids.h"
#include "core/settings.h"
#include "core/units.h"
#include "core/lang_forms.h"

namespace zelvori::dogs {

// Linear search that returns a pointer into the given list, so the list must outlive the result.
// nullptr means the value has no label, which display takes as a cue to fall back to the raw text.
const QString* labelFor(const Labels& labels, const std::string& value) {
    for (const auto& [k, v] : labels)
        if (k == value) return &v;
    return nullptr;
}

// The checks run from special to general: null or empty values give an empty string first, then
// toggle, labels, date and number each get a chance, and whatever is left appears as stored.
QString FieldSpec::display(const Doc& value) const {
    if (value.is_null()) return {};
    const std::string t = asText(value);
    if (t.empty()) return {};
    // A toggle that is off stays blank instead of reading as a "no".
    if (kind == FieldKind::toggle) return value == true ? tr("btn.yes", "Ja") : QString();
    if (labels)
        if (const QString* l = labelFor(*labels, t)) return *l;
    if (kind == FieldKind::date) return formatDate(t);
    if (kind == FieldKind::number) {
        // The suffix "kg" works as a switch: units::unitF gets the original document value, not
        // the text. Another suffix is simply appended, so text "12" with suffix "cm" becomes "12
        // cm".
        if (suffix && *suffix == "kg") return units::unitF("weight", value);
        if (suffix) return QString::fromStdString(t) + " " + *suffix;
    }
    return QString::fromStdString(t);
}

// Built once and kept for the life of the program, so callers may hold the reference. "Sonstige"
// is more than a list entry: fieldVisible and breedLabel compare against it, so renaming it here
// alone would break both.
const std::vector<std::string>& breedValues() {
    static const std::vector<std::string> v = {"Alaskan Husky", "Siberian Husky", "Alaskan Malamute",
                                               "Samojede",      "Grönlandhund",   "Kanadischer Eskimohund",
                                               "Jakutischer Laika", "Chinook",    "GTH",
                                               "Hound",         "Sonstige"};
    return v;
}

// dogStatusLabel keeps its own table of these values. A status added only here still works, but
// shows its stored German text in every language.
const std::vector<std::string>& statusValues() {
    static const std::vector<std::string> v = {"Aktiv", "Pause", "Senior", "Abgegeben", "Verstorben"};
    return v;
}

Labels genderLabels() { return {{"Rüde", genderLabel("Rüde")}, {"Hündin", genderLabel("Hündin")}}; }

Labels dogStatusLabels() {
    Labels out;
    for (const auto& s : statusValues()) out.emplace_back(s, dogStatusLabel(s));
    return out;
}

// The empty key names the unset state for direct lookups. display returns blank for an empty value
// before it consults any labels.
Labels breedStatusLabels() {
    return {{"", tr("lbl.028", "Nicht für Zucht vorgesehen")},
            {"candidate", tr("lbl.029", "Zuchtkandidat")},
            {"release", tr("lbl.030", "Zuchtfreigabe")},
            {"active", tr("lbl.031", "Aktiv in Zucht")},
            {"out", tr("lbl.032", "Aus Zucht genommen")}};
}

QString genderLabel(const Doc& value) {
    if (value == "Rüde") return tr("opt.male", "Rüde");
    if (value == "Hündin") return tr("opt.female", "Hündin");
    return QString::fromStdString(asText(value));
}

QString dogStatusLabel(const std::string& value) {
    // The static table holds translation keys, not translated text, so tr runs again on each call.
    // The stored value doubles as the second argument to tr.
    static const std::pair<const char*, const char*> keys[] = {{"Aktiv", "status.active"},
                                                               {"Pause", "status.pause"},
                                                               {"Senior", "status.senior"},
                                                               {"Abgegeben", "status.left"},
                                                               {"Verstorben", "status.deceased"}};
    for (auto [v, k] : keys)
        if (value == v) return tr(k, v);
    return QString::fromStdString(value);
}

// Builds the whole list afresh on each call, with every label passed through tr again. The keys
// tie the form to the document: fieldVisible and the age and breed helpers use the same strings,
// so a key must change in all places together.
std::vector<FieldSection> dogSections() {
    auto f = [](const char* key, QString label, FieldKind kind) {
        FieldSpec s;
        s.key = key;
        s.label = std::move(label);
        s.kind = kind;
        return s;
    };
    auto withHint = [](FieldSpec s, QString hint) {
        s.hint = std::move(hint);
        return s;
    };
    // The options are the stored values and the labels only their display text. Passing nullopt,
    // as breed does, shows the options untranslated.
    auto select = [&](const char* key, QString label, std::vector<std::string> options, std::optional<Labels> labels) {
        FieldSpec s = f(key, std::move(label), FieldKind::select);
        s.options = std::move(options);
        s.labels = std::move(labels);
        return s;
    };
    using K = FieldKind;

    // Set up outside the list because the helpers take no suffix. The "kg" set here is what sends
    // the value through the unit formatting in display.
    FieldSpec weight = f("weight", tr("rec.weight", "Gewicht"), K::number);
    weight.suffix = QStringLiteral("kg");

    std::vector<FieldSection> out;
    out.push_back({tr("repx.master", "Stammdaten"),
                   {
                       f("name", tr("field.name", "Name"), K::text),
                       select("gender", tr("field.gender", "Geschlecht"), {"", "Rüde", "Hündin"}, genderLabels()),
                       select("breed", tr("field.breed", "Rasse"), breedValues(), std::nullopt),
                       withHint(f("breedName", tr("dogf.breedname", "Rassebezeichnung"), K::text),
                                tr("dogf.h_breed", "z. B. Eurohound")),
                       f("coat", tr("field.coat", "Fellfarbe"), K::text),
                       f("birth", tr("field.birth", "Geburtsdatum"), K::date),
                       f("leader", tr("field.leader", "Leithund"), K::toggle),
                       withHint(f("chip", tr("field.chip", "Chipnummer"), K::text), tr("dogf.h_chip", "15-stellig")),
                       weight,
                   }});
    out.push_back({tr("dogf.sec_equip", "Ausrüstung und Futter"),
                   {
                       f("harness", tr("dogf.harness", "Geschirr"), K::text),
                       f("booties", tr("field.booties", "Bootie-Größe"), K::text),
                       withHint(f("feedType", tr("dogf.feedtype", "Futtersorte"), K::text),
                                tr("dogf.h_feedtype", "z. B. Trockenfutter Leistung")),
                       withHint(f("feedExtras", tr("field.feedextras", "Zusätze"), K::text),
                                tr("dogf.h_extras", "z. B. Fischöl, Elektrolyte")),
                       withHint(f("feed", tr("dogf.feed", "Futtermenge"), K::text),
                                tr("dogf.h_feed", "z. B. 600 g Trockenfutter")),
                   }});
    out.push_back({tr("field.status", "Status"),
                   {
                       select("status", tr("field.status", "Status"), statusValues(), dogStatusLabels()),
                       f("death", tr("field.death", "Sterbedatum"), K::date),
                       f("deathCause", tr("mem.cause", "Todesursache"), K::text),
                       f("memorial", tr("dogf.memorial", "Gedenktext"), K::multiline),
                       f("leftDate", tr("dog.left_date", "Abgabedatum"), K::date),
                       f("leftTo", tr("dogf.left_to", "Abgegeben an"), K::text),
                   }});
    out.push_back({tr("dogf.sec_health", "Gesundheit (Stammdaten)"),
                   {
                       withHint(f("allergies", tr("field.allergies", "Allergien"), K::text),
                                tr("dogf.h_allergies", "z. B. Huhn, Weizen")),
                       withHint(f("healthNotes", tr("field.health", "Gesundheitsnotizen"), K::multiline),
                                tr("dogf.h_health", "Verletzungen, Besonderheiten…")),
                       select("breedStatus", tr("br.bstatus", "Zuchtstatus"), {"", "candidate", "release", "active", "out"},
                              breedStatusLabels()),
                   }});
    return out;
}

// Fields without a rule here are visible in every case, including the death date, which itself
// controls two others.
bool fieldVisible(const std::string& key, const Doc& dog) {
    if (key == "breedName") return str(dog, "breed") == "Sonstige";
    if (key == "deathCause" || key == "memorial") {
        // Either sign of death is enough: a dog still marked "Aktiv" with a death date filled in
        // shows both fields, and so does "Verstorben" without a date. The pointer is tested first
        // because the key may be absent.
        const Doc* death = field(dog, "death");
        return str(dog, "status") == "Verstorben" || (death && !asText(*death).empty());
    }
    if (key == "leftDate" || key == "leftTo") return str(dog, "status") == "Abgegeben";
    return true;
}

QString formatDate(const std::string& text) { return showDay(text); }

// Gives an empty string when the birth date is missing, unreadable or later than today.
QString ageText(const std::optional<std::string>& birth, const QDate& today) {
    if (!birth || birth->empty()) return {};
    const QDate b = dayFromIso(*birth);
    if (!b.isValid()) return {};
    int months = (today.year() - b.year()) * 12 + (today.month() - b.month());
    // A month counts only once its day is reached. Born 2020-05-20 and seen on 2025-12-10, the
    // difference is 5 * 12 + 7 = 67, reduced to 66, which is 5 years and 6 months.
    if (today.day() < b.day()) --months;
    // Also catches a birth later in the current month, where the difference of 0 has just dropped
    // to -1.
    if (months < 0) return {};
    const int y = months / 12, m = months % 12;
    if (y == 0) return trCount("age.m", m, "{m} Mon.", {{"m", m}});
    if (m == 0) return trCount("age.y", y, "{y} J.", {{"y", y}});
    // The years' count decides the form ("5 ans 7 mois"); the months stand abbreviated.
    return trCount("age.ym", y, "{y} J. {m} Mon.", {{"y", y}, {"m", m}});
}

namespace {

// Parses just the first ten characters, so a timestamp such as "2024-03-01T12:00" yields its day.
// Missing, null or shorter values give an invalid date, which callers must test for.
QDate leadingIsoDay(const Doc& dog, std::string_view key) {
    const Doc* v = field(dog, key);
    const std::string t = v && !v->is_null() ? asText(*v) : std::string();
    if (t.size() < 10) return {};
    return QDate::fromString(QString::fromStdString(t.substr(0, 10)), Qt::ISODate);
}

}  // namespace

// Completed years at death, or at now for a dog without a readable death date. nullopt means the
// birth date is unusable, which keeps it distinct from an age of 0.
std::optional<int> ageYears(const Doc& dog, const QDateTime& now) {
    const QDate birth = leadingIsoDay(dog, "birth");
    if (!birth.isValid()) return std::nullopt;
    QDate end = leadingIsoDay(dog, "death");
    if (!end.isValid()) end = now.date();
    int years = end.year() - birth.year();
    // Takes off the year whose birthday has not come yet: from 2015-06-10 to 2024-06-09 the
    // difference of 9 becomes 8.
    if (end.month() < birth.month() || (end.month() == birth.month() && end.day() < birth.day())) --years;
    return years;
}

bool isSeniorAge(const Doc& dog, const QDateTime& now) {
    const QDate b = dayFromIso(str(dog, "birth"));
    if (!b.isValid()) return false;
    // Build day 1 of the month and add the days, so an impossible day rolls over.
    const QDate senior = QDate(b.year() + 10, b.month(), 1).addDays(b.day() - 1);
    // The tenth birthday itself already counts. A birth on 2016-02-29 gives 2026-02-01 plus 28
    // days, so the dog is senior from 2026-03-01.
    return senior <= now.date();
}

// The pointer and object tests come first, so value() is called only on an object.
bool isLeaderDog(const Doc* dog) { return dog && dog->is_object() && dog->value("leader", Doc()) == true; }

// The free-text name replaces the breed only for "Sonstige" and only if something remains after
// trimming. A name left over from an earlier choice is therefore ignored once a listed breed is
// selected, in line with fieldVisible hiding that field.
QString breedLabel(const Doc& dog) {
    const Doc* b = field(dog, "breed");
    const QString breed = b ? QString::fromStdString(asText(*b)) : QString();
    const QString name = QString::fromStdString(str(dog, "breedName")).trimmed();
    return breed == "Sonstige" && !name.isEmpty() ? name : breed;
}

}  // namespace zelvori::dogs
