/*
 * Drives the line-up form as a user would, with clicks and keys on real widgets, and checks the
 * form's working copy, the toasts and the stored documents. The fixture owns the dogs, a counter
 * for the done callback and the current form. Graphic tests go through a tap on a slot followed by
 * a choice in the sheet, with the event loop run in between so that rebuilds and coroutines can
 * finish.
 */
#include "screens/training/lineup_form.h"

#include "screens/training/lineup_warn.h"
#include "screens/training/training_screens_fixture.h"
#include "testing/screenshot.h"

#include <QBuffer>
#include <QComboBox>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// Provides three stored dogs and one id that belongs to no dog.
struct LineupFormTest : tests::TrainingScreensTest {
    std::string alf, bo, cleo, gone;
    int done = 0;
    QVBoxLayout* host = nullptr;
    std::vector<LineupForm*> forms;

    LineupFormTest() {
        alf = addDog(R"({"name":"Alf","leader":true})");
        bo = addDog(R"({"name":"Bo"})");
        cleo = addDog(R"({"name":"Cleo"})");
        gone = "d-gone";
        host = new QVBoxLayout(&window);
    }

    // Deletes the previous form first, so the window holds just one and a test may call this
    // repeatedly. The done counter keeps counting across forms.
    LineupForm* form(std::optional<std::string> id = std::nullopt, Doc doc = Doc::object()) {
        for (auto* f : forms) delete f;
        forms.clear();
        auto* f = new LineupForm(*repo, std::move(id), doc, [this] { ++done; });
        host->addWidget(f);
        forms.push_back(f);
        settle();
        return f;
    }
    // Runs the event loop briefly, so queued rebuilds happen and replaced widgets are deleted.
    // Widget pointers taken from the form before this call may be gone afterwards.
    static void settle() { QTest::qWait(1); }

    // Taps a slot of the graphic as the user does.
    void tap(LineupForm* f, int row, bool left) {
        settle();
        // A failed assertion in a helper leaves only the helper; the test itself goes on.
        ASSERT_TRUE(f->graphic());
        QTest::mouseClick(f->graphic(), Qt::LeftButton, {}, f->graphic()->slotArea({row, left}).center());
        settle();
    }
    // Chooses an entry of the sheet a filled slot opens.
    void choose(const char* key) {
        BottomSheet* s = sheet();
        ASSERT_TRUE(s);
        auto* b = s->findChild<QPushButton*>(QStringLiteral("slotChoice_") + QLatin1String(key));
        ASSERT_TRUE(b);
        QTest::mouseClick(b, Qt::LeftButton);
        // The form acts on the choice only after its coroutine resumes, so the sheet has to go
        // first and settling then covers the rebuild.
        ASSERT_TRUE(tests::waitUntil([&] { return BottomSheet::openOver(&window) == nullptr; }));
        settle();
    }
    const Doc& only() {
        // Reports a wrong count without stopping; the first entry is returned as a reference into
        // the repository.
        EXPECT_EQ(repo->collection("teams").size(), 1u);
        return repo->collection("teams").begin()->second;
    }
};

}  // namespace

TEST_F(LineupFormTest, NameIsRequiredAndANameAloneSavesAnEmptyLineup) {
    // A name of spaces counts as none, because the form trims it before the check.
    for (const char* blank : {"", "   "}) {
        SCOPED_TRACE(std::string("name \"") + blank + "\"");
        LineupForm* f = form();
        f->nameField()->setText(QString::fromUtf8(blank));
        QTest::mouseClick(f->saveButton(), Qt::LeftButton);
        EXPECT_EQ(toastText(), QStringLiteral("Bitte einen Namen für die Aufstellung eingeben."));
        EXPECT_TRUE(repo->collection("teams").empty());
        EXPECT_EQ(done, 0);
    }
    LineupForm* f = form();
    EXPECT_FALSE(f->cancelButton()) << "a new line-up has no cancel button";
    f->nameField()->setText(QStringLiteral("  Langstrecke  "));
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("Aufstellung gespeichert"));
    // The name is stored without its outer spaces. All six named slots are written even when
    // empty, while the pair list is simply empty.
    const Doc& saved = only();
    EXPECT_EQ(saved["name"], "Langstrecke");
    EXPECT_EQ(saved["slots"].dump(),
              R"({"leaderL":"","leaderR":"","swingL":"","swingR":"","team":[],"wheelL":"","wheelR":""})");
    // The refused attempts did not run the callback, so this save is the first to count.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(f->nameField()->text(), QString()) << "a new line-up's form is cleared";
}

