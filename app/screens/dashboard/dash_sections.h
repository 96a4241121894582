#pragma once
// The sections of the dashboard's two columns: the work of the shown day on
// the left, the state of the kennel on the right. Each function gives the
// section cards of its column for one build of the page, in order; a section
// that is not shown for the role (or has nothing to show where that hides it)
// is left out.

#include "dashboard/dashboard.h"
#include "screens/dashboard/dash_widgets.h"
#include "training/tour_members.h"

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace zelvori {
class DogRepository;
class Session;
}  // namespace zelvori

namespace zelvori::screens {

class DashDocs;
class KeptRows;

// What the sections are built from: the repository, the page snapshot of
// this build and the page that rows open their screens over.
struct DashContext {
    DogRepository& repo;
    Session* session = nullptr;  // null where no session owns the repository (tests)
    const dashboard::DashSnapshot& snap;
    QWidget* page = nullptr;
    // The kennel's member directory (uid -> name), once it has been read; may be null.
    const DirectoryNames* directory = nullptr;
    // The few documents the day plan, handover and tasks read, kept by the page; null: read the collections.
    const DashDocs* docs = nullptr;
    // The section's rows and its other parts (header, rows below) as the last
    // update left them: a row that shows the same again keeps its widget. Null: all made anew.
    KeptRows* rows = nullptr;
    KeptRows* foot = nullptr;
};

// The ids of the two columns' sections for `role`, in order: day plan,
// preparation, handover, tasks, next seven days on the left; dogs needing
// action, females in heat, equipment, critical stock, messages on the right.
std::vector<std::string> workSectionIds(Role role);
std::vector<std::string> kennelSectionIds(Role role);
// One section by id; none where it is not shown (for the role, or with nothing to show where that hides it).
std::optional<SectionSpec> dashSection(const DashContext& ctx, const std::string& id);

// What a section is built from, so a change elsewhere leaves it as it is.
struct SectionReads {
    std::vector<std::string> collections;  // "dogs" or collection names
    bool lights = false;                   // the dogs' traffic lights
    bool names = false;                    // member names (the directory)
};
SectionReads sectionReads(const std::string& id);

// The day close's line: offline with the changes waiting, waiting changes, or all in sync.
QString dashSyncLine(const DogRepository& repo);

// Day plan, preparation, handover, tasks, next seven days.
std::vector<SectionSpec> workSections(const DashContext& ctx);
// Dogs needing action, females in heat, equipment, critical stock, messages.
std::vector<SectionSpec> kennelSections(const DashContext& ctx);

}  // namespace zelvori::screens
