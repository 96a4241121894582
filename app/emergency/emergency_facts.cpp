#include "emergency/emergency_facts.h"

#include "core/numbers.h"
#include "core/roles.h"
#include "print/prepared_tables.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <set>

namespace zelvori::emergency {

namespace {

std::string factText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

QString encodedQueryValue(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// A host name or address with an optional port, nothing that could turn the link elsewhere.
bool plainMapHost(const QString& host) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?(?::[0-9]{1,5})?$"));
    return pattern.match(host).hasMatch();
}

}  // namespace

EmergencyFacts emergencyFacts(const DocMap& care, const DocMap& careEvents, std::string_view dogId,
                              const DocMap& observations, std::string_view day) {
    std::set<std::string> closed;
    for (const auto& [id, ev] : careEvents) {
        const std::string kind = factText(ev, "kind");
        if (kind == "resolved" || kind == "lifted") closed.insert(factText(ev, "careId"));
    }

    EmergencyFacts out;
    for (const auto& [id, entry] : care) {
        if (factText(entry, "dogId") != dogId) continue;
        const std::string type = factText(entry, "type");
        const std::string date = factText(entry, "date");
        if (print::medActive(entry, day)) out.meds.push_back(entry);
        if (type == "Verletzung" && !closed.count(id) && date <= day)
            out.issues.push_back(Doc{{"kind", "Verletzung"}, {"note", factText(entry, "note")}, {"date", date}});
        if (type == "Impfung" && !date.empty() && date <= day && date > out.lastVaccination) out.lastVaccination = date;
    }
    for (const auto& [id, obs] : observations) {
        if (factText(obs, "dogId") != dogId || boolean(obs, "resolved")) continue;
        out.issues.push_back(Doc{{"kind", "Beobachtung"}, {"note", factText(obs, "text")}, {"date", _day(obs.value("at", Doc()))}});
    }
    return out;
}

std::vector<Doc> emergencyContacts(const std::vector<Doc>& contacts) {
    std::vector<Doc> out;
    for (const auto& c : contacts) {
        const std::string type = factText(c, "type");
        if (boolean(c, "emergency") || type == "clinic" || type == "Tierklinik") out.push_back(c);
    }
    std::stable_sort(out.begin(), out.end(), [](const Doc& a, const Doc& b) { return boolean(a, "emergency") && !boolean(b, "emergency"); });
    return out;
}

QString emergencyText(const QString& title, const QString& detail, const QString& link) {
    QString out = QStringLiteral("🆘 ") + title;
    if (!detail.isEmpty()) out += QStringLiteral(" – ") + detail;
    return out + QStringLiteral("\n📍 ") + link;
}

QString coords(double lat, double lon) {
    return qs(writeNumber(lat, 5)) + QStringLiteral(", ") + qs(writeNumber(lon, 5));
}

std::optional<QString> pointUrl(double lat, double lon, const std::string& host) {
    const QString h = qs(host).trimmed();
    if (!plainMapHost(h)) return std::nullopt;
    const QString q = qs(writeNumber(lat, 5)) + QLatin1Char(',') + qs(writeNumber(lon, 5));
    return QStringLiteral("https://") + h + QStringLiteral("/maps?q=") + encodedQueryValue(q);
}

std::optional<QString> routeUrl(const QString& destination, const std::string& host) {
    const QString h = qs(host).trimmed();
    if (!plainMapHost(h)) return std::nullopt;
    return QStringLiteral("https://") + h + QStringLiteral("/maps/dir/?api=1&destination=") + encodedQueryValue(destination);
}

std::vector<CrewMember> crewFromDirectory(const std::vector<std::pair<std::string, Doc>>& entries) {
    std::vector<CrewMember> out;
    for (const auto& [uid, fields] : entries) {
        const std::string role = factText(fields, "role");
        const std::string contact = factText(fields, "contact");
        if ((role != "admin" && role != "kennelmanager" && role != "vet") || contact.empty()) continue;
        const auto parsed = roleParse(role);
        out.push_back({uid, factText(fields, "name"), parsed ? roleLabel(*parsed) : QString(), contact});
    }
    return out;
}

QString alarmText(const QString& title, const QString& dogName, const std::optional<QString>& link, const QString& note) {
    QString text;
    if (link) {
        text = emergencyText(title, dogName, *link);
    } else {
        text = QStringLiteral("🆘 ") + title;
        if (!dogName.isEmpty()) text += QStringLiteral(": ") + dogName;
    }
    const QString trimmedNote = note.trimmed();
    if (!trimmedNote.isEmpty()) text += QStringLiteral("\n📝 ") + trimmedNote;
    return text;
}

std::string _day(const Doc& value) {
    const QString text = qs(asText(value));
    if (text.isEmpty()) return {};
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return {};
    return t.toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

}  // namespace zelvori::emergency
