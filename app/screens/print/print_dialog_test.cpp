/*
 * Runs the print dialogs against a fake platform and checks what reaches it. A test starts the
 * coroutine, waits for its dialog to become visible, clicks a button or rejects it, then waits
 * until the task is ready before looking at results. The evidence is the fake messenger's list of
 * calls, the file saved in the test folder and the bytes captured by the printing handler. The
 * fixture pins the clock and installs the messenger, both of which are global and are therefore
 * reset after each test.
 */
#include "screens/print/print_dialog.h"

#include "core/platform.h"
#include "core/settings.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "print/testing/pdf_probe.h"
#include "testing/fake_messenger.h"
#include "testing/screenshot.h"
#include "testing/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

// The title says 34 but there are just two rows; the number is only text for the title and file
// name checks. Each cell reads row id, hyphen, column id, such as "aki-chip", so the PDF text
// shows which columns were printed.
print::PrintTable dogs34() {
    print::PrintTable t;
    t.title = QStringLiteral("Hunde (34)");
    // The cell function keeps the bare pointer id beyond the loop, which works because it points
    // to a string literal.
    for (const char* id : {"name", "breed", "chip"})
        t.columns.push_back({id, QString::fromUtf8(id).toUpper(), [id](const std::string& row, const Doc&) { return QString::fromStdString(row + "-" + id); }, false});
    t.rows.push_back({"aki", Doc::object()});
    t.rows.push_back({"bo", Doc::object()});
    return t;
}

// Waits for a visible widget, not merely an existing one: a closed dialog of the same name may
// still await deletion when a test opens its second one, and findChild would return it. Callers
// assert the result, as it can be null when the wait ends.
template <class T>
T* openDialog(QWidget* context, const char* name) {
    T* found = nullptr;
    tests::waitUntil([&] {
        found = context->findChild<T*>(QString::fromUtf8(name));
        return found && found->isVisible();
    });
    return found;
}

}  // namespace

class PrintDialog : public ::testing::Test {
protected:
    void SetUp() override {
        AppSettings::instance().resetForTests();
        setPlatformMessenger(&messenger);
        // Appears in the report as "07.03.2025 09:30", which the column test looks for.
        pinNow(QDateTime(QDate(2025, 3, 7), QTime(9, 30)));
        dir = tests::tempDir(QStringLiteral("print_dialog"));
        // By default the user "chooses" saved.pdf in the test folder; a test can replace this
        // answer, as the cancelled file dialog does.
        messenger.answer(engine::kFileSelectorChannel, "saveFile", [this](const engine::Value&) { return engine::Value((dir + "/saved.pdf").toStdString()); });
        // Reads the file during the call, because printPdf deletes its temporary folder once it
        // finishes.
        messenger.answer(engine::kPrintingChannel, "printPdf", [this](const engine::Value& args) {
            QFile f(QString::fromStdString(args["path"].get<std::string>()));
            if (f.open(QIODevice::ReadOnly)) printed = f.readAll();
            return engine::Value(true);
        });
        window.resize(480, 640);
        window.show();
    }
    void TearDown() override {
        // The messenger is a member of the fixture and dies with it, so the global pointer must be
        // cleared first.
        setPlatformMessenger(nullptr);
        pinNow(std::nullopt);
    }
    // Members are destroyed in reverse order, so the window and any dialogs still in it go before
    // the messenger.
    tests::FakeMessenger messenger;
    QWidget window;
    QString dir;
    // Stays empty until the printing handler has read a file.
    QByteArray printed;
};

