// Settings changed while a member works: the shell, its tab and the open
// profile stay and show the new language and units.
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "data/saved_login.h"
#include "data/session.h"
#include "emulator_fixture.h"
#include "register_screens.h"
#include "screens/app/zelvori_app.h"
#include "screens/dogs/dogs_screen.h"
#include "screens/shell/home_shell.h"
#include "screens/shell/shell_entry.h"
#include "screens/shell/top_bar.h"
#include "screens/startup/startup_entry.h"
#include "testing/screenshot.h"
#include "testing/signed_in_member.h"
#include "testing/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Every text the widget shows in labels and buttons.
QStringList shownTexts(QWidget* w) {
    // isVisibleTo(w) asks whether a child would show if w did, so texts count even while w itself
    // is not on screen, and texts on hidden panes are left out.
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w)) out << l->text();
    // A button gives its tooltip as well as its text, so an icon button without text is still
    // covered, and a word left in the old language is found in either place.
    for (auto* b : w->findChildren<QAbstractButton*>())
        if (b->isVisibleTo(w)) out << b->text() << b->toolTip();
    return out;
}

// Runs against a local cloud with settings reset for each test. The member order matters: logins
// is built from dir, so dir has to be declared before it.
class SettingsInPlaceTest : public ::testing::Test {
protected:
    tests::LocalCloud cloud;
    QString dir = tests::tempDir("e2e_settings_place");
    LoginStorage logins{dir, std::make_unique<FileSecretStore>(dir + "/token")};

    // The settings are one instance shared by the whole process, so they are reset before this
    // test's own directories are set, and load() follows once both directories are in place.
    // Without the reset, a language chosen by one test would still apply in the next.
    void SetUp() override {
        auto& s = AppSettings::instance();
        s.resetForTests();
        s.setSettingsDir(tests::tempDir("e2e_settings_place_settings"));
        s.setAssetsDir(tests::sourcePath(QStringLiteral("app/assets")));
        s.load();
        applyZelvTheme(ThemeMode::light, 1.0);
        registerFeatureScreens();
        registerStartupScreens();
        // The shell is registered as a factory, so the app can build it once a session is ready.
        // The tests below never construct a HomeShell themselves.
        registerShellScreen([](RootSession& root) { return childSession(root); });
    }
    // Resetting the settings does not restyle widgets by itself in this fixture, so the light
    // theme at scale 1.0 is applied again. A test that ended at text size 1.15 would otherwise
    // leave that look to the next one.
    void TearDown() override {
        AppSettings::instance().setAssetsDir({});
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
    }

    // Signs in as an admin through the fixture's cloud and login storage, so it may be called only
    // after SetUp has prepared the settings. The caller owns the session.
    std::unique_ptr<Session> member() { return tests::signedInMember(cloud, dir, &logins, "admin"); }
};

}  // namespace

