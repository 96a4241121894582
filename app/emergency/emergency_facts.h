#pragma once
// What the emergency page lists: a dog's running medications, open injuries
// and observations and last vaccination on one day, the contacts to call,
// the alarm text with a position, and links into the web map service.

#include "core/doc.h"
#include "health/health.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::emergency {

struct EmergencyFacts {
    std::vector<Doc> meds;        // the dog's `care` medications active on the day
    std::vector<Doc> issues;      // {"kind", "note", "date"}: open injuries, then unresolved observations
    std::string lastVaccination;  // latest vaccination day on or before the day; "" when none
};

// The facts of `dogId` on `day` (ISO). An injury closed by a "resolved" or
// "lifted" care event or dated after the day is left out; medications follow
// print::medActive and ignore closing events.
EmergencyFacts emergencyFacts(const DocMap& care, const DocMap& careEvents, std::string_view dogId,
                              const DocMap& observations, std::string_view day);
// The same from the dog's own care entries and observations, in any order.
EmergencyFacts emergencyFacts(health::IdDocRefs care, const DocMap& careEvents, health::IdDocRefs observations,
                              std::string_view day);

// The contacts flagged for emergencies or of clinic type, the flagged ones first.
std::vector<Doc> emergencyContacts(const std::vector<Doc>& contacts);

// "🆘 <title>[ – <detail>]\n📍 <link>".
QString emergencyText(const QString& title, const QString& detail, const QString& link);

// "67.85000, 20.20000": five decimals each, whatever the locale.
QString coords(double lat, double lon);

// https://<host>/maps?q=<lat>,<lon> with five decimals; none when the host is
// not a plain host name (with an optional port).
std::optional<QString> pointUrl(double lat, double lon, const std::string& host);
// https://<host>/maps/dir/?api=1&destination=<destination as given, encoded>.
std::optional<QString> routeUrl(const QString& destination, const std::string& host);

// A member who can take decisions, from the member directory.
struct CrewMember {
    std::string uid;
    std::string name;     // the directory's name, may be empty
    QString role;         // the role's label
    std::string contact;  // the member's contact text
};

// The directory entries (id, fields) of admins, kennel managers and vets that
// carry a contact, in the given order.
std::vector<CrewMember> crewFromDirectory(const std::vector<std::pair<std::string, Doc>>& entries);

// The alarm message: "🆘 <title>[: <dog>]" without a map link, else
// emergencyText; then "\n📝 <note>" when the trimmed note is not empty.
QString alarmText(const QString& title, const QString& dogName, const std::optional<QString>& link, const QString& note);

// The local ISO day of an ISO-8601 instant; "" when the value is none.
std::string _day(const Doc& value);

}  // namespace zelvori::emergency
