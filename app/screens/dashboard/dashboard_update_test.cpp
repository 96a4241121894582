// The dashboard follows the repository's change notices: a change rebuilds only
// the parts that show the changed collections, late data (the directory)
// only the rows that name members, and after any series of writes the page
// updated in place shows what a page built afresh shows.

#include "screens/dashboard/dashboard_fixture.h"

#include "core/firebase_rest.h"
#include "data/changes.h"
#include "data/kennel_id.h"
#include "emulator_fixture.h"
#include "testing/kennel_writes.h"
#include "testing/page_dump.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <random>
#include <set>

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
    // Where every shown widget of the page sits, and how big it is, in page order.
    static std::string places(DashboardScreen* s) {
        std::vector<std::string> lines;
        QWidget* page = s->scroll()->widget();
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisibleTo(page)) continue;
            const QRect r(w->mapTo(page, QPoint(0, 0)), w->size());
            lines.push_back(QStringLiteral("%1,%2 %3x%4 %5 %6")
                                .arg(r.y(), 6, 10, QLatin1Char('0'))
                                .arg(r.x(), 6, 10, QLatin1Char('0'))
                                .arg(r.width())
                                .arg(r.height())
                                .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName())
                                .toStdString());
        }
        std::sort(lines.begin(), lines.end());
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return out;
    }
    // How often each section was updated in place, by key.
    static std::map<QString, int> updates(DashboardScreen& s) {
        std::map<QString, int> out;
        for (auto* sec : s.body()->findChildren<DashSection*>()) out[QString::fromStdString(sec->key())] = sec->updates();
        return out;
    }
    // The rows a section shows, top to bottom.
    static std::vector<QWidget*> rowsOf(DashSection* sec) {
        std::vector<QWidget*> out;
        auto* lay = sec->body()->layout();
        for (int i = 0; i < lay->count(); ++i)
            if (QWidget* w = lay->itemAt(i)->widget()) out.push_back(w);
        return out;
    }
    static QStringList titles(DashSection* sec) {
        QStringList out;
        for (auto* r : sec->body()->findChildren<DashRow*>()) out << r->titleLabel()->text();
        return out;
    }
    // Every part is the widget it was; sections updated in place exactly where `rebuilt` says.
    static void expectUpdated(DashboardScreen& s, const std::map<QString, QWidget*>& before,
                              const std::map<QString, int>& updatesBefore, const std::set<QString>& rebuilt) {
        auto after = parts(s);
        auto nowUpdates = updates(s);
        for (const auto& [name, w] : before) {
            const bool changed = rebuilt.count(name) > 0;
            if (updatesBefore.count(name)) {
                EXPECT_EQ(after[name], w) << name.toStdString() << " is updated in place";
                EXPECT_EQ(nowUpdates[name] > updatesBefore.at(name), changed) << name.toStdString();
            } else {
                EXPECT_EQ(after[name] != w, changed) << name.toStdString();
            }
        }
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

    // A task: the day plan, the handover and the tasks section are updated; the rest stays.
    const auto updatesBefore = updates(*s);
    const auto planRows = rowsOf(s->section("dayplan"));
    const auto handoverRows = rowsOf(s->section("handover"));
    const int made = s->rowsMade();
    repo->add("tasks", Doc{{"title", "Futter bestellen"}, {"due", "2025-03-09"}});
    repo->add("tasks", Doc{{"title", "Zaun flicken"}});  // a burst is one update
    repo->flushChanges();
    EXPECT_EQ(s->builds(), builds);
    expectUpdated(*s, before, updatesBefore, {"dash_tasks", "dash_dayplan", "dash_handover"});
    EXPECT_EQ(s->partBuilds(), partBuilds + 3);
    // Only the rows that show something new are made: the two tasks and the
    // handover's count line; the day plan (no task of today) keeps every row.
    EXPECT_TRUE(titles(s->section("tasks")).contains("Futter bestellen"));
    EXPECT_TRUE(titles(s->section("tasks")).contains("Zaun flicken"));
    EXPECT_EQ(rowsOf(s->section("dayplan")), planRows);
    const auto handoverNow = rowsOf(s->section("handover"));
    ASSERT_EQ(handoverNow.size(), handoverRows.size());
    EXPECT_TRUE(std::equal(handoverNow.begin(), handoverNow.end() - 1, handoverRows.begin()));
    EXPECT_NE(handoverNow.back(), handoverRows.back());
    EXPECT_EQ(s->rowsMade(), made + 3);
}