TEST_F(SettingsInPlaceTest, LanguageAndUnitsChangeUnderAnOpenProfile) {
    auto owned = member();
    // The session moves into the app two lines further down. This plain pointer stays usable as
    // long as the app keeps the session, which here is until the end of the test.
    Session* s = owned.get();
    // Saving without an id creates a new dog and returns its id. The test uses that id to open the
    // profile and later to check that the same dog is still selected.
    const std::string balu = s->repo()->save(std::nullopt, Doc{{"name", "Balu"}, {"weight", 24.5}, {"status", "Aktiv"}});
    ZelvoriApp app(std::make_unique<SessionRoot>(std::move(owned)));
    app.resize(1000, 760);
    app.show();
    ASSERT_TRUE(tests::waitUntil([&] { return app.currentScreen() == RootScreen::shell && app.currentView(); }, std::chrono::seconds(10)));
    QWidget* root = app.currentView();
    // findChild looks only below the object it is called on, so the case where the current view is
    // itself the shell needs the cast that follows.
    auto* shell = root->findChild<HomeShell*>();
    if (!shell) shell = qobject_cast<HomeShell*>(root);
    ASSERT_TRUE(shell);
    // The first sync of the new dog and the session's checks after sign-in settle first.
    ASSERT_TRUE(tests::waitUntil([&] { return s->backgroundIdle() && s->repo() && !s->repo()->pending() && !s->repo()->syncing(); },
                                 std::chrono::seconds(25)));
    // Gives the event loop a moment to deliver updates still queued after the sync, so they do not
    // arrive in the middle of opening the profile.
    QTest::qWait(50);
    shell->selectTab("dogs");
    screens::DogsScreen* dogs = nullptr;
    // The condition also stores the list it finds. The assignment is repeated on each try, so dogs
    // ends up pointing at the list that was visible when the wait succeeded.
    ASSERT_TRUE(tests::waitUntil([&] { return (dogs = shell->findChild<screens::DogsScreen*>()) && dogs->isVisible(); }));
    dogs->tapDog(balu);
    QWidget* profile = nullptr;
    ASSERT_TRUE(tests::waitUntil([&] { return (profile = dogs->profilePane()->findChild<QWidget*>(QStringLiteral("page_DogDetailScreen"))); }));
    QTest::qWait(50);
    // The separator keeps the end of one text and the start of the next from forming a match
    // together. These German checks are the baseline: without them, the later absence of
    // "Bearbeiten" and " kg" would prove nothing.
    const QString german = shownTexts(profile).join(QLatin1Char('|'));
    EXPECT_TRUE(german.contains(QStringLiteral("24,5 kg"))) << german.toStdString();
    EXPECT_TRUE(german.contains(QStringLiteral("Bearbeiten")));

    // Both settings change with no event handling in between, so the open screens have to cope
    // with a new language and new units arriving together.
    AppSettings::instance().setLang("en");
    AppSettings::instance().setUnits("us");
    // The change reaches the screens after a short pause, longer on a busy machine.
    tests::waitUntil([&] {
        // The profile is looked up anew on each try because the pane may have rebuilt it, which
        // would leave the earlier pointer dangling. A timeout is not reported here; it shows in
        // the text checks below.
        QWidget* w = dogs->profilePane()->findChild<QWidget*>(QStringLiteral("page_DogDetailScreen"));
        return w && shownTexts(w).join(QLatin1Char('|')).contains(QStringLiteral(" lb"));
    });

    // Nothing was replaced: the same root screen, shell, tab and dog list with the same profile open.
    EXPECT_EQ(app.currentView(), root);
    // The tab, the list object and the selected dog are compared separately: a list rebuilt with
    // the same dog selected would pass the last check but fail the pointer comparison.
    EXPECT_EQ(shell->tab(), "dogs");
    EXPECT_EQ(shell->findChild<screens::DogsScreen*>(), dogs);
    EXPECT_EQ(dogs->selectedDog(), std::optional<std::string>(balu));
    // Fetched again for the same reason as in the wait. Only the profile may have been rebuilt;
    // the root view and the dog list must be the same objects.
    QWidget* shown = dogs->profilePane()->findChild<QWidget*>(QStringLiteral("page_DogDetailScreen"));
    ASSERT_TRUE(shown);
    const QString english = shownTexts(shown).join(QLatin1Char('|'));
    // 24.5 kg times 2.2046 is about 54.01 lb, which rounds to 54 or, with one decimal, to 54.0.
    // Both ways of writing it are accepted.
    EXPECT_TRUE(english.contains(QStringLiteral("54 lb")) || english.contains(QStringLiteral("54,0 lb"))) << english.toStdString();
    EXPECT_FALSE(english.contains(QStringLiteral(" kg"))) << english.toStdString();
    EXPECT_TRUE(english.contains(QStringLiteral("Edit")));
    EXPECT_FALSE(english.contains(QStringLiteral("Bearbeiten")));
    EXPECT_EQ(shell->topBar()->langButton()->text(), QStringLiteral("EN"));
    tests::saveScreenshot(&app, QStringLiteral("settings_in_place_en_us"));
}

