#pragma once
// What the tracking tab offers and writes: the plans and dog teams to record
// for, the training a run without plan creates, and the live position
// document other members see while the run goes on.

#include "core/doc.h"
#include "core/roles.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori::tracking {
class TrackRecorder;
}

namespace zelvori::training {

struct TrackChoice {
    std::string id;
    QString label;
    bool operator==(const TrackChoice&) const = default;
};

// Open plans the member may change, dated today or earlier, by date:
// "<date>[ <time>] · <teamName, else kind>" and " ▶" for one underway.
std::vector<TrackChoice> trackPlanChoices(const DocMap& trainings, std::string_view uid, bool manager, std::string_view today);

// Saved teams (by name) none of whose own dogs is out on a plan between
// `nowTime` ("HH:MM") and 23:59 today; guest dogs do not count.
std::vector<TrackChoice> trackTeamChoices(const DocMap& teams, const DocMap& trainings, const DocMap& guests,
                                          std::string_view today, std::string_view nowTime);

// The `trainings` document of a run started without plan; `at` serves the
// day, the time and `startedAt`. `team` is (id, saved team) when one was chosen.
Doc spontaneousTraining(const QDateTime& at, const std::string& uid, const std::string& memberName,
                        const std::optional<std::pair<std::string, Doc>>& team, const std::string& vehicleId,
                        const DocMap& guests);

// Roles whose position others see: managers and the field roles.
bool mayPublishLive(const std::optional<Role>& role);

// kennels/<kennelId>/live/<uid>: the whole document of one publication. The
// recorder and the plan may be absent.
Doc liveDoc(const std::string& uid, const std::string& name, double lat, double lon, const tracking::TrackRecorder* recorder,
            long long atMs, const std::string& planId, const Doc* plan);

// The entries of a document's list as texts.
std::vector<std::string> textsOf(const Doc& doc, std::string_view key);

}  // namespace zelvori::training
