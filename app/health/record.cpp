/*
 * Merges the health documents of one dog into a single list of text lines and lays that list out
 * for print. medicalRecordEntries walks the sources one after another, turns what belongs to the
 * dog into RecEntry values, then drops lines without a day and sorts the rest; recordPdfRows takes
 * the finished list and keeps its order. The helpers share one convention: a missing or unreadable
 * value becomes an empty text, which the joins then skip.
 */
#include "health/record.h"

#include "core/ids.h"
#include "core/settings.h"
#include "dogs/dog_fields.h"
#include "health/health.h"
#include "health/med_gives.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <set>

namespace zelvori::health {

namespace {

const QString kDot = QStringLiteral(" · ");

// Tries the form with milliseconds first, then plain ISO, and converts the result to local time.
// Nothing is returned when both fail.
std::optional<QDateTime> localInstant(const std::string& text) {
    if (text.empty()) return std::nullopt;
    QDateTime t = QDateTime::fromString(QString::fromStdString(text), Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(QString::fromStdString(text), Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t.toLocalTime();
}

// The day may differ from the one written in the text: 2025-03-01T23:30:00Z is 2025-03-02 where
// local time is UTC+1.
QString localDay(const std::string& instant) {
    auto t = localInstant(instant);
    return t ? QString::fromStdString(isoDay(*t)) : QString();
}

std::string sText(const Doc& doc, std::string_view key) { return _s(doc, key).toStdString(); }

// Empty parts go before joining, so no separator is doubled or left at an end: "5 mg", "" and "x"
// give "5 mg · x".
QString joined(std::initializer_list<QString> parts) {
    QStringList kept;
    for (const auto& p : parts)
        if (!p.isEmpty()) kept << p;
    return kept.join(kDot);
}

QString careIcon(const std::string& type) {
    static const std::pair<std::string_view, const char*> icons[] = {
        {"Tierarzt", "🏥"}, {"Verletzung", "🩹"}, {"Fütterung", "🍽"}, {"Impfung", "💉"}, {"Wurmkur", "🪱"},
        {"Krallen", "✂️"}, {"Medikament", "💊"}, {"Läufigkeit", "🌸"}, {"Sonstiges", "📝"},
    };
    for (const auto& [t, icon] : icons)
        if (t == type) return QString::fromUtf8(icon);
    return QStringLiteral("📝");
}

// Anything other than empty, normal or dringend counts as important, so "hoch" reads 🟠 Wichtig.
QString urgencyMark(const std::string& urgency) {
    if (urgency.empty() || urgency == "normal") return {};
    if (urgency == "dringend") return QStringLiteral("🔴 ") + tr("wh.u.dringend", "Dringend");
    return QStringLiteral("🟠 ") + tr("wh.u.wichtig", "Wichtig");
}

// The second check keeps an empty id from matching documents whose dogId is empty.
bool isDogOf(const Doc& doc, const std::string& dogId) { return str(doc, "dogId") == dogId && !dogId.empty(); }

QString statusOf(const Doc& side) {
    if (!side.is_object()) return {};
    return dogs::dogStatusLabel(sText(side, "status"));
}

}  // namespace

QString RecEntry::info() const {
    return joined({nachtrag.isEmpty() ? QString() : QStringLiteral("📝 ") + nachtrag, status,
                   vet.isEmpty() ? QString() : tr("rec.vet", "Tierarzt") + QStringLiteral(": ") + vet,
                   by.isEmpty() ? QString() : tr("rec.by", "von") + ' ' + by});
}

// The category counts just for type Medikament and decides the label there, except that Sonstige
// gives way to a stored medName. For other types, or without a category, medName is the source: a
// Tierarzt entry with category Cortison and no name gets an empty label.
QString medLabelOf(const Doc& care) {
    const std::string category = sText(care, "medCategory");
    if (sText(care, "type") != "Medikament" || category.empty()) return medCatLabel(sText(care, "medName"));
    if (category == "Sonstige") {
        const std::string name = sText(care, "medName");
        return medCatLabel(name.empty() ? "Sonstige" : name);
    }
    return medCatLabel(category);
}

QString _time(const std::string& instant) {
    auto t = localInstant(instant);
    return t ? t->toString(QStringLiteral("HH:mm")) : QString();
}

QString _s(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    if (!v || v->is_null()) return {};
    return QString::fromStdString(asText(*v));
}

// Goes through the keys in order and takes the first text that can pass for a name: under 40
// characters and not one unbroken run of 20 or more letters and digits, the shape of a user id. A
// 22-character id in byName is skipped and the next key is asked; a longer name with a space or
// hyphen stays.
QString _by(const Doc& doc) {
    static const QRegularExpression uidShape(QStringLiteral("^[A-Za-z0-9]{20,}$"));
    for (const char* key : {"byName", "givenByName", "by"}) {
        const QString v = _s(doc, key);
        if (!v.isEmpty() && v.size() < 40 && !uidShape.match(v).hasMatch()) return v;
    }
    return {};
}

std::vector<RecEntry> medicalRecordEntries(const std::string& dogId, const Doc& dog, const RecordSources& src) {
    std::vector<RecEntry> out;
    const QString lateWord = tr("rec.nachtrag", "Nachtrag");

    // Collected before the care loop, because an entry may be closed by an event in another
    // collection as well as by its own resolved flag.
    std::set<std::string> closed;
    for (const auto& [id, ev] : src.careEvents) {
        const std::string kind = sText(ev, "kind");
        if (kind == "resolved" || kind == "lifted") closed.insert(sText(ev, "careId"));
    }

    // 1. Care entries
    for (const auto& [id, c] : src.care) {
        if (!isDogOf(c, dogId)) continue;
        const std::string type = sText(c, "type");
        if (type == "Fütterung" || type == "Krallen") continue;
        QString day = _s(c, "date");
        if (day.isEmpty()) day = localDay(sText(c, "at"));
        QString label = careTypeLabel(type);
        if (const QString med = medLabelOf(c); !med.isEmpty()) label += kDot + med;
        const QString late = boolean(c, "nachtrag") ? lateWord : QString();

        // A medication becomes one line, or two when endDate is set: the start on its own day, and
        // an end line on endDate that carries no time or author. This branch leaves the loop by
        // continue, so the closed set and the urgency do not touch medications.
        if (type == "Medikament") {
            const QString end = _s(c, "endDate");
            RecEntry start;
            start.date = day;
            start.time = _s(c, "time");
            start.icon = QStringLiteral("💊");
            start.title = label + QStringLiteral(" – ") + tr("rec.med_begin", "Beginn");
            start.detail = joined({_s(c, "dose"), _s(c, "note")});
            // No end date means it still runs; otherwise the status word goes on the end line.
            if (end.isEmpty()) start.status = tr("med.active", "läuft");
            start.by = _by(c);
            start.nachtrag = late;
            out.push_back(std::move(start));
            if (!end.isEmpty()) {
                RecEntry stop;
                stop.date = end;
                stop.icon = QStringLiteral("💊");
                stop.title = label + QStringLiteral(" – ") + tr("rec.med_end", "Ende");
                stop.detail = _s(c, "dose");
                stop.status = tr("med.ended", "beendet");
                out.push_back(std::move(stop));
            }
            continue;
        }
        RecEntry e;
        e.date = day;
        e.time = _s(c, "time");
        e.icon = careIcon(type);
        e.title = label;
        e.detail = joined({_s(c, "dose"), _s(c, "note"), urgencyMark(sText(c, "urgency"))});
        // In this loop injuries and observations alone are marked open; an open vet visit or
        // vaccination stays without a status.
        if (boolean(c, "resolved") || closed.count(id)) e.status = tr("rec.done", "abgeschlossen");
        else if (type == "Verletzung" || type == "Beobachtung") e.status = tr("rec.open", "offen");
        e.by = _by(c);
        e.nachtrag = late;
        out.push_back(std::move(e));
    }

    // 2. Observations
    for (const auto& [id, o] : src.observations) {
        if (!isDogOf(o, dogId)) continue;
        RecEntry e;
        e.date = localDay(sText(o, "at"));
        e.time = _time(sText(o, "at"));
        e.icon = sText(o, "severity") == "problem" ? QStringLiteral("🔴") : QStringLiteral("👁");
        e.title = careTypeLabel("Beobachtung");
        e.detail = _s(o, "text");
        e.status = boolean(o, "resolved") ? tr("rec.done", "abgeschlossen") : tr("rec.open", "offen");
        e.by = _by(o);
        out.push_back(std::move(e));
    }

    // 3. Corrections of gives, on the day of the voided give
    for (const auto& [id, m] : src.medLog) {
        if (!isDogOf(m, dogId) || !isMedCorrection(m)) continue;
        RecEntry e;
        // Day and time come from different moments: the day is that of the voided give, the time
        // that of the correction. A give of 2025-03-03 taken back on 2025-03-05 at 18:00 local
        // time is listed at 2025-03-03 18:00.
        e.date = _s(m, "date");
        e.time = _time(sText(m, "at"));
        e.icon = QStringLiteral("↩");
        e.title = tr("med.voided", "Gabe zurückgenommen");
        e.detail = tr("med.reason", "Grund") + QStringLiteral(": ") + _s(m, "reason");
        e.by = _by(m);
        out.push_back(std::move(e));
    }

    // 4. Gives that no correction voids
    for (const Doc& g : effectiveMedLog(src.medLog)) {
        // The dog is checked on the result, so voids are worked out over the whole log first.
        if (!isDogOf(g, dogId)) continue;
        // Points into src.care and stays null when the care entry is gone; the line then lacks
        // medicine and dose but is still listed.
        const Doc* careOf = nullptr;
        if (auto it = src.care.find(sText(g, "careId")); it != src.care.end()) careOf = &it->second;
        RecEntry e;
        e.date = _s(g, "date");
        if (e.date.isEmpty()) e.date = localDay(sText(g, "at"));
        e.time = _s(g, "time");
        if (e.time.isEmpty()) e.time = _time(sText(g, "at"));
        e.icon = QStringLiteral("✅");
        e.title = tr("rec.med_given", "Medikament gegeben");
        if (careOf) {
            if (const QString med = medLabelOf(*careOf); !med.isEmpty()) e.title += kDot + med;
            e.detail = _s(*careOf, "dose");
        }
        e.by = _by(g);
        out.push_back(std::move(e));
    }

    // 5. Weights, always the stored kilograms
    for (const auto& w : list(dog, "weightLog")) {
        RecEntry e;
        e.date = _s(w, "date");
        e.icon = QStringLiteral("⚖️");
        e.title = tr("rec.weight", "Gewicht") + QStringLiteral(": ") + _s(w, "value") + QStringLiteral(" kg");
        e.by = _by(w);
        if (boolean(w, "nachtrag")) e.nachtrag = lateWord;
        out.push_back(std::move(e));
    }

    // 6. Race vet checks and drops
    for (const auto& [id, r] : src.raceEvents) {
        if (!isDogOf(r, dogId)) continue;
        QString race;
        if (auto it = src.races.find(sText(r, "raceId")); it != src.races.end()) race = _s(it->second, "name");
        const std::string kind = sText(r, "kind");
        RecEntry e;
        e.date = _s(r, "date");
        e.time = _s(r, "time");
        // Other kinds, and drops with neither vetCheck nor a vetNote, reach the continue below and
        // leave no line.
        if (kind == "vet") {
            e.icon = QStringLiteral("🏥");
            e.title = tr("rec.vetcheck", "Tierarzt-Check (Rennen)") + kDot + race;
            e.detail = joined({_s(r, "finding"), _s(r, "action")});
            e.vet = _s(r, "vetName");
            e.by = _by(r);
        } else if (kind == "drop" && (boolean(r, "vetCheck") || !_s(r, "vetNote").isEmpty())) {
            e.icon = QStringLiteral("🏁");
            e.title = tr("rec.drop", "Hund abgegeben (Rennen)") + kDot + race;
            e.detail = joined({_s(r, "reasonText"), _s(r, "vetNote")});
        } else {
            continue;
        }
        out.push_back(std::move(e));
    }

    // 7. Status changes of the dog
    for (const auto& [id, a] : src.haudit) {
        if (!isDogOf(a, dogId) || sText(a, "kind") != "dog_status") continue;
        const Doc* oldSide = field(a, "old");
        const Doc* newSide = field(a, "new");
        RecEntry e;
        e.date = _s(a, "date");
        e.time = _s(a, "time");
        e.icon = QStringLiteral("🔄");
        e.title = tr("rec.change", "Statusänderung") + QStringLiteral(": ") + (oldSide ? statusOf(*oldSide) : QString()) +
                  QStringLiteral(" → ") + (newSide ? statusOf(*newSide) : QString());
        e.by = _s(a, "byName");
        out.push_back(std::move(e));
    }

    // 8. Leaving, 9. death
    if (sText(dog, "status") == "Abgegeben" && !_s(dog, "leftDate").isEmpty()) {
        RecEntry e;
        e.date = _s(dog, "leftDate");
        e.icon = QStringLiteral("📤");
        e.title = tr("rec.left", "Abgegeben");
        e.detail = _s(dog, "leftTo");
        out.push_back(std::move(e));
    }
    if (!_s(dog, "death").isEmpty()) {
        RecEntry e;
        e.date = _s(dog, "death");
        e.icon = QStringLiteral("✝");
        e.title = tr("rec.death", "Verstorben");
        e.detail = joined({_s(dog, "deathCause"), _s(dog, "memorial")});
        out.push_back(std::move(e));
    }

    // Lines without a day have no place in the order, so they go before the sort.
    std::erase_if(out, [](const RecEntry& e) { return e.date.isEmpty(); });
    // Text order equals time order because YYYY-MM-DD and HH:MM have fixed widths: "2025-03-01
    // 08:15" comes above the "2025-03-01 00:00" of an untimed line. The sort is stable, so lines
    // with equal keys keep the order of the sections above.
    auto key = [](const RecEntry& e) { return e.date + ' ' + (e.time.isEmpty() ? QStringLiteral("00:00") : e.time); };
    std::stable_sort(out.begin(), out.end(), [&](const RecEntry& a, const RecEntry& b) { return key(a) > key(b); });
    return out;
}

// An absent detail or info stays as an empty cell, so a row has four cells whatever the entry
// holds.
std::vector<QStringList> recordPdfRows(const std::vector<RecEntry>& entries) {
    std::vector<QStringList> rows;
    rows.reserve(entries.size());
    for (const auto& e : entries) {
        QString day = dogs::formatDate(e.date.toStdString());
        if (!e.time.isEmpty()) day += ' ' + e.time;
        rows.push_back({day, e.title, e.detail, e.info()});
    }
    return rows;
}

// A part is added together with its label just when its field has text, so a dog with a name alone
// gives the bare name.
QString recordDogLine(const Doc& dog) {
    QStringList parts;
    if (const QString name = _s(dog, "name"); !name.isEmpty()) parts << name;
    if (const Doc* g = field(dog, "gender"); g && !_s(dog, "gender").isEmpty()) parts << dogs::genderLabel(*g);
    if (const QString birth = _s(dog, "birth"); !birth.isEmpty())
        parts << tr("field.birth", "Geburtsdatum") + ' ' + dogs::formatDate(birth.toStdString());
    if (const QString chip = _s(dog, "chip"); !chip.isEmpty()) parts << tr("field.chip", "Chipnummer") + ' ' + chip;
    if (const QString death = _s(dog, "death"); !death.isEmpty())
        parts << tr("field.death", "Sterbedatum") + ' ' + dogs::formatDate(death.toStdString());
    return parts.join(kDot);
}

}  // namespace zelvori::health