// Nobody has signed in with this login storage, so the app comes to the login screen. The tagline
// there is compared with the one in a top bar built on its own.
TEST_F(SettingsInPlaceTest, SignInAndTopBarShowTheOneTagline) {
    ZelvoriApp app(std::make_unique<SessionRoot>(std::make_unique<Session>(cloud.client(), Session::Options{dir, &logins})));
    app.resize(1000, 760);
    app.show();
    ASSERT_TRUE(tests::waitUntil([&] { return app.currentScreen() == RootScreen::login && app.currentView(); }));
    auto* subtitle = app.currentView()->findChild<QLabel*>(QStringLiteral("subtitle"));
    ASSERT_TRUE(subtitle);
    TopBar bar(nullptr);
    auto* brandSubtitle = bar.findChild<QLabel*>(QStringLiteral("brandSubtitle"));
    ASSERT_TRUE(brandSubtitle);
    EXPECT_EQ(brandSubtitle->text(), subtitle->text());
    // Comparing the two labels alone would also pass if both were empty or both wrong, so the
    // wording is pinned down too. It is the German one because the settings were reset.
    EXPECT_EQ(brandSubtitle->text(), QStringLiteral("Die Kennel-App für Schlittenhundebetriebe"));
}

// ---------------------------------------------------------------------------
// Every page kept open through a change of language, units, theme or text size
// shows what the same page opened afresh shows: texts, tooltips, placeholders,
// colours, fonts, icons, sizes and the painted picture.

#include "core/ui/qt_language.h"
#include "data/changes.h"
#include "data/clock.h"
#include "screens/breeding/breeding_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/equipment/equipment_screen.h"
#include "screens/equipment/stock_screen.h"
#include "screens/health/med_due_card.h"
#include "screens/history/history_screen.h"
#include "screens/planner/ops_plan_screen.h"
#include "screens/races/race_detail_screen.h"
#include "screens/shell/account_view.h"
#include "screens/staff/staff_calendar_screen.h"
#include "screens/stats/stats_screen.h"
#include "screens/training/training_hub.h"
#include "screens/training/training_screen.h"
#include "screens/training/week_plan_screen.h"
#include "screens/work/work_find_screen.h"
#include "screens/work/work_screen.h"
#include "races/races.h"
#include "testing/kennel_writes.h"
#include "testing/page_dump.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextEdit>

