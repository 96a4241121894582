// The dashboard follows the repository's change notices: a change rebuilds only
// the parts that show the changed collections, late data (the directory)
// only the rows that name members, and after any series of writes the page
// updated in place shows what a page built afresh shows.

#include "screens/dashboard/dashboard_fixture.h"

#include "data/changes.h"
#include "testing/kennel_writes.h"
#include "testing/page_dump.h"

#include <QScrollArea>
#include <QScrollBar>
#include <random>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::screens::testing;

namespace {

struct DashUpdate : DashFixture {
    tests::SmallKennel k;
    // A small lived-in kennel whose records end today.
    void kennel(Role role, unsigned seed = 7) {
        repo.reset();
        k = tests::smallKennel(role, QDate(2025, 3, 7), tests::tempDir(QStringLiteral("dash_update_%1").arg(++stores)), seed);
        store = std::move(k.store);
        repo = std::move(k.repo);
        me = "u1";
    }
    // A page laid out as shown but never painted: the comparison reads widgets, not pixels.
    std::unique_ptr<DashboardScreen> unpainted() {
        auto s = std::make_unique<DashboardScreen>(*repo, [] {}, [] {});
        s->setAttribute(Qt::WA_DontShowOnScreen);
        s->resize(1280, 900);
        s->show();
        return s;
    }
    // The widgets of every part, by the part's object name or section key.
    static std::map<QString, QWidget*> parts(DashboardScreen& s) {
        std::map<QString, QWidget*> out;
        for (auto* sec : s.body()->findChildren<DashSection*>()) out[QString::fromStdString(sec->key())] = sec;
        for (const char* name : {"dashTiles", "dashActions"})
            if (auto* w = s.body()->findChild<QWidget*>(QString::fromLatin1(name))) out[QString::fromLatin1(name)] = w;
        return out;
    }
};

TEST_F(DashUpdate, AChangeRebuildsOnlyThePartsThatShowIt) {
    kennel(Role::admin);
    auto s = make();
    repo->flushChanges();
    const int builds = s->builds();
    const int partBuilds = s->partBuilds();
    auto before = parts(*s);
    ASSERT_TRUE(before.count("dash_tasks") && before.count("dash_events") && before.count("dash_dogs"));

    // Collections the page does not show: nothing is rebuilt.
    repo->add("guests", Doc{{"name", "Balu"}, {"owner", "Tom"}});
    repo->add("races", Doc{{"name", "Winterlauf"}});
    repo->flushChanges();
    EXPECT_EQ(s->builds(), builds);
    EXPECT_EQ(s->partBuilds(), partBuilds);
    EXPECT_EQ(parts(*s), before);

    // A task: the day plan, the handover and the tasks section; the rest stays.
    repo->add("tasks", Doc{{"title", "Futter bestellen"}, {"due", "2025-03-09"}});
    repo->add("tasks", Doc{{"title", "Zaun flicken"}});  // a burst is one update
    repo->flushChanges();
    EXPECT_EQ(s->builds(), builds);
    auto after = parts(*s);
    for (const auto& [name, w] : before) {
        const bool rebuilt = name == "dash_tasks" || name == "dash_dayplan" || name == "dash_handover";
        EXPECT_EQ(after[name] != w, rebuilt) << name.toStdString();
    }
    EXPECT_EQ(s->partBuilds(), partBuilds + 3);
}

TEST_F(DashUpdate, TheDirectoryRebuildsOnlyTheRowsThatNameMembers) {
    kennel(Role::admin);
    auto s = make();
    repo->flushChanges();
    const int builds = s->builds();
    auto before = parts(*s);
    // The kennel's messages come from u2 and u3, whom the member list does not know.
    s->setDirectory({{"u2", "Eva Berg"}, {"u3", "Eva Berg"}});
    EXPECT_EQ(s->builds(), builds);
    auto after = parts(*s);
    for (const auto& [name, w] : before) {
        const bool rebuilt = name == "dash_tasks" || name == "dash_messages";
        EXPECT_EQ(after[name] != w, rebuilt) << name.toStdString();
    }
    QStringList subtitles;
    for (auto* r : s->section("messages")->body()->findChildren<DashRow*>())
        if (r->subtitleLabel()) subtitles << r->subtitleLabel()->text();
    EXPECT_EQ(subtitles.size(), 5);
    EXPECT_EQ(subtitles.count("Von Eva Berg"), subtitles.size());
    // The same names again change nothing.
    s->setDirectory({{"u2", "Eva Berg"}, {"u3", "Eva Berg"}});
    EXPECT_EQ(parts(*s), after);
}

TEST_F(DashUpdate, ScrollAndOpenSectionsSurviveAnUpdate) {
    kennel(Role::admin);
    auto s = make(true, 700, 500);
    DashSection* events = s->section("events");
    ASSERT_TRUE(events);
    const bool wasOpen = events->isOpen();
    tap(events->titleRow());
    s->scroll()->verticalScrollBar()->setValue(250);
    repo->add("events", Doc{{"title", "Tierarzt"}, {"date", "2025-03-10"}});
    repo->flushChanges();
    ASSERT_NE(s->section("events"), events);
    EXPECT_EQ(s->section("events")->isOpen(), !wasOpen);
    EXPECT_EQ(s->scroll()->verticalScrollBar()->value(), 250);
}

TEST_F(DashUpdate, UpdatedInPlaceShowsWhatAFreshPageShows) {
    for (Role role : {Role::admin, Role::doghandler}) {
        SCOPED_TRACE(roleName(role));
        kennel(role, role == Role::admin ? 11 : 12);
        auto s = unpainted();
        auto fresh = unpainted();
        // The reference follows nothing: it is only ever built whole.
        QObject::disconnect(repo.get(), nullptr, fresh.get(), nullptr);
        std::mt19937 rng(role == Role::admin ? 5 : 6);
        const QDate today(2025, 3, 7);
        for (int step = 0; step < 60; ++step) {
            tests::randomKennelWrite(*repo, rng, today);
            if (step % 3 == 0) tests::randomKennelWrite(*repo, rng, today);  // two writes in one turn
            repo->flushChanges();
            // Every part of the reference page built anew from the repository. A section
            // keeps the state it was first shown in (or the user gave it): the reference takes it over.
            fresh->setSectionStates(s->sectionStates());
            fresh->rebuild();
            for (int i = 0; i < 2; ++i) QApplication::processEvents();
            const auto want = tests::pageDump(fresh.get());
            const auto got = tests::pageDump(s.get());
            ASSERT_EQ(got, want) << "after write " << step;
        }
    }
}

}  // namespace
