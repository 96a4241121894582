// The staff calendar follows the repository's change notices: a change of a
// collection it does not show costs it nothing, a change it shows updates the
// page in place (the grid, the controls and what is typed stay), and after
// any series of writes the calendar updated in place shows what one opened
// afresh shows.

#include "screens/staff/staff_calendar_screen.h"
#include "screens/staff/staff_grid.h"
#include "screens/staff/staff_screens_fixture.h"

#include "core/firebase_rest.h"
#include "emulator_fixture.h"
#include "testing/kennel_writes.h"
#include "testing/page_dump.h"
#include "testing/page_steps.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace zelvori;
using namespace zelvori::screens;
using emulator::Json;

namespace {

struct StaffCalendarUpdate : zelvori::screens::testing::StaffScreens {
    tests::LocalCloud cloud;
    std::unique_ptr<FirebaseRest> rest;
    std::vector<std::string> uids;
    QDateTime clock = QDateTime::currentDateTimeUtc();  // the client's, for its short memory of the member list

    StaffCalendarUpdate() {
        rest = cloud.signedIn("mia@example.org");
        me = rest->uid();
        rest->setClock([this] { return clock; });
    }
    void member(const std::string& uid, Json fields) {
        cloud.emu().seed("kennels/k1/members/" + uid, fields);
        uids.push_back(uid);
    }
    void kennel() {
        member(me, Json{{"role", "kennelmanager"}, {"active", true}, {"name", "Mia"}});
        member("u2", Json{{"role", "guide"}, {"active", true}, {"name", "Ben"}});
        member("u3", Json{{"role", "doghandler"}, {"active", true}, {"name", "Cora"}});
        member("u4", Json{{"role", "vet"}, {"active", true}});
        member("u5", Json{{"role", "guide"}, {"active", true}, {"name", "Dana"}});
        as(Role::kennelmanager);
    }
    std::unique_ptr<StaffCalendarScreen> open(const std::string& view) {
        auto s = std::make_unique<StaffCalendarScreen>(*rest, [this] { return repo.get(); });
        s->resize(1120, 940);
        s->show();
        EXPECT_TRUE(tests::waitUntil([&] { return s->loadsDone() >= 1 && !s->loading(); }));
        s->setView(view);
        settle();
        return s;
    }
    static void settle() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // What the grid paints: the days, and each row's name, role, cells and runs.
    static std::string gridDump(StaffCalendarScreen& s) {
        StaffGrid* g = s.grid();
        if (!g) return "no grid";
        std::string out = g->view() + " " + std::to_string(g->width()) + "x" + std::to_string(g->height()) + "\n";
        for (const auto& d : g->days()) out += d + " ";
        for (int r = 0; r < static_cast<int>(g->rows().size()); ++r) {
            const auto& row = g->rows()[r];
            out += "\n" + row.uid + " " + row.name.toStdString() + " " + row.role.toStdString() + ":";
            for (int i = 0; i < static_cast<int>(row.runs.size()); ++i)
                out += " [" + std::to_string(row.runs[i].first) + "+" + std::to_string(row.runs[i].span) + " " +
                       std::to_string(static_cast<int>(row.cells[row.runs[i].first].kind)) +
                       (row.cells[row.runs[i].first].conflict ? "!" : "") + " " + g->tooltipOf(r, i).toStdString() + "]";
        }
        return out;
    }
};

TEST_F(StaffCalendarUpdate, OnlyItsCollectionsAndTheMemberListReachTheCalendar) {
    kennel();
    auto s = open("week");
    const int updates = s->updates();
    StaffGrid* grid = s->grid();
    ASSERT_TRUE(grid);
    auto* legend = s->body()->findChild<QWidget*>(QStringLiteral("calLegend"));
    ASSERT_TRUE(legend);
    s->searchField()->setFocus();
    s->searchField()->setText(QStringLiteral("a"));
    const int typed = s->updates();

    repo->add("notes", Doc{{"text", "Zaun"}});
    repo->add("equipment", Doc{{"name", "Futter"}, {"kind", "stock"}, {"qty", 1}});
    repo->add("care", Doc{{"dogId", "d1"}, {"type", "Impfung"}, {"date", "2025-03-07"}});
    repo->add("races", Doc{{"name", "Winterlauf"}});
    repo->flushChanges();
    EXPECT_EQ(s->updates(), typed);

    // An absence: the same grid takes it, the typed search and its focus stay.
    repo->add("absences", Doc{{"uid", "u3"}, {"kind", "sick"}, {"from", "2025-03-05"}, {"to", "2025-03-06"}});
    repo->flushChanges();
    EXPECT_EQ(s->updates(), typed + 1);
    EXPECT_EQ(s->grid(), grid);
    EXPECT_EQ(s->counts().sick, 1);
    EXPECT_EQ(s->searchField()->text(), QStringLiteral("a"));
    EXPECT_TRUE(s->searchField()->hasFocus());
    EXPECT_EQ(s->body()->findChild<QWidget*>(QStringLiteral("calLegend")), legend);
    EXPECT_GT(typed, updates);

    // A new member in the directory: the next load adds its row to the same grid.
    s->searchField()->clear();
    member("u6", Json{{"role", "guide"}, {"active", true}, {"name", "Emil"}});
    const int loads = s->loadsDone();
    clock = clock.addSecs(60);  // past the client's short memory of the list
    [[maybe_unused]] auto t = s->_load();
    ASSERT_TRUE(tests::waitUntil([&] { return s->loadsDone() > loads; }));
    EXPECT_EQ(s->grid(), grid);
    EXPECT_EQ(s->grid()->rows().size(), 6u);
    EXPECT_EQ(s->body()->findChild<QWidget*>(QStringLiteral("calLegend")), legend);
}

TEST_F(StaffCalendarUpdate, UpdatedInPlaceShowsWhatAFreshCalendarShows) {
    kennel();
    const QDate today(2025, 3, 7);
    for (const char* view : {"month", "week"}) {
        SCOPED_TRACE(view);
        auto s = open(view);
        auto write = [&](DogRepository& r, std::mt19937& rng, const QDate& day) {
            tests::randomStaffWrite(r, rng, day, uids);
            if (rng() % 5 == 0) tests::randomKennelWrite(r, rng, day);
        };
        tests::PageSteps steps([this]() -> DogRepository& { return *repo; }, QDateTime(today, QTime(14, 30)), 17, write);
        steps.run(30, [&](const std::string& what) {
            settle();
            auto fresh = open(view);
            ASSERT_EQ(gridDump(*s), gridDump(*fresh)) << what;
            ZELV_EXPECT_SAME_PAGE(s.get(), fresh.get(), what);
        });
    }
}

}  // namespace
