// The history page follows the repository's change notices: a change of a
// collection it does not show, or of another dog's documents while one dog is
// chosen, costs it nothing; a changed event builds its row alone again; and
// after any series of writes the page updated in place shows what a page
// built afresh shows.
#include "screens/history/history_screen.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/changes.h"
#include "data/clock.h"
#include "testing/kennel_writes.h"
#include "testing/page_dump.h"
#include "testing/page_steps.h"
#include "testing/test_support.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <random>
#include <set>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct HistoryUpdate : ::testing::Test {
    const QDate today{2025, 3, 7};
    tests::SmallKennel k;
    int kennels = 0;

    HistoryUpdate() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(QDateTime(today, QTime(14, 30)));
    }
    ~HistoryUpdate() override {
        k.repo.reset();
        pinNow(std::nullopt);
    }
    DogRepository& repo() { return *k.repo; }
    void kennel(unsigned seed, int dogs) {
        k.repo.reset();
        k = tests::smallKennel(Role::admin, today, tests::tempDir(QStringLiteral("history_update_%1").arg(++kennels)), seed, dogs);
        // What the shared kennel lacks: tasks and messages about one dog, contact logs, own notes.
        for (int i = 0; i < 6; ++i) {
            const std::string dog = "d" + std::to_string(i % dogs);
            repo().put("tasks", "hk" + std::to_string(i), Doc{{"title", "Kontrolle"}, {"dogId", dog}, {"due", isoDay(today.addDays(-i))}});
            repo().put("messages", "hm" + std::to_string(i), Doc{{"dogId", dog}, {"to", i % 2 ? "all" : "u7"}, {"fromName", "Ida"},
                                                                 {"text", "Hinweis"}, {"at", isoDay(today.addDays(-i)) + "T10:00:00Z"}});
        }
        repo().put("contacts", "hc1", Doc{{"name", "Dr. Vet"}, {"log", Doc::array({Doc{{"dogId", "d1"}, {"date", isoDay(today)}, {"type", "Anruf"}},
                                                                                   Doc{{"date", isoDay(today)}, {"type", "Mail"}}})}});
        repo().flushChanges();
    }
    std::unique_ptr<HistoryScreen> screen(std::optional<std::string> dog = std::nullopt) {
        auto s = std::make_unique<HistoryScreen>(repo(), nullptr, std::move(dog));
        s->resize(420, 700);
        s->show();
        QCoreApplication::processEvents();
        return s;
    }
    static QScrollBar* bar(HistoryScreen& s) { return s.findChild<QScrollArea*>(QStringLiteral("historyScroll"))->verticalScrollBar(); }
    // Rows are built as they scroll into view: every shown row built, then back to where the list stood.
    static void buildAll(HistoryScreen& s) {
        const int at = bar(s)->value();
        bar(s)->setValue(0);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        do {
            bar(s)->setValue(bar(s)->value() + bar(s)->pageStep());
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
        } while (bar(s)->value() < bar(s)->maximum());
        bar(s)->setValue(at);
        QCoreApplication::processEvents();
    }
    // Where each row and its card are drawn, top to bottom.
    static std::vector<std::pair<QRect, QRect>> places(HistoryScreen& s) {
        std::vector<std::pair<QRect, QRect>> out;
        auto* view = s.findChild<QAbstractItemView*>(QStringLiteral("historyRows"));
        for (int i = 0; i < view->model()->rowCount(); ++i) {
            const QModelIndex at = view->model()->index(i, 0);
            out.emplace_back(view->visualRect(at), at.data(HistoryScreen::CardRole).toRect());
        }
        return out;
    }
    // The titles of the list's rows, top to bottom.
    static QStringList titles(HistoryScreen& s) {
        QStringList out;
        auto* view = s.findChild<QAbstractItemView*>(QStringLiteral("historyRows"));
        for (int i = 0; i < view->model()->rowCount(); ++i) out << view->model()->index(i, 0).data(HistoryScreen::TitleRole).toString();
        return out;
    }
};