namespace {

// Turns a picture into a short text that can stand in a line of the look. Converting to ARGB32
// first makes equal pixels give equal bytes whatever format they came in, and its four bytes per
// pixel leave no padding at the row ends that could differ. Ten hex digits are enough to tell
// pictures apart while keeping the lines readable.
std::string lookHash(const QImage& image) {
    if (image.isNull()) return "-";
    const QImage i = image.convertToFormat(QImage::Format_ARGB32);
    return QCryptographicHash::hash(QByteArrayView(reinterpret_cast<const char*>(i.constBits()), i.sizeInBytes()), QCryptographicHash::Md5)
        .toHex()
        .left(10)
        .toStdString();
}
// The alpha value is part of the text, so half transparent red (#80ff0000) differs from solid red
// (#ffff0000). An unset colour gives "-".
std::string lookColor(const QColor& c) { return c.isValid() ? c.name(QColor::HexArgb).toStdString() : "-"; }

// One line per visible widget: what it says, how it is coloured and sized.
std::string settingsLook(QWidget* root) {
    // The position is kept apart from the text so that the lines can be sorted by number; as text,
    // "120" would come before "40".
    struct Line {
        int y, x;
        std::string text;
    };
    std::vector<Line> lines;
    // findChildren goes through the whole tree below root but does not return root itself, so the
    // page's own tooltip and style sheet are not part of the look.
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root)) continue;
        // Viewports, scroll bars and popups inside an item view or combo box are skipped, as their
        // contents are read from the model or the item list further down. The climb ends at root,
        // so whatever the page itself stands in has no influence.
        bool inner = false;
        for (QWidget* p = w->parentWidget(); p && p != root; p = p->parentWidget())
            if (qobject_cast<QAbstractItemView*>(p) || qobject_cast<QComboBox*>(p)) inner = true;
        if (inner) continue;
        std::string t = w->metaObject()->className();
        if (auto* l = qobject_cast<QLabel*>(w)) {
            t += " '" + l->text().toStdString() + "'";
            if (l->pixmap().cacheKey() && !l->pixmap().isNull()) t += " pix " + lookHash(l->pixmap().toImage());
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            t += " '" + b->text().toStdString() + "'" + (b->isChecked() ? " [x]" : "");
            // Icons cannot be compared by content, so the icon is drawn at the size the button
            // uses and the picture is hashed. An icon still drawn in the old theme's colour gives
            // another hash.
            if (!b->icon().isNull()) t += " icon " + lookHash(b->icon().pixmap(b->iconSize()).toImage());
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            t += " '" + e->text().toStdString() + "' ph '" + e->placeholderText().toStdString() + "'";
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            t += " '" + c->currentText().toStdString() + "' of";
            for (int i = 0; i < c->count(); ++i) t += " " + c->itemText(i).toStdString();
        } else if (auto* te = qobject_cast<QTextEdit*>(w)) {
            t += " '" + te->toPlainText().toStdString() + "' ph '" + te->placeholderText().toStdString() + "'";
        } else if (auto* pe = qobject_cast<QPlainTextEdit*>(w)) {
            t += " '" + pe->toPlainText().toStdString() + "' ph '" + pe->placeholderText().toStdString() + "'";
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            // Reads the model's top-level rows, including those scrolled out of view. A cell
            // without a colour of its own yields an invalid colour and so "-", which keeps "not
            // set" apart from "set to black".
            if (auto* m = v->model())
                for (int r = 0; r < m->rowCount(); ++r)
                    for (int c = 0; c < m->columnCount(); ++c) {
                        const QModelIndex i = m->index(r, c);
                        t += "\n  " + m->data(i).toString().toStdString() + " | " + m->data(i, Qt::ToolTipRole).toString().toStdString() +
                             " | " + lookColor(m->data(i, Qt::ForegroundRole).value<QColor>()) + " " +
                             lookColor(m->data(i, Qt::BackgroundRole).value<QColor>());
                    }
        }
        if (!w->toolTip().isEmpty()) t += " tip '" + w->toolTip().toStdString() + "'";
        if (!w->styleSheet().isEmpty()) t += " {" + w->styleSheet().toStdString() + "}";
        // Palette, font size and widget size go into the line so that a change of theme or text
        // size shows up even where the words stay the same.
        const QPalette& p = w->palette();
        t += " fg " + lookColor(p.color(QPalette::WindowText)) + " bg " + lookColor(p.color(QPalette::Window)) + " base " +
             lookColor(p.color(QPalette::Base)) + " pt " + std::to_string(w->font().pointSizeF()) + " " + std::to_string(w->width()) + "x" +
             std::to_string(w->height());
        // Positions are relative to the page, so two windows at different places on the screen can
        // still give the same look.
        const QPoint at = w->mapTo(root, QPoint(0, 0));
        lines.push_back({at.y(), at.x(), std::move(t)});
    }
    // Children come in the order they were added, which differs once a page has rebuilt a part of
    // itself. A card added last but placed at y 40 must still come before one at y 120. The text
    // decides between widgets at the same spot, such as a container and its first child.
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return std::tie(a.y, a.x, a.text) < std::tie(b.y, b.x, b.text);
    });
    std::string out;
    for (const auto& l : lines) out += std::to_string(l.y) + "," + std::to_string(l.x) + " " + l.text + "\n";
    return out;
}

