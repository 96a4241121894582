#pragma once
// Small pieces the staff screens share.

#include <QColor>
#include <QString>
#include <string>

class QLabel;
class QPlainTextEdit;
class QWidget;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// The colours of a sick note and of other requests and errors.
inline const QColor kLeaveRed{0xE0, 0x71, 0x5A};
inline const QColor kLeaveAmber{0xF2, 0xC1, 0x4E};
// Leave notes and decision reasons are short.
inline constexpr int kLeaveNoteMax = 200;

// The signed-in member's display name: the membership's name, else the e-mail.
std::string signedInName(const DogRepository& repo);
// A muted line of `pixelSize` px that wraps.
QLabel* mutedLine(const QString& text, int pixelSize, QWidget* parent = nullptr);
// A text field that takes at most `maxChars` characters (none: no cap) and
// grows with its text from `minLines` to `maxLines` lines high.
QPlainTextEdit* shortTextField(int minLines, int maxLines, int maxChars, QWidget* parent = nullptr);

}  // namespace zelvori::screens
