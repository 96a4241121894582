/*
 * Checks the block through its real widgets: the tests click the state buttons, type into the note
 * fields and then compare the shared check map and the change counter. The fixture owns the window
 * and the map, and block() puts a new block over that same map, which lets a test draw a second
 * block and see the earlier answers in it. segment() and note() find widgets by object name and
 * "state" property, so these names are part of what is tested.
 */
#include "screens/equipment/eq_check.h"

#include "core/settings.h"
#include "core/ui/glyph_text.h"
#include "core/ui/theme.h"
#include "testing/screenshot.h"
#include "testing/doc_json.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;
using equipment::EqChecks;

namespace {

using zelvori::tests::j;

// The ids are deliberately usable as an order check: the list runs s1, c1, a1, while sorted by id
// it would run a1, c1, s1.
const DocList kItems = {
    {"s1", j(R"({"name":"Schlitten 2","type":"sled"})")},
    {"c1", j(R"({"name":"Trainingswagen","type":"cart"})")},
    {"a1", j(R"({"name":"ATV","type":"atv"})")},
};

// Gives null when the row or the state is missing, so a test that expects the button must have the
// row on show.
QPushButton* segment(QWidget* block, const std::string& id, const char* state) {
    auto* row = block->findChild<QWidget*>(qs("eqc-row-" + id));
    if (!row) return nullptr;
    for (auto* b : row->findChildren<QPushButton*>())
        if (b->property("state").toString() == QLatin1String(state)) return b;
    return nullptr;
}

QLineEdit* note(QWidget* block, const std::string& id) { return block->findChild<QLineEdit*>(qs("eqc-" + id)); }

struct EqCheckBlockTest : ::testing::Test {
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    EqChecks checks;
    int changes = 0;

    EqCheckBlockTest() {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        window.resize(420, 10);
    }
    // The layout hands the block to the window, which deletes it at the end; the returned pointer
    // is not owned by the test. The counter goes up once per callback.
    EqCheckBlock* block(const DocList& items) {
        auto* b = new EqCheckBlock(items, checks, [this] { ++changes; });
        layout->addWidget(b);
        window.show();
        return b;
    }
};

}  // namespace

TEST_F(EqCheckBlockTest, NoItemsShowNothing) {
    auto* b = block({});
    // isVisibleTo() looks at the block's own hidden flag below the window, so the result does not
    // hang on the window really being on screen.
    EXPECT_FALSE(b->isVisibleTo(&window));
    EXPECT_TRUE(checks.empty());
    EXPECT_TRUE(b->findChildren<QPushButton*>().isEmpty());
}

TEST_F(EqCheckBlockTest, AnswersAndNotes) {
    // Answered before the block exists, so the block has to take this entry over while it adds s1
    // and a1 itself, three in all.
    checks["c1"] = {"out", "Achse"};
    auto* b = block(kItems);
    EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("eqcTitle"))->text(), QStringLiteral("Gerätekontrolle"));
    EXPECT_EQ(b->findChild<QLabel*>(QStringLiteral("eqcHint"))->text(),
              QStringLiteral("🟢 in Ordnung · 🟡 Reparatur nötig · 🔴 außer Betrieb"));
    // Missing answers are added as "ok"; a given one is shown as chosen.
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks["s1"].state, "ok");
    EXPECT_TRUE(segment(b, "s1", "ok")->isChecked());
    EXPECT_TRUE(segment(b, "c1", "out")->isChecked());
    EXPECT_FALSE(note(b, "s1")->isVisibleTo(b));
    EXPECT_TRUE(note(b, "c1")->isVisibleTo(b));
    EXPECT_EQ(note(b, "c1")->text(), QStringLiteral("Achse"));
    EXPECT_EQ(note(b, "c1")->placeholderText(), QStringLiteral("Was ist kaputt?"));
    const auto names = b->findChildren<GlyphText*>(QStringLiteral("eqcName"));
    ASSERT_EQ(names.size(), 3);
    EXPECT_EQ(names[0]->glyphText(), zelvGlyph(0xE903) + QStringLiteral(" Schlitten 2"));

    QTest::mouseClick(segment(b, "s1", "repair"), Qt::LeftButton);
    EXPECT_EQ(checks["s1"].state, "repair");
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(note(b, "s1")->isVisibleTo(b));
    QTest::keyClicks(note(b, "s1"), QStringLiteral("Bremse"));
    EXPECT_EQ(checks["s1"].note, "Bremse");
    EXPECT_EQ(changes, 1);  // typing does not redraw

    // Back to "ok": the field goes, the note stays for a later change of mind.
    QTest::mouseClick(segment(b, "s1", "ok"), Qt::LeftButton);
    EXPECT_EQ(checks["s1"].state, "ok");
    EXPECT_FALSE(note(b, "s1")->isVisibleTo(b));
    EXPECT_EQ(checks["s1"].note, "Bremse");
    QTest::mouseClick(segment(b, "s1", "out"), Qt::LeftButton);
    EXPECT_EQ(note(b, "s1")->text(), QStringLiteral("Bremse"));
    // Three clicks, to "repair", "ok" and "out", make three calls; the typed note adds none.
    EXPECT_EQ(changes, 3);
}

TEST_F(EqCheckBlockTest, RedrawKeepsFieldsAndAnswers) {
    auto* b = block(kItems);
    QTest::mouseClick(segment(b, "c1", "repair"), Qt::LeftButton);
    QLineEdit* field = note(b, "c1");
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("Rad lose"));
    // A cursor in the middle of the text shows whether a redraw writes the field again, because
    // setText() would move it to the end.
    field->setCursorPosition(3);

    for (int i = 0; i < 3; ++i) b->setItems(kItems);
    QTest::qWait(0);  // let removed rows go
    EXPECT_EQ(note(b, "c1"), field);
    EXPECT_EQ(field->text(), QStringLiteral("Rad lose"));
    EXPECT_EQ(field->cursorPosition(), 3);
    // Three rows with three buttons each; a larger number would mean that a redraw made rows
    // twice.
    EXPECT_EQ(b->findChildren<QPushButton*>().size(), 9);

    // A row no longer shown goes; the order follows the list.
    b->setItems({kItems[2], kItems[1]});
    // Removed rows are deleted by the event loop and until then are still children of the block,
    // so the searches below would find s1 without this wait.
    QTest::qWait(0);
    EXPECT_FALSE(note(b, "s1"));
    EXPECT_EQ(b->findChildren<QPushButton*>().size(), 6);
    EXPECT_EQ(note(b, "c1"), field);

    // A block drawn anew over the same map shows every answer and note.
    auto* again = block(kItems);
    EXPECT_TRUE(segment(again, "c1", "repair")->isChecked());
    EXPECT_EQ(note(again, "c1")->text(), QStringLiteral("Rad lose"));
    // The row for s1 was removed from the first block, yet its answer is still in the map.
    EXPECT_TRUE(segment(again, "s1", "ok")->isChecked());
}

TEST_F(EqCheckBlockTest, Screenshot) {
    checks["c1"] = {"repair", "Bremse schleift"};
    checks["a1"] = {"out", "Kufe gebrochen"};
    auto* b = block(kItems);
    window.resize(420, window.sizeHint().height());
    QTest::qWait(10);
    tests::saveScreenshot(b, QStringLiteral("eq_check"));
    EXPECT_TRUE(segment(b, "s1", "ok")->isChecked());
}