// Handling one event can post others, such as a layout request after a text change, hence several
// rounds. Outside a running event loop, processEvents does not carry out deleteLater(), so those
// deletions are sent explicitly; the last round lets the layouts close the gaps.
void settleLook() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// The first line where two looks differ, with its neighbour lines.
std::string firstDifference(const std::string& kept, const std::string& fresh) {
    // value(i) gives an empty string past the end of a list, so looks of different length need no
    // special case: with 3 lines against 5, the first extra line that is not empty is reported.
    // Equal looks return an empty string.
    const QStringList a = QString::fromStdString(kept).split(QLatin1Char('\n'));
    const QStringList b = QString::fromStdString(fresh).split(QLatin1Char('\n'));
    for (int i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return "line " + std::to_string(i) + "\n kept:  " + a.value(i).toStdString() + "\n fresh: " + b.value(i).toStdString();
    return {};
}

// A page to compare. make is called once before the change and once after it, so it has to set the
// page up the same way both times, and it hands the new widget over to the caller.
struct SettingsPage {
    const char* name;
    std::function<QWidget*()> make;
    QSize size = QSize(1000, 800);
};

// Pages that need only a repository use the small kennel k, and pages that need a session use the
// signed-in one. The two have separate repositories, so a settings notice has to go to both.
class SettingsOnEveryPage : public SettingsInPlaceTest {
protected:
    tests::SmallKennel k;
    std::unique_ptr<Session> session;
    std::vector<std::string> dogIds;

    void SetUp() override {
        SettingsInPlaceTest::SetUp();
        const QDate today = QDate::currentDate();
        // A fixed time of day keeps the kept and the fresh page from differing merely because a
        // minute passed between building them.
        pinNow(QDateTime(today, QTime(10, 0)));
        session = member();
        k = tests::smallKennel(Role::admin, today, tests::tempDir(QStringLiteral("e2e_settings_pages")), 11, 12);
        // Dogs are picked by their place in this list: 0 and 1 lead the race team, 3 is the
        // reserve and 2 has its history opened. The kennel therefore needs at least four dogs.
        for (const auto& [id, dog] : k.repo->dogs()) dogIds.push_back(id);
        Doc pool = Doc::object();
        for (std::size_t i = 0; i < 6 && i < dogIds.size(); ++i) pool[dogIds[i]] = Doc{{"addedAt", 1}, {"addedBy", "u1"}};
        Doc team = races::raceTeamDefault();
        team["leadL"] = dogIds[0];
        team["leadR"] = dogIds[1];
        team["reserve"] = Doc::array({dogIds[3]});
        // A dog marked CHECK with a note gives the readiness view something besides its empty
        // state to show.
        k.repo->put("races", "prep", Doc{{"name", "Polar Cup"}, {"status", "Ready"}, {"pool", pool}, {"team", team},
                                         {"readiness", Doc{{dogIds[1], Doc{{"status", "CHECK"}, {"note", "Pfote"}}}}}});
        // The second race is under way, with a checkpoint and a start snapshot, so that the race
        // day view has data to draw.
        Doc cps = Doc::parse(R"([{"id":"nord","name":"Nord","distFromStart":20,"distToNext":25,"dogDropAllowed":true}])");
        k.repo->put("races", "live", Doc{{"name", "Nordlauf"}, {"status", "Laufend"}, {"pool", pool}, {"team", team},
                                         {"checkpoints", cps}, {"startSnapshot", Doc{{"at", 1}, {"startedCount", 2}}}});
        // Changes from this setup are delivered before any page exists, so that they cannot
        // refresh a kept page later and hide a missed settings notice.
        k.repo->flushChanges();
        settleLook();
    }
    // The repository and the session go first, while the clock is still pinned and the settings
    // are still this test's; the base class then resets what they relied on.
    void TearDown() override {
        k.repo.reset();
        session.reset();
        pinNow(std::nullopt);
        SettingsInPlaceTest::TearDown();
    }

    // The makers hold references to the repository and the session, so they may be used only while
    // the fixture still owns both.
    std::vector<SettingsPage> pages() {
        DogRepository& repo = *k.repo;
        Session& s = *session;
        const std::string dog = dogIds.at(2);
        // Returns a maker rather than a page, so that each call builds a new screen and then
        // switches it to the view. The view names are held as plain pointers, which is fine for
        // string literals but not for temporary strings.
        auto race = [&repo](const char* id, const char* view) {
            return [&repo, id, view]() -> QWidget* {
                auto* r = new screens::RaceDetailScreen(repo, id);
                r->setView(view);
                return r;
            };
        };
        auto stats = [&repo](const char* period) {
            return [&repo, period]() -> QWidget* {
                auto* w = new screens::StatsScreen(repo);
                w->setPeriod(period);
                return w;
            };
        };
        auto staff = [&s](const char* view) {
            return [&s, view]() -> QWidget* {
                auto* w = new screens::StaffCalendarScreen(s);
                w->setView(view);
                return w;
            };
        };
        return {
            {"dashboard", [&repo] { return new screens::DashboardScreen(repo, [] {}, [] {}); }},
            {"workplace", [&repo] { return new screens::WorkScreen(repo, {}, {}); }},
            {"meds-card", [&repo] { return new screens::MedsDueCard(&repo, repo.membership()); }, QSize(480, 800)},
            {"finder",
             [&repo] {
                 auto* f = new screens::WorkFindScreen(repo);
                 f->setSearch(QStringLiteral("a"));
                 return f;
             },
             QSize(480, 800)},
            {"dog-list", [&repo] { return new screens::DogsScreen(&repo, repo.membership()); }},
            {"training-planned", [&repo] { return new screens::TrainingScreen(repo, "planned", false, false); }},
            {"training-done", [&repo] { return new screens::TrainingScreen(repo, "done", false, false); }},
            {"training-hub", [&s] { return new screens::TrainingHub(s, "all"); }},
            {"week-plan",
             [&repo] {
                 // The calendar view is set explicitly here and switched off in the next entry, so
                 // neither page depends on which view the screen opens with.
                 auto* w = new screens::WeekPlanScreen(repo);
                 w->setCalendarView(true);
                 return w;
             }},
            {"week-goals",
             [&repo] {
                 auto* w = new screens::WeekPlanScreen(repo);
                 w->setCalendarView(false);
                 return w;
             }},
            {"planner", [&repo] { return new screens::OpsPlanScreen(repo); }},
            {"equipment", [&repo] { return new screens::EquipmentScreen(repo, QString(), std::nullopt); }},
            {"stock", [&repo] { return new screens::StockScreen(repo); }},
            {"history-all", [&repo] { return new screens::HistoryScreen(repo); }},
            {"history-dog", [&repo, dog] { return new screens::HistoryScreen(repo, nullptr, dog); }},
            {"stats-day", stats("day")},
            {"stats-week", stats("week")},
            {"stats-month", stats("month")},
            {"stats-season", stats("season")},
            {"race-pool", race("prep", "pool"), QSize(480, 800)},
            {"race-team", race("prep", "team"), QSize(480, 800)},
            {"race-readiness", race("prep", "readiness"), QSize(480, 800)},
            {"race-day", race("live", "raceday"), QSize(480, 800)},
            {"breeding-overview", [&repo] { return new screens::BreedingScreen(repo, "overview", "all"); }},
            {"breeding-dogs", [&repo] { return new screens::BreedingScreen(repo, "dogs", "all"); }},
            {"breeding-history", [&repo] { return new screens::BreedingScreen(repo, "history", "breeding"); }},
            {"staff-day", staff("day")},
            {"staff-week", staff("week")},
            {"staff-month", staff("month")},
            {"settings", [&s] { return new AccountView(s); }},
        };
    }

    // What the application does on a settings change: the look is applied,
    // then the shell sends every page the notice that anything may have changed.
    void afterSettings() {
        // The order matters: theme and Qt language are applied first, because pages redraw on the
        // notices that follow and would otherwise pick up the old colours and texts.
        const AppSettings& st = AppSettings::instance();
        applyZelvTheme(st.themeMode(), st.zoom());
        applyQtLanguage(st.lang());
        settleLook();
        Changes everything;
        everything.all = true;
        // Both signals are sent because a page may listen to either one.
        for (DogRepository* r : {k.repo.get(), session->repo()}) {
            emit r->changed();
            emit r->changes(everything);
        }
        settleLook();
    }

    // Each page opened before `change` shows after it what it shows opened afresh.
    void keptEqualsFresh(const char* what, const std::function<void()>& change) {
        SCOPED_TRACE(what);
        // The pages stay open side by side through the change. Each entry keeps its maker next to
        // the widget, since the same maker builds the fresh counterpart later.
        std::vector<std::pair<SettingsPage, std::unique_ptr<QWidget>>> kept;
        for (auto& p : pages()) {
            std::unique_ptr<QWidget> w(p.make());
            w->resize(p.size);
            w->show();
            kept.emplace_back(std::move(p), std::move(w));
        }
        // The pages finish their first layout under the old settings before the change. Otherwise
        // a page could build parts of itself only afterwards and pass without having updated
        // anything.
        settleLook();
        change();
        afterSettings();
        for (auto& [page, w] : kept) {
            SCOPED_TRACE(page.name);
            std::unique_ptr<QWidget> fresh(page.make());
            // The size must match that of the kept page, because widths, heights and positions are
            // part of the look.
            fresh->resize(page.size);
            fresh->show();
            settleLook();
            // What a page loads from the cloud (the agreement's state) comes a moment later to the fresh one.
            tests::waitUntil([&] { return settingsLook(w.get()) == settingsLook(fresh.get()); }, std::chrono::seconds(3));
            // Both looks are taken once more after the wait, whose result is not checked, so a
            // page that never came to match is reported with its first differing line.
            const std::string a = settingsLook(w.get()), b = settingsLook(fresh.get());
            EXPECT_TRUE(a == b) << firstDifference(a, b);
            // With the variable set, both full looks are written out, for example to
            // /tmp/look_kept_planner.txt and /tmp/look_fresh_planner.txt. A later mismatch on the
            // same page overwrites them.
            if (a != b && qEnvironmentVariableIsSet("ZELV_LOOK_DUMP")) {
                QFile fa(QStringLiteral("/tmp/look_kept_%1.txt").arg(QLatin1String(page.name))), fb(QStringLiteral("/tmp/look_fresh_%1.txt").arg(QLatin1String(page.name)));
                if (fa.open(QIODevice::WriteOnly)) fa.write(QByteArray::fromStdString(a));
                if (fb.open(QIODevice::WriteOnly)) fb.write(QByteArray::fromStdString(b));
            }
            // And as the shared comparison sees it: icons, painted cells and our own painted widgets.
            if (a == b) {
                // Runs only when the first comparison agreed, so that one difference is not
                // reported twice.
                const std::string c = tests::pageDump(w.get()), d = tests::pageDump(fresh.get());
                EXPECT_TRUE(c == d) << tests::pageDumpDiff(c, d);
            }
        }
    }
};

}  // namespace