TEST_F(HistoryUpdate, OnlyItsCollectionsAndItsDogReachThePage) {
    kennel(31, 6);
    auto all = screen();
    auto one = screen(std::string("d2"));
    const int allUpdates = all->updates(), allRows = all->rowsBuilt();
    const int oneUpdates = one->updates(), oneRows = one->rowsBuilt();
    ASSERT_GT(allRows, 3);

    // Collections the history does not show; lights change too.
    repo().add("equipment", Doc{{"name", "Futter"}, {"kind", "stock"}, {"qty", 1}});
    repo().add("races", Doc{{"name", "Winterlauf"}});
    repo().add("opStatus", Doc{{"dogId", "d2"}, {"level", 2}, {"warnings", Doc::array()}});
    repo().add("events", Doc{{"title", "Termin"}, {"date", isoDay(today)}});
    repo().flushChanges();
    QCoreApplication::processEvents();
    EXPECT_EQ(all->updates(), allUpdates);
    EXPECT_EQ(all->rowsBuilt(), allRows);
    EXPECT_EQ(one->updates(), oneUpdates);

    // Another dog's care entry, far in the past: the one-dog page is left alone,
    // the all-dogs page takes the event in but builds no row for it.
    repo().add("care", Doc{{"dogId", "d3"}, {"type", "Impfung"}, {"date", "2020-01-01"}});
    repo().flushChanges();
    QCoreApplication::processEvents();
    EXPECT_EQ(one->updates(), oneUpdates);
    EXPECT_EQ(one->rowsBuilt(), oneRows);
    EXPECT_EQ(all->rowsBuilt(), allRows);

    // A changed event at the top: its row alone is made again, the others stay as they were.
    const QStringList before = titles(*one);
    const std::string id = repo().add("care", Doc{{"dogId", "d2"}, {"type", "Tierarzt"}, {"date", isoDay(today.addDays(1))}, {"note", "Zahn"}});
    repo().flushChanges();
    QCoreApplication::processEvents();
    EXPECT_EQ(one->rowsBuilt(), oneRows + 1);
    repo().patch("care", id, Doc{{"note", "Zahnstein"}});
    repo().flushChanges();
    QCoreApplication::processEvents();
    EXPECT_EQ(one->rowsBuilt(), oneRows + 2);
    const QStringList after = titles(*one);
    ASSERT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.mid(1), before);
}

// One notice that names dogs beside other collections (a pull, a restore, a
// burst of writes): the other collections' events are taken in too.
TEST_F(HistoryUpdate, ANoticeNamingDogsTakesInTheOtherCollectionsToo) {
    kennel(43, 4);
    auto s = screen();
    const std::string plan = repo().add("trainings", Doc{{"status", "durchgeführt"}, {"date", isoDay(today)}, {"dogIds", Doc::array({"d1"})},
                                                         {"distKm", 12}, {"tourName", "Nordschleife"}});
    const std::string give = repo().add("care", Doc{{"dogId", "d2"}, {"type", "Tierarzt"}, {"date", isoDay(today)}, {"note", "Zahn"}});
    repo().patch("dogs", "d3", Doc{{"name", "Umbenannt"}});
    repo().flushChanges();
    QCoreApplication::processEvents();
    auto fresh = screen();
    buildAll(*s);
    buildAll(*fresh);
    ZELV_EXPECT_SAME_PAGE(s.get(), fresh.get(), "after one notice naming dogs, trainings and care");
    EXPECT_EQ(titles(*s), titles(*fresh));
    Q_UNUSED(plan);
    Q_UNUSED(give);
}

