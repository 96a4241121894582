/*
 * Filters the kennel's records down to what counts in an emergency and builds the texts and links
 * that go with them. One emergencyFacts overload picks out a single dog's entries and hands them
 * to the other, which does the selecting and does not look at dog ids itself. Both link builders
 * check the host first and give no link when it does not fit. Days are compared as ISO text, where
 * alphabetical order is also date order, so the day passed in must have that form too.
 */
#include "emergency/emergency_facts.h"

#include "calendar/calendar.h"
#include "core/numbers.h"
#include "core/roles.h"
#include "print/prepared_tables.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <set>

namespace zelvori::emergency {

namespace {

QString encodedQueryValue(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// A host name or address with an optional port, nothing that could turn the link elsewhere.
bool plainMapHost(const QString& host) {
    // The name must begin and end with a letter or digit, so "a" fits while "-a" and "a." do not.
    // Callers trim the host before asking.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?(?::[0-9]{1,5})?$"));
    return pattern.match(host).hasMatch();
}

}  // namespace

EmergencyFacts emergencyFacts(const DocMap& care, const DocMap& careEvents, std::string_view dogId,
                              const DocMap& observations, std::string_view day) {
    // The refs point into the caller's maps instead of copying documents, so both maps must stay
    // unchanged until the inner call returns.
    auto dogsOwn = [dogId](const DocMap& docs) {
        health::IdDocRefs out;
        for (const auto& [id, doc] : docs)
            if (textOf(doc, "dogId") == dogId) out.emplace_back(id, &doc);
        return out;
    };
    return emergencyFacts(dogsOwn(care), careEvents, dogsOwn(observations), day);
}

EmergencyFacts emergencyFacts(health::IdDocRefs care, const DocMap& careEvents, health::IdDocRefs observations,
                              std::string_view day) {
    // A closing event counts whichever dog it names, or none.
    std::set<std::string> closed;
    for (const auto& [id, ev] : careEvents) {
        const std::string kind = textOf(ev, "kind");
        if (kind == "resolved" || kind == "lifted") closed.insert(textOf(ev, "careId"));
    }
    // Listed in id order, however the caller's refs came.
    auto byId = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::sort(care.begin(), care.end(), byId);
    std::sort(observations.begin(), observations.end(), byId);

    EmergencyFacts out;
    for (const auto& [id, entry] : care) {
        const std::string type = textOf(*entry, "type");
        const std::string date = textOf(*entry, "date");
        if (print::medActive(*entry, day)) out.meds.push_back(*entry);
        // An injury without a date is listed as well, because an empty text sorts before every
        // day.
        if (type == "Verletzung" && !closed.count(id) && date <= day)
            out.issues.push_back(Doc{{"kind", "Verletzung"}, {"note", textOf(*entry, "note")}, {"date", date}});
        // Entries come in id order, not date order, so the latest day is kept as a running
        // maximum. On 2025-04-01, vaccinations of 2024-05-01 and 2025-04-10 leave 2024-05-01.
        if (type == "Impfung" && !date.empty() && date <= day && date > out.lastVaccination) out.lastVaccination = date;
    }
    for (const auto& [id, obs] : observations) {
        if (boolean(*obs, "resolved")) continue;
        out.issues.push_back(Doc{{"kind", "Beobachtung"}, {"note", textOf(*obs, "text")}, {"date", _day(obs->value("at", Doc()))}});
    }
    return out;
}

std::vector<Doc> emergencyContacts(const std::vector<Doc>& contacts) {
    std::vector<Doc> out;
    for (const auto& c : contacts) {
        const std::string type = textOf(c, "type");
        if (boolean(c, "emergency") || type == "clinic" || type == "Tierklinik") out.push_back(c);
    }
    // Stable, so contacts keep the given order within the flagged and the unflagged group.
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
    // Unlike in coords, no space follows the comma, and the comma itself is encoded: 67.85 and
    // 20.2 become q=67.85000%2C20.20000.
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
        const auto role = roleParse(textOf(fields, "role"));
        const std::string contact = textOf(fields, "contact");
        // An unknown role, a role that takes no decisions and an empty contact each drop the
        // entry; an empty name does not.
        if (!role || !(isManager(*role) || *role == Role::vet) || contact.empty()) continue;
        out.push_back({uid, textOf(fields, "name"), roleLabel(*role), contact});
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

// A missing value and one that is no instant, such as "gestern" or the number 42, both end as "".
std::string _day(const Doc& value) { return calendar::_localDay(asText(value)); }

}  // namespace zelvori::emergency
