#include "history/history.h"

#include "calendar/calendar.h"
#include "core/settings.h"
#include "core/units.h"
#include "health/health.h"
#include "health/med_gives.h"

#include <QDateTime>
#include <algorithm>

namespace zelvori::history {

namespace {

std::string histText(const Doc& doc, std::string_view key) {
    const Doc* v = doc.is_object() ? field(doc, key) : nullptr;
    return v ? asText(*v) : std::string();
}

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

QString histRecurrence(const std::string& rec) {
    if (rec == "daily") return QStringLiteral("täglich");
    if (rec == "weekly") return QStringLiteral("wöchentlich");
    if (rec == "biweekly") return QStringLiteral("alle 2 Wochen");
    if (rec == "monthly") return QStringLiteral("monatlich");
    return {};
}

// A chosen dog, and the document's own dog reference.
bool histMatches(const std::optional<std::string>& dog, const std::string& ref) { return !dog || *dog == ref; }

std::optional<std::string> histDog(const std::string& id) {
    if (id.empty()) return std::nullopt;
    return id;
}

}  // namespace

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

std::string _local(const Doc& value, bool time) {
    const std::string text = asText(value);
    if (!time) return calendar::_localDay(text);
    if (text.empty()) return {};
    const QString q = QString::fromStdString(text);
    QDateTime t = QDateTime::fromString(q, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(q, Qt::ISODate);
    if (!t.isValid()) return {};
    return t.toLocalTime().toString(QStringLiteral("HH:mm")).toStdString();
}

std::vector<HistEvent> buildHistory(const HistoryInput& in, const std::optional<std::string>& dog,
                                    const DogNameFn& nameOf) {
    std::vector<HistEvent> out;
    const Doc none;
    auto at = [&](const Doc& d) -> const Doc& {
        const Doc* v = d.is_object() ? field(d, "at") : nullptr;
        return v ? *v : none;
    };

    // 1. care entries
    if (in.care) {
        for (const auto& [careId, c] : *in.care) {
            const std::string dogId = histText(c, "dogId");
            if (!histMatches(dog, dogId)) continue;
            HistEvent e;
            e.date = histText(c, "date");
            if (e.date.empty()) e.date = _local(at(c));
            e.time = histText(c, "time");
            e.type = histText(c, "type");
            e.icon = histCareIcon(e.type);
            e.title = health::careTypeLabel(e.type);
            const std::string medName = histText(c, "medName");
            if (e.type == "Medikament" && !medName.empty())
                e.title += QStringLiteral(" (") + health::medCatLabel(medName) + QStringLiteral(")");
            QStringList parts;
            const std::string dose = histText(c, "dose");
            if (!dose.empty()) parts << QStringLiteral("Dosierung: ") + qs(dose);
            const QString rec = histRecurrence(histText(c, "recurrence"));
            if (!rec.isEmpty()) parts << rec;
            const std::string note = histText(c, "note");
            if (!note.empty()) parts << qs(note);
            e.detail = parts.join(QStringLiteral(" · "));
            e.by = qs(histText(c, "byName"));
            e.dogId = c.is_object() && c.contains("dogId") ? std::optional<std::string>(dogId) : std::nullopt;
            out.push_back(std::move(e));
        }
    }

    // 2. observations
    for (const Doc& o : in.observations) {
        const std::string dogId = histText(o, "dogId");
        if (!histMatches(dog, dogId)) continue;
        HistEvent e;
        e.date = _local(at(o));
        e.time = _local(at(o), true);
        e.type = "observation";
        e.icon = histText(o, "severity") == "problem" ? QStringLiteral("🔴") : QStringLiteral("👁");
        e.title = QStringLiteral("Auffälligkeit");
        if (boolean(o, "resolved")) e.title += QStringLiteral(" (gelöst)");
        e.detail = qs(histText(o, "text"));
        e.by = qs(histText(o, "byName"));
        e.dogId = histHas(o, "dogId") ? std::optional<std::string>(dogId) : std::nullopt;
        out.push_back(std::move(e));
    }

    // 3. corrections of gives
    for (const Doc& m : in.medLog) {
        if (!health::isMedCorrection(m)) continue;
        const std::string dogId = histText(m, "dogId");
        if (!histMatches(dog, dogId)) continue;
        HistEvent e;
        e.date = histText(m, "date");
        e.time = _local(at(m), true);
        e.type = "given";
        e.icon = QString::fromUtf8("\u21A9");
        e.title = zelvori::tr("med.voided", "Gabe zurückgenommen");
        e.detail = zelvori::tr("med.reason", "Grund") + QStringLiteral(": ") + qs(histText(m, "reason"));
        e.by = qs(histText(m, "givenByName"));
        e.dogId = histHas(m, "dogId") ? std::optional<std::string>(dogId) : std::nullopt;
        out.push_back(std::move(e));
    }

    // 4. gives that no correction voids
    for (const Doc& g : health::effectiveMedLog(in.medLog)) {
        const std::string dogId = histText(g, "dogId");
        if (!histMatches(dog, dogId)) continue;
        const Doc* care = nullptr;
        if (in.care) {
            auto it = in.care->find(histText(g, "careId"));
            if (it != in.care->end()) care = &it->second;
        }
        HistEvent e;
        e.date = histText(g, "date");
        if (e.date.empty()) e.date = _local(at(g));
        e.time = _local(at(g), true);
        e.type = "given";
        e.icon = QStringLiteral("✅");
        e.title = QStringLiteral("Medikament gegeben");
        if (care) {
            const std::string medName = histText(*care, "medName");
            if (!medName.empty()) e.title += QStringLiteral(" (") + health::medCatLabel(medName) + QStringLiteral(")");
            const std::string dose = histText(*care, "dose");
            if (!dose.empty()) e.detail = QStringLiteral("Dosierung: ") + qs(dose);
        }
        e.by = qs(histText(g, "givenByName"));
        e.dogId = histHas(g, "dogId") ? std::optional<std::string>(dogId) : std::nullopt;
        out.push_back(std::move(e));
    }

    // 5. trainings
    for (const Doc& t : in.trainings) {
        const Doc& dogIds = list(t, "dogIds");
        if (dog) {
            bool listed = false;
            for (const Doc& d : dogIds)
                if (asText(d) == *dog) {
                    listed = true;
                    break;
                }
            if (!listed) continue;
        }
        const bool done = histText(t, "status") == "durchgeführt";
        HistEvent e;
        e.date = histText(t, "date");
        e.time = histText(t, "time");
        e.type = "run";
        e.icon = done ? QStringLiteral("🏁") : QStringLiteral("📅");
        if (histHas(t, "teamName")) e.title = qs(histText(t, "teamName"));
        else if (histHas(t, "kind")) e.title = qs(histText(t, "kind"));
        else e.title = QStringLiteral("Training");
        if (histHas(t, "distKm")) e.title += QStringLiteral(" · ") + units::unitF("dist", t["distKm"]);
        if (!done) e.title += QStringLiteral(" (geplant)");
        if (!dog) {
            QStringList names;
            for (const Doc& d : dogIds) names << qs(nameOf ? nameOf(asText(d)) : asText(d));
            e.detail = names.join(QStringLiteral(", "));
        }
        QStringList assigned;
        for (const Doc& n : list(t, "assignedNames")) assigned << qs(asText(n));
        e.by = assigned.join(QStringLiteral(", "));
        e.id = histText(t, "_id");
        out.push_back(std::move(e));
    }

    // 6. tasks that concern a dog
    for (const Doc& t : in.tasks) {
        const std::string dogId = histText(t, "dogId");
        if (dogId.empty() || !histMatches(dog, dogId)) continue;
        HistEvent e;
        e.date = histText(t, "due");
        if (e.date.empty()) e.date = _local(at(t));
        e.time = histText(t, "time");
        e.type = "task";
        e.icon = boolean(t, "done") ? QStringLiteral("✅") : QString::fromUtf8("\u2610");
        e.title = qs(histText(t, "title"));
        e.by = qs(histText(t, "assigneeName"));
        e.dogId = dogId;
        e.id = histText(t, "_id");
        out.push_back(std::move(e));
    }

    // 7. messages that concern a dog
    for (const Doc& m : in.messages) {
        const std::string dogId = histText(m, "dogId");
        if (dogId.empty() || !histMatches(dog, dogId)) continue;
        HistEvent e;
        e.date = _local(at(m));
        e.time = _local(at(m), true);
        e.type = "msg";
        e.icon = QStringLiteral("💬");
        const std::string toUid = histText(m, "to");
        QString to = toUid == "all" ? QStringLiteral("Kennelteam") : qs(histText(m, "toName"));
        if (to.isEmpty() && in.directory)
            if (auto it = in.directory->find(toUid); it != in.directory->end()) to = qs(it->second);
        e.title = qs(histText(m, "fromName")) + QStringLiteral(" → ") + to;
        e.detail = qs(histText(m, "text"));
        e.by = qs(histText(m, "fromName"));
        e.dogId = dogId;
        out.push_back(std::move(e));
    }

    // 8. contact logs
    for (const Doc& c : in.contacts) {
        const QString contact = qs(histText(c, "name"));
        for (const Doc& entry : list(c, "log")) {
            if (!entry.is_object()) continue;
            const std::string dogId = histText(entry, "dogId");
            if (dog && dogId != *dog) continue;
            HistEvent e;
            e.date = histText(entry, "date");
            e.type = "contact";
            e.icon = QStringLiteral("📇");
            e.title = contact + QString::fromUtf8(" \u2013 ") + qs(histText(entry, "type"));
            e.detail = qs(histText(entry, "note"));
            e.dogId = histDog(dogId);
            out.push_back(std::move(e));
        }
    }

    // 9. the user's quick notes, which concern no dog
    if (!dog) {
        for (const Doc& n : in.quickNotes) {
            HistEvent e;
            e.date = _local(at(n));
            e.time = _local(at(n), true);
            e.type = "note";
            e.icon = QString::fromUtf8("\u270F\uFE0F");
            e.title = QStringLiteral("Notiz");
            e.detail = qs(histText(n, "text"));
            e.by = qs(histText(n, "byName"));
            out.push_back(std::move(e));
        }
    }

    out.erase(std::remove_if(out.begin(), out.end(), [](const HistEvent& e) { return e.date.empty(); }), out.end());
    auto key = [](const HistEvent& e) { return e.date + ' ' + (e.time.empty() ? std::string("00:00") : e.time); };
    std::vector<std::pair<std::string, std::size_t>> keys;
    keys.reserve(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) keys.emplace_back(key(out[i]), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<HistEvent> sorted;
    sorted.reserve(out.size());
    for (const auto& k : keys) sorted.push_back(std::move(out[k.second]));
    return sorted;
}

}  // namespace zelvori::history
