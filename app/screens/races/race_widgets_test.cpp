/*
 * Exercises the race widgets in a real window: two drawings judged by height and pixels, a text
 * field that saves when it loses focus, and two dialogs that answer through coroutines. Events are
 * pumped after layout and focus changes, since their effects arrive through the event loop. Dialog
 * answers are parked in an optional outside the coroutine, so a test can tell "still open" from an
 * answer that is itself empty.
 */
#include "screens/races/race_widgets.h"

#include "screens/races/race_screens_fixture.h"
#include "testing/screenshot.h"
#include "testing/doc_json.h"

#include <QImage>
#include <QLineEdit>
#include <QVBoxLayout>
#include <optional>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

using zelvori::tests::j;

// Runs a task to its end and leaves the result where the test can look. The task is taken by value
// so the coroutine frame owns it across the wait; out is a raw pointer, so the optional must
// outlive the task.
template <class T>
QCoro::Task<> keepAnswer(QCoro::Task<T> task, std::optional<T>* out) {
    *out = co_await std::move(task);
}

// Pixels that differ from the top-left one.
int drawnPixels(QWidget* w) {
    const QImage img = w->grab().toImage();
    // The corner counts as background, so this measure only works for drawings that leave pixel
    // (0, 0) untouched.
    const QRgb bg = img.pixel(0, 0);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != bg) ++n;
    return n;
}

struct RaceWidgets : tests::RaceScreensTest {};

}  // namespace

TEST_F(RaceWidgets, DrawingsTakeTheirBands) {
    auto* box = new QWidget(&window);
    auto* col = new QVBoxLayout(box);
    auto* flat = new ElevationProfile(j(R"([{"d":0,"ele":500},{"d":4,"ele":500}])"));
    // The second point lacks "ele", which leaves one elevation: too few for a line.
    auto* none = new ElevationProfile(j(R"([{"d":0,"ele":500},{"d":4}])"));
    auto* one = new TrackSketch(j(R"([{"lat":62.5,"lon":11.3}])"));
    auto* track = new TrackSketch(j(R"([{"lat":62.5,"lon":11.3},{"lat":62.6,"lon":11.5},{"lat":62.55,"lon":11.7}])"));
    for (QWidget* w : std::initializer_list<QWidget*>{flat, none, one, track}) col->addWidget(w);
    box->resize(400, 600);
    box->show();
    QApplication::processEvents();
    EXPECT_EQ(flat->height(), 140);
    EXPECT_EQ(none->height(), 140);
    EXPECT_EQ(drawnPixels(none), 0) << "fewer than two elevations leave the band empty";
    EXPECT_GT(drawnPixels(flat), 0);
    // A flat profile runs along the bottom margin: drawn pixels only around y = 132.
    const QImage img = flat->grab().toImage();
    // The band is 140 high, so y = 132 lies 8 pixels above its lower edge and y = 70 is the
    // middle. Checking both rules out a flat line that is centred instead.
    EXPECT_NE(img.pixel(200, 132), img.pixel(0, 0));
    EXPECT_EQ(img.pixel(200, 70), img.pixel(0, 0));
    EXPECT_EQ(one->height(), 0);
    EXPECT_EQ(track->height(), 170);
    EXPECT_GT(drawnPixels(track), 0);

    // Only a different list asks for a repaint.
    const int before = flat->repaints();
    // Parsed anew but equal in content, so the comparison has to be by value, not by identity.
    flat->setProfile(j(R"([{"d":0,"ele":500},{"d":4,"ele":500}])"));
    EXPECT_EQ(flat->repaints(), before);
    flat->setProfile(j(R"([{"d":0,"ele":500},{"d":4,"ele":520}])"));
    EXPECT_EQ(flat->repaints(), before + 1);
    // Going from one point to three opens the band from 0 to 170. No events are pumped in between,
    // so the height must be in force when setTrack() returns.
    one->setTrack(track->track());
    EXPECT_EQ(one->height(), 170);
    tests::saveScreenshot(box, QStringLiteral("race_widgets_drawings"));
}