TEST_F(LineupFormTest, DuplicatesAreRefusedEmptyPairsDroppedAndGoalsKept) {
    // A stored line-up with Bo twice (the editors never offer a taken dog).
    Doc stored = Doc::parse(R"({"name":"Alt","wg202511":30,"wg202512":null})");
    // Bo stands in swing left and in the right half of the only pair, which is row 2 of the
    // graphic.
    stored["slots"] = Doc{{"leaderL", alf}, {"swingL", bo}, {"team", {{{"l", ""}, {"r", bo}}}}};
    const std::string id = repo->add("teams", stored);
    LineupForm* f = form(id, repo->collection("teams").at(id));
    ASSERT_TRUE(f->cancelButton());
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("Ein Hund ist mehrfach eingesetzt: Bo"));
    // The refusal must leave the stored document untouched, not just show the toast.
    EXPECT_EQ(repo->collection("teams").at(id)["slots"]["swingL"], bo);
    EXPECT_EQ(done, 0);

    // Clear swingL and add an empty pair after the right-only one: only that one is stored.
    tap(f, 1, true);
    choose("remove");
    f->setGraphicMode(false);
    QTest::mouseClick(f->addPairButton(), Qt::LeftButton);
    settle();
    // The working copy keeps the empty pair, two in all; it disappears only in the saved document
    // checked below.
    EXPECT_EQ(f->pairs().size(), 2u);
    f->nameField()->setText(QStringLiteral("Neu"));
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("Aufstellung gespeichert"));
    const Doc& saved = repo->collection("teams").at(id);
    EXPECT_EQ(saved["name"], "Neu");
    EXPECT_EQ(saved["slots"]["team"].dump(), R"([{"l":"","r":")" + bo + R"("}])");
    EXPECT_EQ(saved["slots"]["swingL"], "");
    // The form knows nothing of this field, so it survives only because an edit patches the
    // document instead of replacing it.
    EXPECT_EQ(saved["wg202511"], 30) << "weekly goals stay";
    EXPECT_TRUE(saved.contains("wg202512"));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(f->nameField()->text(), QStringLiteral("Neu")) << "an edit keeps the form";
    QTest::mouseClick(f->cancelButton(), Qt::LeftButton);
    // Cancelling runs the same callback as saving, which takes the counter from 1 to 2.
    EXPECT_EQ(done, 2);
}

TEST_F(LineupFormTest, MovingADogInTheGraphic) {
    Doc doc = Doc::object();
    doc["slots"] = Doc{{"leaderL", alf}, {"swingL", bo}};
    LineupForm* f = form(std::nullopt, doc);
    // Lead is row 0 and swing row 1, so without pairs the wheel follows directly.
    const int wheel = 2;  // no pair rows

    // Onto an empty slot: the dog moves.
    tap(f, 0, true);
    BottomSheet* s = sheet();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->findChild<QLabel*>(QStringLiteral("slotChoicesTitle"))->text(), QStringLiteral("Alf"));
    choose("move");
    // Choosing "move" changes no slot yet; it only remembers the source, here lead left.
    ASSERT_EQ(f->moveFrom(), (SlotRef{0, true}));
    EXPECT_EQ(toastText(), QStringLiteral("Zielposition antippen"));
    EXPECT_EQ(f->graphic()->edgeColor({0, true}).rgba(), TeamGraphic::kAccent);
    ASSERT_TRUE(f->cancelMoveButton());
    // The target was empty, so the swap hands its empty value back to the source.
    tap(f, wheel, false);
    EXPECT_EQ(f->_get(0, true), "");
    EXPECT_EQ(f->_get(wheel, false), alf);
    EXPECT_FALSE(f->moveFrom());

    // Onto a filled slot: the two swap.
    tap(f, wheel, false);
    choose("move");
    // Before this tap the wheel's right slot holds Alf and swing left holds Bo.
    tap(f, 1, true);
    EXPECT_EQ(f->_get(1, true), alf);
    EXPECT_EQ(f->_get(wheel, false), bo);

    // Onto itself: the move only ends.
    tap(f, 1, true);
    choose("move");
    // Source and target are the same slot, so both writes of the swap store Alf again.
    tap(f, 1, true);
    EXPECT_FALSE(f->moveFrom());
    EXPECT_EQ(f->_get(1, true), alf);

    // "Abbrechen" and a mode switch drop a move.
    tap(f, 1, true);
    choose("move");
    // The button exists only while a move is pending, so it is fetched after the choice.
    QTest::mouseClick(f->cancelMoveButton(), Qt::LeftButton);
    EXPECT_FALSE(f->moveFrom());
    tap(f, 1, true);
    choose("move");
    // Switching the view ends the move as well, and Alf stays where he was.
    QTest::mouseClick(f->listButton(), Qt::LeftButton);
    EXPECT_FALSE(f->moveFrom());
    EXPECT_FALSE(f->graphicMode());
    EXPECT_EQ(f->_get(1, true), alf);
}

