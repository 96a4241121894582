#include "print/pdf_theme.h"

#include "core/settings.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

namespace zelvori::print {

namespace {

std::optional<PdfTheme>& cachedTheme() {
    static std::optional<PdfTheme> theme;
    return theme;
}

QString& assetsDirOverride() {
    static QString dir;
    return dir;
}

QString assetsDir() {
    if (!assetsDirOverride().isEmpty()) return assetsDirOverride();
    return AppSettings::instance().assetsDir();
}

// The first family of a font file added to the application's database, or
// nothing when the file is missing or no font.
std::optional<QString> loadFamily(const QString& path) {
    if (!QFile::exists(path)) return std::nullopt;
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) return std::nullopt;
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) return std::nullopt;
    return families.front();
}

// The writer's default: DejaVu Sans where the machine has it (it covers the
// umlauts and dashes of our texts), else whatever the platform offers.
QString defaultFamily() {
    static const QString family = [] {
        const QString dejavu = QStringLiteral("DejaVu Sans");
        if (QFontDatabase::families().contains(dejavu)) return dejavu;
        return QFont().family();
    }();
    return family;
}

}  // namespace

void setPdfAssetsDir(const QString& dir) {
    assetsDirOverride() = dir;
    cachedTheme().reset();
}

std::optional<PdfTheme> pdfTheme() {
    if (cachedTheme()) return cachedTheme();
    const QString dir = assetsDir();
    if (dir.isEmpty()) return std::nullopt;
    auto regular = loadFamily(dir + QStringLiteral("/fonts/Inter-Regular.ttf"));
    auto bold = loadFamily(dir + QStringLiteral("/fonts/Inter-Bold.ttf"));
    if (!regular || !bold) return std::nullopt;
    cachedTheme() = PdfTheme{*regular, *bold};
    return cachedTheme();
}

QFont houseFont(double pointSize, bool bold) {
    const auto theme = pdfTheme();
    QFont font(theme ? (bold ? theme->bold : theme->regular) : defaultFamily());
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    // No ligatures, so "fi" and "fl" come back as letters when text is copied or searched.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

QString confidentialText() {
    return tr("pr.confidential", "Vertraulich – Daten dieses Kennels, nur für berechtigte Personen des Kennels bestimmt.");
}

QString pageText(int page, int pages) { return tr("pr.page", "Seite {p}/{n}", Doc{{"p", page}, {"n", pages}}); }

void exactA4MediaBox(QByteArray& pdf) {
    pdf.replace("/MediaBox [0 0 595.000000 842.000000]", "/MediaBox [0 0 595.280000 841.890000]");
    pdf.replace("/MediaBox [0 0 842.000000 595.000000]", "/MediaBox [0 0 841.890000 595.280000]");
}

QString houseTitle(const QString& title) { return QStringLiteral("Zelvori · ") + title; }

}  // namespace zelvori::print
