/*
 * Stores dogs and a race in the test repository and opens the real detail screen on it, so a test
 * can act through widgets and check the stored documents. The usual order is addRaceWithTeam,
 * open, press, then the helper that answers the prompt the press opened. Widgets are found by
 * object name, and the helpers that press or count skip hidden ones. Stay and rest times become
 * predictable by pinning the clock, on the same day that at() uses.
 */
#pragma once
// A race with three start-team dogs and checkpoints, the detail screen on one
// of its tabs, and ways to answer the prompts and dialogs the race day opens,
// for the widget tests of the checkpoints, rest, depots, race-day and vet tabs.

#include "core/ui/dialog.h"
#include "races/race_day.h"
#include "races/race_store.h"
#include "races/races.h"
#include "screens/races/race_detail_screen.h"
#include "screens/races/race_screens_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <memory>

namespace zelvori::tests {

struct RaceDayTest : RaceScreensTest {
    // Ids of the stored dogs, set in the constructor because addRaceWithTeam puts them into the
    // team.
    std::string aki, bo, cleo;

    RaceDayTest() {
        aki = addDog(R"({"name":"Aki"})");
        bo = addDog(R"({"name":"Bo"})");
        cleo = addDog(R"({"name":"Cleo"})");
    }

    // Epoch ms of 10.03.2025 at hh:mm local time.
    static long long at(int hh, int mm) { return QDateTime(QDate(2025, 3, 10), QTime(hh, mm)).toMSecsSinceEpoch(); }
    // Pins the same day as at(), so a stay stored with at(10, 0) and a later check-in through the
    // screen line up.
    static void clockTo(int hh, int mm) { pinNow(QDateTime(QDate(2025, 3, 10), QTime(hh, mm), Qt::LocalTime)); }

    // "Polar Cup" with Aki and Bo in the lead and Cleo in a pair row, and
    // checkpoints "Nord" (20 km) and "Süd" (45 km) given in reverse order.
    std::string addRaceWithTeam(const char* status, const char* checkpoints = nullptr) {
        Doc race = Doc::object();
        race["name"] = "Polar Cup";
        race["status"] = status;
        Doc team = races::raceTeamDefault();
        team["leadL"] = aki;
        team["leadR"] = bo;
        // A pair row with one seat left empty, so the team has three dogs and not four.
        team["team"] = Doc::array({Doc{{"l", cleo}, {"r", ""}}});
        race["team"] = team;
        // A caller's JSON replaces both checkpoints and must be an array; the default has them out
        // of distance order so that sorting shows.
        race["checkpoints"] = Doc::parse(checkpoints ? checkpoints : R"([
            {"id":"sued","name":"Süd","distFromStart":45,"distToNext":null,"dogDropAllowed":true,"hasDepot":false,
             "handlerAllowed":false,"vetCheck":true,"mandatoryRest":true,"plannedRestMinutes":240,"notes":"Futterstelle"},
            {"id":"nord","name":"Nord","distFromStart":20,"distToNext":25,"dogDropAllowed":false,"hasDepot":true,
             "handlerAllowed":false,"vetCheck":false,"mandatoryRest":false,"plannedRestMinutes":0,"notes":""}])");
        return repo->add("races", race);
    }

    std::unique_ptr<screens::RaceDetailScreen> open(const std::string& id, const char* view) {
        // The screen has both a parent and a unique_ptr. That works as long as the pointer goes
        // first, since a deleted child removes itself from its parent; a local in the test body
        // ends before the fixture does.
        auto s = std::make_unique<screens::RaceDetailScreen>(*repo, id, &window);
        s->resize(480, 860);
        s->show();
        s->setView(view);
        QApplication::processEvents();
        return s;
    }