// Each step opens its own set of pages, so the second one starts with pages built in Finnish. A
// text set only in a constructor would stay in the earlier language and differ from the fresh
// page.
TEST_F(SettingsOnEveryPage, LanguageReachesWhatEachPageMadeOnce) {
    keptEqualsFresh("de -> fi", [] { AppSettings::instance().setLang("fi"); });
    keptEqualsFresh("fi -> en", [] { AppSettings::instance().setLang("en"); });
}

// Going back to metric as well catches figures that are converted in one direction only.
TEST_F(SettingsOnEveryPage, UnitsReachEveryFigure) {
    keptEqualsFresh("metric -> us", [] { AppSettings::instance().setUnits("us"); });
    keptEqualsFresh("us -> metric", [] { AppSettings::instance().setUnits("metric"); });
}

TEST_F(SettingsOnEveryPage, ThemeReachesEveryColour) {
    keptEqualsFresh("light -> dark", [] { AppSettings::instance().setTheme(ThemeMode::dark); });
    keptEqualsFresh("dark -> light", [] { AppSettings::instance().setTheme(ThemeMode::light); });
}

// The second step shrinks the text without returning to the starting size. A minimum height fixed
// while the scale was 1.3 would stay too large at 1.15 and show up in the sizes.
TEST_F(SettingsOnEveryPage, TextSizeReachesEveryLayout) {
    keptEqualsFresh("1.0 -> 1.3", [] { AppSettings::instance().setTextScale(1.3); });
    keptEqualsFresh("1.3 -> 1.15", [] { AppSettings::instance().setTextScale(1.15); });
}