TEST_F(DashUpdate, TheDirectoryRebuildsOnlyTheRowsThatNameMembers) {
    kennel(Role::admin);
    auto s = make();
    repo->flushChanges();
    const int builds = s->builds();
    auto before = parts(*s);
    const auto updatesBefore = updates(*s);
    const int made = s->rowsMade();
    // The kennel's messages come from u2 and u3, whom the member list does not know.
    s->setDirectory({{"u2", "Eva Berg"}, {"u3", "Eva Berg"}});
    EXPECT_EQ(s->builds(), builds);
    expectUpdated(*s, before, updatesBefore, {"dash_tasks", "dash_messages"});
    // The five message rows name the sender now; the tasks' assignees were known already.
    EXPECT_EQ(s->rowsMade(), made + 5);
    auto after = parts(*s);
    QStringList subtitles;
    for (auto* r : s->section("messages")->body()->findChildren<DashRow*>())
        if (r->subtitleLabel()) subtitles << r->subtitleLabel()->text();
    EXPECT_EQ(subtitles.size(), 5);
    EXPECT_EQ(subtitles.count("Von Eva Berg"), subtitles.size());
    // The same names again change nothing.
    const auto updatesAfter = updates(*s);
    s->setDirectory({{"u2", "Eva Berg"}, {"u3", "Eva Berg"}});
    EXPECT_EQ(parts(*s), after);
    EXPECT_EQ(updates(*s), updatesAfter);
    EXPECT_EQ(s->rowsMade(), made + 5);
}

TEST_F(DashUpdate, ScrollAndOpenSectionsSurviveAnUpdate) {
    kennel(Role::admin);
    auto s = make(true, 700, 500);
    DashSection* events = s->section("events");
    ASSERT_TRUE(events);
    const bool wasOpen = events->isOpen();
    tap(events->titleRow());
    s->scroll()->verticalScrollBar()->setValue(250);
    const int eventUpdates = events->updates();
    repo->add("events", Doc{{"title", "Tierarzt"}, {"date", "2025-03-10"}});
    repo->flushChanges();
    ASSERT_EQ(s->section("events"), events);
    EXPECT_GT(events->updates(), eventUpdates);
    EXPECT_TRUE(titles(events).contains("Tierarzt"));
    EXPECT_EQ(s->section("events")->isOpen(), !wasOpen);
    EXPECT_EQ(s->scroll()->verticalScrollBar()->value(), 250);
}

TEST_F(DashUpdate, FocusAndScrollSurviveRowsAdded) {
    kennel(Role::admin);
    auto s = make(true, 1280, 500);
    s->activateWindow();
    QApplication::setActiveWindow(s.get());
    DashSection* tasks = s->section("tasks");
    ASSERT_TRUE(tasks && tasks->isOpen());
    // The last task row has the keyboard focus, and the page is scrolled down to it.
    DashRow* focused = nullptr;
    for (auto* r : tasks->body()->findChildren<DashRow*>())
        if (r->tappable()) focused = r;
    ASSERT_TRUE(focused);
    focused->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(focused->hasFocus());
    s->scroll()->verticalScrollBar()->setValue(200);
    const int rowsBefore = static_cast<int>(rowsOf(tasks).size());
    // New tasks come in: one of today in the day plan above, one of tomorrow in the task list.
    repo->add("tasks", Doc{{"title", "Aaa heute"}, {"due", "2025-03-07"}});
    repo->add("tasks", Doc{{"title", "Aaa morgen"}, {"due", "2025-03-08"}});
    repo->flushChanges();
    for (int i = 0; i < 2; ++i) QApplication::processEvents();
    ASSERT_EQ(s->section("tasks"), tasks);
    EXPECT_GT(static_cast<int>(rowsOf(tasks).size()), rowsBefore);
    EXPECT_TRUE(titles(tasks).contains("Aaa morgen"));
    EXPECT_TRUE(focused->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), focused);
    EXPECT_EQ(s->scroll()->verticalScrollBar()->value(), 200);
}

TEST_F(DashUpdate, WhatIsOnTheScreenAfterUpdatesIsWhatAFreshPageShows) {
    kennel(Role::admin);
    // What the window system shows: only what was painted again since, not the widgets drawn anew.
    const auto onScreen = [](QWidget* w) {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        return w->screen()->grabWindow(w->winId()).toImage();
    };
    auto s = make(true, 1280, 900);
    onScreen(s.get());
    std::mt19937 rng(3);
    for (int step = 0; step < 12; ++step) {
        repo->add("tasks", Doc{{"title", "Futter holen " + std::to_string(step)}, {"due", "2025-03-07"}});
        if (step % 4 == 1) tests::randomKennelWrite(*repo, rng, QDate(2025, 3, 7));
        repo->flushChanges();
        onScreen(s.get());
    }
    auto fresh = make(true, 1280, 900);
    fresh->setSectionStates(s->sectionStates());
    fresh->rebuild();
    EXPECT_TRUE(onScreen(s.get()) == onScreen(fresh.get()));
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
            // Laid out alike too: rows and parts remember their heights across updates.
            ASSERT_EQ(places(s.get()), places(fresh.get())) << "after write " << step;
        }
    }
}