    // Null if the root is null or no child has both the name and the type T.
    template <class T = QWidget>
    static T* child(QWidget* root, const char* name) {
        settle();
        return root ? root->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    static bool visible(QWidget* root, const char* name) {
        settle();
        if (!root) return false;
        for (auto* w : root->findChildren<QWidget*>(QString::fromLatin1(name)))
            if (w->isVisibleTo(root)) return true;
        return false;
    }
    static int count(QWidget* root, const char* name) {
        settle();
        int n = 0;
        if (root)
            for (auto* w : root->findChildren<QWidget*>(QString::fromLatin1(name)))
                if (w->isVisibleTo(root)) ++n;
        return n;
    }
    // The index counts visible buttons only: if the first card hides its button, index 0 is the
    // second card's. A failed assertion here leaves this helper, not the calling test.
    static void press(QWidget* root, const char* name, int index = 0) {
        settle();
        QList<QPushButton*> found;
        if (root)
            for (auto* b : root->findChildren<QPushButton*>(QString::fromLatin1(name)))
                if (b->isVisibleTo(root)) found << b;
        ASSERT_GT(found.size(), index) << name;
        QTest::mouseClick(found[index], Qt::LeftButton);
    }

    // The number prompt: its title and start text, then `answer` confirmed (none: cancelled).
    struct Prompt {
        QString title;
        QString initial;
    };
    Prompt answerNumber(std::optional<QString> answer) {
        Prompt p;
        auto* d = dialog<ZelvDialog>("askNumber");
        EXPECT_TRUE(d);
        if (!d) return p;
        // Title and start text are read before the answer, because setText overwrites the field
        // and the click closes the prompt.
        p.title = d->titleLabel()->text();
        auto* field = d->findChild<QLineEdit*>(QStringLiteral("numberField"));
        p.initial = field->text();
        if (answer) {
            field->setText(*answer);
            click(d, "okButton");
        } else {
            click(d, "cancelButton");
        }
        waitUntil([&] { return !d || !d->isVisible(); });
        QApplication::processEvents();
        return p;
    }
    // The yes-or-no question's text, then confirmed or cancelled.
    QString answerYesNo(bool yes) {
        auto* d = dialog<ZelvDialog>("askYesNo");
        EXPECT_TRUE(d);
        if (!d) return {};
        // Read before the click for the same reason; callers compare it to be sure they answered
        // the right question.
        const QString q = text(d, "question");
        click(d, yes ? "confirmButton" : "cancelButton");
        QApplication::processEvents();
        return q;
    }
    // The visible dialog titled `title` (for the shared delete question).
    ZelvDialog* titled(const QString& title) {
        ZelvDialog* found = nullptr;
        waitUntil([&] {
            for (auto* d : window.findChildren<ZelvDialog*>())
                if (d->isVisible() && d->titleLabel() && d->titleLabel()->text() == title) found = d;
            return found != nullptr;
        });
        // Null if no such dialog showed up, which tests also use to prove that the question was
        // not asked.
        return found;
    }
    static void setLine(QWidget* d, const char* name, const QString& value) {
        auto* e = child<QLineEdit>(d, name);
        ASSERT_TRUE(e) << name;
        // Replaces the whole text at once; setText emits textChanged but not textEdited.
        e->setText(value);
    }
    static void choose(QWidget* d, const char* name, const QString& label) {
        auto* box = child<QComboBox>(d, name);
        ASSERT_TRUE(box) << name;
        // Matches the whole label with its case and gives -1 if there is none, which the assertion
        // catches before the box would be left without a selection.
        const int i = box->findText(label);
        ASSERT_GE(i, 0) << label.toStdString();
        box->setCurrentIndex(i);
    }
    static QStringList items(QWidget* d, const char* name) {
        settle();
        QStringList out;
        if (auto* box = child<QComboBox>(d, name))
            for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
        return out;
    }
    // Returns after the pending events have run, so the stored data or a follow-up question can be
    // checked next.
    void save(QWidget* d) {
        click(d, "saveButton");
        QApplication::processEvents();
    }

    DocList events(const std::string& raceId, const char* kind) { return races::raceEvents(*repo, raceId, kind); }
    // The last in the order raceEvents returns; a null document if there is no event of that kind.
    Doc lastEvent(const std::string& raceId, const char* kind) {
        const DocList all = events(raceId, kind);
        return all.empty() ? Doc() : all.back().second;
    }
};

}  // namespace zelvori::tests