TEST_F(PrintDialog, ColumnChoiceEnablesOutputsAndSavesChosenColumns) {
    auto task = showPrintDialog(&window, dogs34());
    auto* d = openDialog<ZelvDialog>(&window, "printColumnsDialog");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->titleLabel()->text(), QStringLiteral("Spalten wählen – Hunde (34)"));
    auto* pdf = d->findChild<QPushButton*>(QStringLiteral("pdfButton"));
    auto* print = d->findChild<QPushButton*>(QStringLiteral("printButton"));
    ASSERT_TRUE(pdf && print);
    auto boxes = d->findChildren<QCheckBox*>();
    ASSERT_EQ(boxes.size(), 3);
    for (auto* b : boxes) EXPECT_TRUE(b->isChecked());
    tests::saveScreenshot(d, QStringLiteral("print_columns_dialog"));

    for (auto* b : boxes) b->setChecked(false);
    EXPECT_FALSE(pdf->isEnabled());
    EXPECT_FALSE(print->isEnabled());
    // Ticked in reverse of the table order and with breed left out; one ticked column is already
    // enough to enable both outputs.
    d->findChild<QCheckBox*>(QStringLiteral("column_chip"))->setChecked(true);
    d->findChild<QCheckBox*>(QStringLiteral("column_name"))->setChecked(true);
    EXPECT_TRUE(pdf->isEnabled());
    EXPECT_TRUE(print->isEnabled());

    QTest::mouseClick(pdf, Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return task.isReady(); }));
    // Exactly one call shows that saving did not also start a print job.
    ASSERT_EQ(messenger.calls.size(), 1u);
    EXPECT_EQ(messenger.calls[0].method, "saveFile");
    // In "Hunde (34)" the blank and the opening bracket together become one underscore, and the
    // closing bracket becomes another.
    EXPECT_EQ(messenger.calls[0].args["suggestedName"], "Hunde_34_.pdf");
    QFile saved(dir + "/saved.pdf");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const auto pages = tests::readPdf(saved.readAll());
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("Zelvori · Hunde (34)")));
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("aki-chip")));
    EXPECT_FALSE(pages[0].text.contains(QStringLiteral("aki-breed")));
    EXPECT_TRUE(pages[0].text.contains(QStringLiteral("07.03.2025 09:30")));
}

// Leaves the boxes untouched, so the job covers all columns. The job name carries the product
// prefix, which the suggested file name for saving does not.
TEST_F(PrintDialog, PrintUsesProductJobName) {
    auto task = showPrintDialog(&window, dogs34());
    auto* d = openDialog<ZelvDialog>(&window, "printColumnsDialog");
    ASSERT_TRUE(d);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("printButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return task.isReady(); }));
    ASSERT_EQ(messenger.calls.size(), 1u);
    EXPECT_EQ(messenger.calls[0].channel, engine::kPrintingChannel);
    EXPECT_EQ(messenger.calls[0].args["name"], "Zelvori – Hunde (34)");
    EXPECT_TRUE(printed.startsWith("%PDF"));
}

TEST_F(PrintDialog, GuestTableWithOnlyTotalShowsNothingToPrint) {
    print::PrintTable guests;
    guests.title = QStringLiteral("Leihhunde (0)");
    guests.columns.push_back({"owner", QStringLiteral("Besitzer"), [](const std::string&, const Doc&) { return QString(); }, true});
    // A row with the id "_total" is the summary row and does not count as content.
    guests.rows.push_back({"_total", Doc::object()});
    auto task = showPrintDialog(&window, guests);
    // No dialog is operated here: the task has to finish by itself after showing the toast.
    ASSERT_TRUE(tests::waitUntil([&] { return task.isReady(); }));
    EXPECT_EQ(window.findChild<ZelvDialog*>(), nullptr);
    ASSERT_TRUE(currentToast());
    EXPECT_EQ(currentToast()->text(), QStringLiteral("Nichts zu drucken."));
    EXPECT_TRUE(messenger.calls.empty());
}

// Covers two ways out, the cancel button and reject(). The counter only watches outputPdf, which
// takes a build function; for the column dialog the proof is that no platform call was made.
TEST_F(PrintDialog, CancelNeverBuilds) {
    int builds = 0;
    PdfBuildFn build = [&builds]() -> QCoro::Task<QByteArray> {
        ++builds;
        co_return QByteArray("%PDF-1.4");
    };
    auto t1 = outputPdf(&window, build, QStringLiteral("Krankenakte Bärli"));
    auto* d = openDialog<ZelvDialog>(&window, "outputPdfDialog");
    ASSERT_TRUE(d);
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("cancelButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return t1.isReady(); }));

    auto t2 = showPrintDialog(&window, dogs34());
    auto* d2 = openDialog<ZelvDialog>(&window, "printColumnsDialog");
    ASSERT_TRUE(d2);
    d2->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return t2.isReady(); }));
    EXPECT_EQ(builds, 0);
    EXPECT_TRUE(messenger.calls.empty());
}