TEST_F(RaceWidgets, SaveOnBlurField) {
    QStringList saved;
    auto* field = new SaveOnBlurField(QStringLiteral("läuft gut"), QStringLiteral("Notiz"), [&](const QString& t) { saved << t; },
                                      true, &window);
    auto* other = new QLineEdit(&window);
    auto* box = new QVBoxLayout(&window);
    box->addWidget(field);
    box->addWidget(other);
    // Qt hands keyboard focus only to widgets of the active window; without this the focus changes
    // below would not reach the field.
    window.activateWindow();
    QApplication::processEvents();

    // Focused and left without a change: nothing.
    field->edit()->setFocus();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(saved.isEmpty());

    // Changed and left: once, trimmed.
    field->edit()->setFocus();
    field->edit()->setText(QStringLiteral("  müde  "));
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(saved, QStringList{QStringLiteral("müde")});

    // Enter saves every time, changed or not.
    saved.clear();
    // Makes the trimmed text the starting value, so neither Return below brings a change and both
    // must still save.
    field->setInitial(QStringLiteral("müde"));
    field->edit()->setFocus();
    QTest::keyClick(field->edit(), Qt::Key_Return);
    QTest::keyClick(field->edit(), Qt::Key_Return);
    EXPECT_EQ(saved, (QStringList{QStringLiteral("müde"), QStringLiteral("müde")}));

    // A later initial text does not replace what the field shows.
    field->setInitial(QStringLiteral("anders"));
    EXPECT_EQ(field->edit()->text(), QStringLiteral("  müde  "));

    // While a rebuild holds saves, losing the focus saves nothing.
    saved.clear();
    field->edit()->setFocus();
    {
        // The events are pumped while hold is alive, so the focus loss is handled inside its
        // scope. The shown text differs from the initial "anders", which means a blur without the
        // hold would have something to save.
        SaveOnBlurField::Hold hold;
        other->setFocus();
        QApplication::processEvents();
    }
    EXPECT_TRUE(saved.isEmpty());

    auto* off = new SaveOnBlurField(QStringLiteral("fest"), QStringLiteral("Notiz"), [&](const QString& t) { saved << t; }, false,
                                    &window);
    EXPECT_FALSE(off->edit()->isEnabled());
    EXPECT_EQ(off->edit()->focusPolicy(), Qt::NoFocus);
}

TEST_F(RaceWidgets, AskNumberReadsSignedWholeNumbers) {
    struct Case { const char* typed; std::optional<long long> want; };
    // Blanks around a number are accepted, a decimal comma is not. An emptied field gives no
    // number rather than falling back to the preset 12.
    const Case cases[] = {{" 9 ", 9}, {"9,5", std::nullopt}, {"-3", -3}, {"", std::nullopt}, {"zwölf", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The outer optional says whether the dialog has answered, the inner one whether the
        // answer is a number.
        std::optional<std::optional<long long>> answer;
        [[maybe_unused]] auto t = keepAnswer(askNumber(&window, QStringLiteral("Hunde"), 12), &answer);
        auto* d = dialog<ZelvDialog>("askNumber");
        ASSERT_TRUE(d);
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("numberField"));
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), QStringLiteral("12"));
        edit->setText(QString::fromUtf8(c.typed));
        // Enter does not confirm.
        QTest::keyClick(edit, Qt::Key_Return);
        QApplication::processEvents();
        EXPECT_FALSE(answer.has_value());
        EXPECT_TRUE(d->isVisible());
        click(d, "okButton");
        ASSERT_TRUE(tests::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, c.want);
    }
    std::optional<std::optional<long long>> answer;
    [[maybe_unused]] auto t = keepAnswer(askNumber(&window, QStringLiteral("Hunde"), 12), &answer);
    auto* d = dialog<ZelvDialog>("askNumber");
    ASSERT_TRUE(d);
    tests::saveScreenshot(d, QStringLiteral("race_ask_number"));
    click(d, "cancelButton");
    ASSERT_TRUE(tests::waitUntil([&] { return answer.has_value(); }));
    // Cancel gives the same empty answer as unreadable input, so a caller cannot tell the two
    // apart.
    EXPECT_FALSE(answer->has_value());
}

TEST_F(RaceWidgets, AskYesNo) {
    for (const char* button : {"confirmButton", "cancelButton"}) {
        SCOPED_TRACE(button);
        std::optional<bool> answer;
        [[maybe_unused]] auto t = keepAnswer(askYesNo(&window, QStringLiteral("Wirklich?"), QStringLiteral("Nein"), QStringLiteral("Ja")),
                                             &answer);
        auto* d = dialog<ZelvDialog>("askYesNo");
        ASSERT_TRUE(d);
        // Passes when there is no title label, when it is hidden or when its text is empty.
        EXPECT_FALSE(d->titleLabel() && d->titleLabel()->isVisible() && !d->titleLabel()->text().isEmpty());
        EXPECT_EQ(d->findChild<QPushButton*>(QStringLiteral("confirmButton"))->text(), QStringLiteral("Ja"));
        click(d, button);
        ASSERT_TRUE(tests::waitUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, std::string(button) == "confirmButton");
    }
}