// The kennel on a cloud: the page stays open while writes wait in the outbox
// (the server answers with errors), are sent by a run that also pulls what
// another member wrote meanwhile, and while the language, units, theme and
// text size change. After every step it shows what a page built afresh over
// a repository read afresh from the store shows: the pending marks of the
// medication gives among it.
TEST_F(DashUpdate, ThroughSendsPullsAndSettingsChangesShowsWhatAFreshPageShows) {
    const QDate today(2025, 3, 7);
    tests::LocalCloud cloud;
    cloud.emu().faults.rules = false;
    setKennelId("k1");
    auto& settings = AppSettings::instance();
    settings.setSettingsDir(tests::tempDir(QStringLiteral("dash_update_settings")));
    settings.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
    settings.load();
    kennel(Role::admin, 21);
    auto rest = cloud.signedIn("mia@example.org");
    // What the kennel holds is on the server too, so that a pull keeps it.
    for (const auto& [coll, docs] : repo->allData())
        for (const auto& [id, doc] : *docs) cloud.emu().seed("kennels/k1/" + coll + "/" + id, doc);
    const Membership member = repo->membership();
    repo.reset();
    repo = std::make_unique<DogRepository>(rest.get(), store.get(), member, "u1", "mia@example.org");
    repo->start();
    auto idle = [&] { ASSERT_TRUE(tests::waitUntil([&] { return !repo->syncing(); }, std::chrono::seconds(20))); };
    idle();
    auto s = unpainted();
    std::mt19937 rng(9);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const std::string day = today.toString(Qt::ISODate).toStdString();
    int remote = 0;
    for (int step = 0; step < 48; ++step) {
        std::string what;
        switch (pick(8)) {
        case 0:
        case 1:
            what = "write";
            tests::randomKennelWrite(*repo, rng, today);
            break;
        case 2: {
            // A give of one of today's medications: it waits while the server fails.
            what = "give";
            cloud.emu().faults.chaos.serverError = 1;
            for (const auto& [id, c] : repo->collection("care"))
                if (str(c, "type") == "Medikament" && pick(2) && repo->giveMed(true, id, day, "Mia", repo->uid())) break;
            break;
        }
        case 3: {
            // Another member writes something the day plan shows.
            what = "remote";
            const std::string id = "r" + std::to_string(++remote);
            if (pick(2)) cloud.emu().seed("kennels/k1/tasks/" + id, {{"title", "Zaun " + id}, {"due", day}});
            else cloud.emu().seed("kennels/k1/events/" + id, {{"title", "Tierarzt " + id}, {"date", day}, {"time", "10:00"}});
            break;
        }
        case 4:
        case 5:
            // A run that sends the outbox and pulls everything.
            what = "send";
            cloud.emu().faults.chaos.serverError = 0;
            repo->sync(true);
            break;
        case 6: {
            what = "settings";
            switch (pick(4)) {
            case 0: settings.setLang(settings.lang() == "de" ? "en" : "de"); break;
            case 1: settings.setUnits(settings.units() == "us" ? "metric" : "us"); break;
            case 2: settings.setTheme(settings.themeMode() == ThemeMode::dark ? ThemeMode::light : ThemeMode::dark); break;
            default: settings.setTextScale(settings.zoom() == 1.0 ? 1.15 : 1.0); break;
            }
            // As the shell passes it on: everything may look different.
            applyZelvTheme(settings.themeMode(), settings.zoom());
            emit repo->changed();
            Changes everything;
            everything.all = true;
            emit repo->changes(everything);
            break;
        }
        default:
            what = "burst";
            for (int i = 0; i < 5; ++i) tests::randomKennelWrite(*repo, rng, today);
            break;
        }
        idle();
        repo->flushChanges();
        for (int i = 0; i < 2; ++i) QApplication::processEvents();
        // The reference reads the store afresh: nothing it shows was kept from before.
        DogRepository fresh(nullptr, store.get(), member, "u1", "mia@example.org");
        fresh.start();
        [[maybe_unused]] auto stopped = fresh.stop();
        DashboardScreen page(fresh, [] {}, [] {});
        page.setAttribute(Qt::WA_DontShowOnScreen);
        page.resize(1280, 900);
        page.show();
        page.setSectionStates(s->sectionStates());
        page.rebuild();
        for (int i = 0; i < 2; ++i) QApplication::processEvents();
        ASSERT_EQ(tests::pageDump(s.get()), tests::pageDump(&page)) << "after step " << step << " (" << what << ")";
    }
    cloud.emu().faults.chaos.serverError = 0;
    s.reset();
    tests::run(repo->stop());
    repo.reset();
    resetKennelId();
    settings.setAssetsDir({});
}

}  // namespace
