// Qt's own dialogs follow the chosen language where Qt ships texts for it.
#include "core/ui/qt_language.h"
#include "testing/screenshot.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// Looks for the same two catalogue names applyQtLanguage() loads, so a language without installed
// texts is passed over instead of failing. For "de" either qt_de.qm or qtbase_de.qm is enough.
bool qtCatalogFor(const char* lang) {
    const QDir dir(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    return dir.exists(QStringLiteral("qt_%1.qm").arg(QLatin1String(lang))) ||
           dir.exists(QStringLiteral("qtbase_%1.qm").arg(QLatin1String(lang)));
}

// Builds a new box on each call, so the text comes from the translator installed at that moment.
QString cancelText() {
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    return box.button(QDialogButtonBox::Cancel)->text();
}

// The label is a child of Qt's own widget dialog, so the native dialog is switched off before the
// lookup. Without such a label the result is empty and the comparison fails.
QString fileNameLabel() {
    QFileDialog d(nullptr, QStringLiteral("x"));
    d.setOption(QFileDialog::DontUseNativeDialog);
    auto* l = d.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    return l ? l->text() : QString();
}

}  // namespace

// The file dialog and the standard buttons change with the language, and back.
// Swedish has only Qt's older catalogue: its file dialog is Swedish, its
// standard buttons are not translated there.
TEST(QtLanguage, StandardDialogsFollowTheChosenLanguage) {
    // applyQtLanguage() replaces the process-wide default locale, so the one in use is kept here
    // and put back after the loop.
    const QLocale before;
    struct Case { const char* lang; const char* cancel; const char* fileName; };
    const Case cases[] = {
        {"de", "Abbrechen", "Datei&name:"},
        {"fi", "Peru", "Tiedosto&nimi:"},
        {"sv", nullptr, "Fil&namn:"},
    };
    int tried = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        if (!qtCatalogFor(c.lang)) continue;
        ++tried;
        applyQtLanguage(c.lang);
        EXPECT_TRUE(qtTranslationLoaded());
        if (c.cancel) EXPECT_EQ(cancelText().toStdString(), c.cancel);
        EXPECT_EQ(fileNameLabel().toStdString(), c.fileName);
        if (std::string_view(c.lang) == "sv") {
            QFileDialog d(nullptr, QStringLiteral("Välj fil"), QDir::tempPath());
            d.setOption(QFileDialog::DontUseNativeDialog);
            d.resize(640, 420);
            d.show();
            tests::saveScreenshot(&d, QStringLiteral("qt_file_dialog_sv"));
        }
        // English removes the translator, which tests the way back and gives the next language an
        // untranslated start.
        applyQtLanguage("en");
        EXPECT_FALSE(qtTranslationLoaded());
        EXPECT_EQ(cancelText(), QStringLiteral("Cancel"));
        EXPECT_EQ(fileNameLabel(), QStringLiteral("File &name:"));
    }
    QLocale::setDefault(before);
    // Skips only when no language had a catalogue; a single one found makes the test count.
    if (!tried) GTEST_SKIP() << "Qt's translations are not installed (qt6-translations-l10n)";
}
