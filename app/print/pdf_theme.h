#pragma once
// The house style shared by every PDF: fonts, A4 page, margins, colours and
// the confidentiality footer.

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

namespace zelvori::print {

// A4 in points; landscape swaps the two.
inline constexpr double kA4Width = 595.28;
inline constexpr double kA4Height = 841.89;
inline constexpr double kHouseMargin = 56.69;  // 2 cm
inline constexpr double kTitleSize = 14;
inline constexpr double kHeaderCellSize = 9;
inline constexpr double kFooterSize = 8;
inline const QColor kHeaderFill{224, 224, 224};

// Font families of the embedded house fonts.
struct PdfTheme {
    QString regular;  // base and italic faces
    QString bold;     // bold and bold-italic faces
};

// The house fonts from the asset folder ("fonts/Inter-Regular.ttf" and
// "fonts/Inter-Bold.ttf"), loaded once per run; nothing when they cannot be
// loaded (the next call tries again), and the writer's default font is used.
std::optional<PdfTheme> pdfTheme();

// Where pdfTheme looks for "fonts/..."; the settings' asset folder unless set.
void setPdfAssetsDir(const QString& dir);

// A font of the house theme, or of the default theme when there is none.
QFont houseFont(double pointSize, bool bold = false);

// "Vertraulich – ..." and "Seite p/n" of the house footer.
QString confidentialText();
QString pageText(int page, int pages);

// The PDF writer rounds the page box to whole points; this sets the exact A4
// box (same byte length, so the file's offsets stay valid).
void exactA4MediaBox(QByteArray& pdf);

// "Zelvori · " + title, the start of every document title.
QString houseTitle(const QString& title);

}  // namespace zelvori::print