TEST_F(HistoryUpdate, UpdatedInPlaceShowsWhatAFreshPageShows) {
    kennel(37, 5);
    auto s = screen();
    std::optional<std::string> dog;
    std::optional<std::string> kind;
    int writes = 0;
    // The writes of a working day, and those that change what the history shows of its events.
    auto write = [&](DogRepository& r, std::mt19937& rng, const QDate& day) {
        auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
        auto anyId = [&](const std::string& coll) -> std::string {
            const DocMap& m = r.collection(coll);
            if (m.empty()) return {};
            auto it = m.begin();
            std::advance(it, pick(static_cast<int>(m.size())));
            return it->first;
        };
        const std::string nowText = isoDay(day) + "T09:00:00.000Z";
        // Now and then another dog or kind, or further down the list; the fresh page is shown the same.
        ++writes;
        if (writes % 40 == 20) {
            dog = dog ? std::nullopt : std::optional<std::string>("d1");
            s->setDog(dog);
        }
        if (writes % 60 == 30) {
            kind = kind ? std::nullopt : std::optional<std::string>(pick(2) ? "given" : "contact");
            s->setKind(kind);
        }
        if (writes % 7 == 3) bar(*s)->setValue(pick(std::max(1, bar(*s)->maximum())));
        switch (pick(8)) {
            case 0: {
                const std::string id = anyId("care");
                if (!id.empty()) r.patch("care", id, Doc{{"note", "Notiz " + std::to_string(pick(9))}, {"medName", pick(2) ? "Salbe" : "Antibiotika"}});
                break;
            }
            case 1: {
                // A give voided, or its correction taken back.
                const std::string id = anyId("medLog");
                if (id.empty()) break;
                const Doc give = r.collection("medLog").at(id);
                if (str(give, "correctionOf").empty())
                    r.add("medLog", Doc{{"dogId", str(give, "dogId")}, {"careId", str(give, "careId")}, {"date", str(give, "date")},
                                        {"voidsAt", str(give, "at")}, {"correctionOf", id}, {"reason", "falsch"}, {"at", nowText}});
                else r.removeDoc("medLog", id);
                break;
            }
            case 2: {
                const std::string id = anyId("trainings");
                if (!id.empty()) r.patch("trainings", id, Doc{{"dogIds", Doc::array({"d" + std::to_string(pick(5)), "d1"})}, {"distKm", pick(30)}});
                break;
            }
            case 3:
                if (r.dogs().count("d" + std::to_string(writes % 5))) r.patch("dogs", "d" + std::to_string(writes % 5), Doc{{"name", "Hund " + std::to_string(pick(40))}});
                break;
            case 4:
                if (r.collection("contacts").count("hc1"))
                    r.patch("contacts", "hc1", Doc{{"log", Doc::array({Doc{{"dogId", "d" + std::to_string(pick(5))}, {"date", isoDay(day.addDays(-pick(9)))}, {"type", "Anruf"}}})}});
                break;
            case 5:
                r.add("messages", Doc{{"dogId", "d" + std::to_string(pick(5))}, {"to", "u7"}, {"fromName", "Ida"}, {"at", nowText}});
                break;
            default: tests::randomKennelWrite(r, rng, day); break;
        }
    };
    tests::PageSteps steps([this]() -> DogRepository& { return repo(); }, QDateTime(today, QTime(14, 30)), 21, write);
    // A new role: the shell makes the page anew over the new repository.
    steps.onRoleChange([&](Role next) {
        auto made = tests::forRole(repo(), next);
        s.reset();
        k.repo = std::move(made);
        s = screen(dog);
        if (kind) s->setKind(kind);
    });
    steps.run(45, [&](const std::string& what) {
        auto fresh = screen(dog);
        if (kind) fresh->setKind(kind);
        // Every shown row built on both, at the same place in the list.
        buildAll(*s);
        buildAll(*fresh);
        bar(*fresh)->setValue(bar(*s)->value());
        QCoreApplication::processEvents();
        ZELV_EXPECT_SAME_PAGE(s.get(), fresh.get(), what);
        ASSERT_EQ(places(*s), places(*fresh)) << what;
        ASSERT_EQ(s->limit(), fresh->limit()) << what;
    });
}

}  // namespace

// Another text size lays the rows out anew, as a page opened with it does.
TEST_F(HistoryUpdate, AnotherFontLaysTheRowsOutAnew) {
    kennel(41, 4);
    auto s = screen();
    // A larger text size, as the settings set it.
    applyZelvTheme(ThemeMode::light, 1.5);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto fresh = screen();
    const auto a = places(*s), b = places(*fresh);
    applyZelvTheme(ThemeMode::light, 1.0);
    ASSERT_FALSE(a.empty());
    // The rows in view on both (those further down only have a height from their parts).
    for (std::size_t i = 0; i < std::min<std::size_t>(a.size(), 5); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].first, b[i].first);
        EXPECT_EQ(a[i].second, b[i].second);
    }
}