TEST_F(PrintDialog, OutputPdfSavesAndPrintsUnderTheTitle) {
    int builds = 0;
    PdfBuildFn build = [&builds]() -> QCoro::Task<QByteArray> {
        ++builds;
        co_return QByteArray("%PDF-1.4 test");
    };
    auto t1 = outputPdf(&window, build, QStringLiteral("Krankenakte Bärli"));
    auto* d = openDialog<ZelvDialog>(&window, "outputPdfDialog");
    ASSERT_TRUE(d);
    tests::saveScreenshot(d, QStringLiteral("output_pdf_dialog"));
    QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("pdfButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return t1.isReady(); }));
    ASSERT_EQ(messenger.calls.size(), 1u);
    // The blank and the umlaut each turn into an underscore, while the print job below keeps the
    // title as written.
    EXPECT_EQ(messenger.calls[0].args["suggestedName"], "Krankenakte_B_rli.pdf");
    QFile saved(dir + "/saved.pdf");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("%PDF-1.4 test"));

    auto t2 = outputPdf(&window, build, QStringLiteral("Krankenakte Bärli"));
    auto* d2 = openDialog<ZelvDialog>(&window, "outputPdfDialog");
    ASSERT_TRUE(d2);
    QTest::mouseClick(d2->findChild<QPushButton*>(QStringLiteral("printButton")), Qt::LeftButton);
    ASSERT_TRUE(tests::waitUntil([&] { return t2.isReady(); }));
    ASSERT_EQ(messenger.calls.size(), 2u);
    // Unlike showPrintDialog, outputPdf adds no prefix to the job name.
    EXPECT_EQ(messenger.calls[1].args["name"], "Krankenakte Bärli");
    EXPECT_EQ(printed, QByteArray("%PDF-1.4 test"));
    // One build for each output: the second dialog does not reuse the first PDF.
    EXPECT_EQ(builds, 2);
}

TEST_F(PrintDialog, ATitleOfTwoLinesIsShownWhole) {
    applyZelvTheme(ThemeMode::light, 1.0);  // the title's own typeface
    PdfBuildFn build = []() -> QCoro::Task<QByteArray> { co_return QByteArray("%PDF-1.4"); };
    const QString title = QStringLiteral("Zelvori – Rennen Polarstern Sprint");
    auto t = outputPdf(&window, build, title);
    auto* d = openDialog<ZelvDialog>(&window, "outputPdfDialog");
    ASSERT_TRUE(d);
    // Lets pending layout work finish, so that the label has its real size when measured.
    QApplication::processEvents();
    QLabel* label = d->titleLabel();
    ASSERT_TRUE(label);
    // Measured in the label's own font, as it is drawn.
    const QFontMetrics fm(label->font());
    const QRect room = label->contentsRect();
    // The height of 10000 is just ample room, so the text wraps by width alone and the result is
    // the height it really needs.
    const QRect need = fm.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, label->text());
    // Guards the test itself: if the title fitted on one line, the checks below would say nothing
    // about two.
    EXPECT_GT(need.height(), fm.lineSpacing()) << "the title wraps";
    EXPECT_GE(room.height(), need.height());
    // An unchanged text means that no ellipsis was put in.
    EXPECT_EQ(label->text(), title);
    tests::saveScreenshot(d, QStringLiteral("output_pdf_dialog_two_lines"));
    d->reject();
    ASSERT_TRUE(tests::waitUntil([&] { return t.isReady(); }));
}

TEST_F(PrintDialog, CancelledFileDialogWritesNothingAndPlatformErrorsReachTheCaller) {
    // A null answer stands for a cancelled file dialog and replaces the default path from SetUp.
    messenger.answer(engine::kFileSelectorChannel, "saveFile", [](const engine::Value&) { return engine::Value(nullptr); });
    auto t1 = savePdf(QByteArray("%PDF"), QStringLiteral("a.pdf"));
    ASSERT_TRUE(tests::waitUntil([&] { return t1.isReady(); }));
    EXPECT_FALSE(QFile::exists(dir + "/saved.pdf"));

    messenger.answers.clear();  // the printing plugin answers "unimplemented"
    bool failed = false;
    // The exception surfaces where the task is awaited, so a small coroutine is needed to catch
    // it. The lambda must stay a named local, because its captures live in the lambda object and
    // not in the coroutine frame.
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await printPdf(QByteArray("%PDF"), QStringLiteral("Job"));
        } catch (const std::exception&) {
            failed = true;
        }
    };
    auto t2 = run();
    ASSERT_TRUE(tests::waitUntil([&] { return t2.isReady(); }));
    EXPECT_TRUE(failed);
}