TEST_F(LineupFormTest, PickingAndRemovingInTheGraphic) {
    const std::string rex = repo->add("guests", Doc{{"name", "Rex"}, {"owner", "Berger"}});
    LineupForm* f = form();
    // An empty slot opens the picker straight away.
    tap(f, 0, true);
    BottomSheet* s = sheet();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->objectName(), QStringLiteral("dogPickSheet"));
    QTest::mouseClick(buttons(s, "pickDog").front(), Qt::LeftButton);  // Alf, the lead dog
    // The pick arrives through a coroutine after the sheet closes, so the test waits for the slot
    // itself to change.
    ASSERT_TRUE(tests::waitUntil([&] { return f->_get(0, true) == alf; }));
    settle();
    EXPECT_EQ(f->graphic()->label({0, true}), QStringLiteral("Alf 🏅"));
    EXPECT_EQ(f->graphic()->ring({0, true})->rgba(), 0xFF4CC38Au);

    // "Austauschen" opens the picker without the slot's dog; a guest has no ring.
    tap(f, 0, true);
    choose("replace");
    s = sheet();
    ASSERT_TRUE(s);
    // Alf still occupies the slot while the picker is open and so counts as taken; only Bo and
    // Cleo are left.
    EXPECT_EQ(ids(buttons(s, "pickDog")), (std::vector<std::string>{bo, cleo}));
    // The search text fits Rex, the only guest in the repository.
    QTest::keyClicks(s->findChild<QLineEdit*>(QStringLiteral("pickSearch")), QStringLiteral("re"));
    QTest::mouseClick(buttons(s, "pickGuest").front(), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return f->_get(0, true) == rex; }));
    settle();
    EXPECT_EQ(f->graphic()->label({0, true}), QStringLiteral("Rex 🎫"));
    EXPECT_FALSE(f->graphic()->ring({0, true}));

    // Dismissing the choices changes nothing; "Entfernen" empties the slot.
    tap(f, 0, true);
    // Esc closes the sheet without a result, and the form then leaves the slot alone.
    QTest::keyClick(sheet(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(f->_get(0, true), rex);
    tap(f, 0, true);
    choose("remove");
    EXPECT_EQ(f->_get(0, true), "");
}

TEST_F(LineupFormTest, RowsInGraphicAndListMode) {
    Doc doc = Doc::object();
    // Two pairs: row 2 holds Alf on its left and row 3 is empty.
    doc["slots"] = Doc{{"team", {{{"l", alf}, {"r", ""}}, {{"l", ""}, {"r", ""}}}}};
    LineupForm* f = form(std::nullopt, doc);
    // Row 3 is the second pair, the empty one, since pairs start at row 2.
    ASSERT_EQ(f->graphic()->removableRow(), 3);
    QTest::mouseClick(f->graphic(), Qt::LeftButton, {}, f->graphic()->removeRowArea().center());
    settle();
    EXPECT_EQ(f->pairs().size(), 1u);
    EXPECT_FALSE(f->graphic()->removableRow()) << "the last row now holds a dog";
    QTest::mouseClick(f->graphic(), Qt::LeftButton, {}, f->graphic()->addRowArea().center());
    settle();
    EXPECT_EQ(f->pairs().size(), 2u);

    // List mode: every pair row can be removed, a filled one too.
    f->setGraphicMode(false);
    settle();
    // The fields follow the order of the graphic's rows, with the pairs between swing and wheel.
    EXPECT_EQ(f->slotLabels(),
              (QStringList{QStringLiteral("Leader (links)"), QStringLiteral("Leader (rechts)"), QStringLiteral("Swing (links)"),
                           QStringLiteral("Swing (rechts)"), QStringLiteral("Team-Hund #1 (links)"),
                           QStringLiteral("Team-Hund #1 (rechts)"), QStringLiteral("Team-Hund #2 (links)"),
                           QStringLiteral("Team-Hund #2 (rechts)"), QStringLiteral("Wheel (links)"),
                           QStringLiteral("Wheel (rechts)")}));
    ASSERT_EQ(f->pairCloseButtons().size(), 2u);
    // The first pair still holds Alf; closing it removes him too and leaves the empty pair added
    // above.
    QTest::mouseClick(f->pairCloseButtons().front(), Qt::LeftButton);
    settle();
    ASSERT_EQ(f->pairs().size(), 1u);
    EXPECT_EQ(f->pairs()[0], (training::PairRow{"", ""}));
}

TEST_F(LineupFormTest, ListFieldsOfferFreeDogsAndKeepAStoredIdThatIsGone) {
    Doc doc = Doc::object();
    doc["slots"] = Doc{{"leaderL", gone}, {"leaderR", bo}};
    LineupForm* f = form(std::nullopt, doc);
    f->setGraphicMode(false);
    settle();
    QComboBox* leftLead = f->slotField(QStringLiteral("Leader (links)"));
    ASSERT_TRUE(leftLead);
    // The field shows the dash although the slot still holds the unknown id, so opening the list
    // alone loses nothing.
    EXPECT_EQ(leftLead->currentText(), QStringLiteral("–"));
    EXPECT_EQ(f->_get(0, true), gone);
    QStringList offered;
    for (int i = 0; i < leftLead->count(); ++i) offered << leftLead->itemText(i);
    EXPECT_EQ(offered, (QStringList{QStringLiteral("–"), QStringLiteral("🟢 Alf"), QStringLiteral("🟢 Cleo")}))
        << "Bo stands in another slot";
    EXPECT_EQ(f->slotField(QStringLiteral("Leader (rechts)"))->currentText(), QStringLiteral("🟢 Bo"));
    EXPECT_EQ(leftLead->focusPolicy(), Qt::StrongFocus);

    // Choosing sets the slot; the warnings card follows the dogs.
    emit leftLead->activated(2);
    settle();
    EXPECT_EQ(f->_get(0, true), cleo);
    ASSERT_TRUE(f->warnings());
    EXPECT_TRUE(f->warnings()->shown());
    EXPECT_TRUE(f->warnings()->lines().isEmpty());
}

TEST_F(LineupFormTest, OnlyManagersSave) {
    // The form gets a repository whose member is a guide. A valid name is entered, so a missing
    // name cannot be what stops the save.
    repo = makeRepo(Role::guide);
    LineupForm* f = form();
    f->nameField()->setText(QStringLiteral("Guide"));
    QTest::mouseClick(f->saveButton(), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("Keine Berechtigung"));
    EXPECT_TRUE(repo->collection("teams").empty());
    EXPECT_EQ(done, 0);
}

// Fills a line-up with varied cases: a photo, a dog marked for the vet, an open observation, a
// guest and an empty pair. It then saves one picture per view; it makes no assertions of its own.
TEST_F(LineupFormTest, Screenshots) {
    const std::string dina = addDog(R"({"name":"Dina","needsVet":true})");
    const std::string emil = addDog(R"({"name":"Emil"})");
    repo->add("observations", Doc{{"dogId", emil}, {"text", "Pfote geschont"}, {"resolved", false}});
    const std::string rex = repo->add("guests", Doc{{"name", "Rex"}, {"owner", "Berger"}});
    // A photo for Alf: the slot shows it clipped to the circle.
    QImage photo(120, 120, QImage::Format_RGB32);
    QPainter paint(&photo);
    QLinearGradient g(0, 0, 120, 120);
    g.setColorAt(0, QColor(0xC9A27E));
    g.setColorAt(1, QColor(0x5B4636));
    paint.fillRect(photo.rect(), g);
    // Painting has to be finished before the image is encoded.
    paint.end();
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    photo.save(&buf, "JPEG", 80);
    // Works on a copy of the stored dog, so its other fields are kept when it is saved again with
    // the photo.
    Doc withPhoto = repo->dogs().at(alf);
    withPhoto["photo"] = "data:image/jpeg;base64," + jpeg.toBase64().toStdString();
    repo->save(alf, withPhoto);
    Doc doc = Doc{{"name", "Langstrecke Samstag"}};
    doc["slots"] = Doc{{"leaderL", alf}, {"leaderR", bo}, {"swingL", emil}, {"swingR", dina},
                       {"team", {{{"l", cleo}, {"r", rex}}, {{"l", ""}, {"r", ""}}}}};
    const std::string id = repo->add("teams", doc);
    for (bool graphic : {true, false}) {
        auto* page = new QScrollArea;
        // Closing the page at the end of the loop then also deletes it, together with the form
        // inside.
        page->setAttribute(Qt::WA_DeleteOnClose);
        page->setWidgetResizable(true);
        auto* inner = new QWidget;
        auto* col = new QVBoxLayout(inner);
        col->setContentsMargins(16, 16, 16, 16);
        auto* f = new LineupForm(*repo, id, repo->collection("teams").at(id), [] {});
        col->addWidget(f);
        page->setWidget(inner);
        f->setGraphicMode(graphic);
        page->resize(480, 600);
        page->show();
        settle();
        // The content's height is known once it has been laid out at this width; the page then
        // grows to it, so the picture shows the whole form without scrolling.
        page->resize(480, inner->sizeHint().height() + 4);
        settle();
        tests::saveScreenshot(page, graphic ? QStringLiteral("lineup_form_graphic") : QStringLiteral("lineup_form_list"));
        page->close();
    }
}
