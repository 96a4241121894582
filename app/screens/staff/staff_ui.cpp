#include "screens/staff/staff_ui.h"

#include "core/ui/colors.h"
#include "core/ui/text_size.h"
#include "data/dog_repository.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QAbstractTextDocumentLayout>
#include <QTextCursor>
#include <algorithm>

namespace zelvori::screens {

std::string signedInName(const DogRepository& repo) {
    const std::string& name = repo.membership().name;
    return name.empty() ? repo.email() : name;
}

QLabel* mutedLine(const QString& text, int pixelSize, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(parent).muted.name()));
    setTextPixels(l, pixelSize);
    return l;
}

QPlainTextEdit* shortTextField(int minLines, int maxLines, int maxChars, QWidget* parent) {
    auto* edit = new QPlainTextEdit(parent);
    edit->setTabChangesFocus(true);
    auto fit = [edit, minLines, maxLines] {
        // A plain text document measures its height in lines.
        const int lines = static_cast<int>(edit->document()->documentLayout()->documentSize().height());
        // On top of the lines: the document's margins, the theme's 6 px padding
        // and 1 px border on each side, and the pixel or two the edit keeps
        // spare below its last line. Less brings a scroll bar into a field
        // that holds all its lines.
        const int chrome = 2 * static_cast<int>(edit->document()->documentMargin()) + 14 + 2;
        edit->setFixedHeight(edit->fontMetrics().lineSpacing() * std::clamp(lines, minLines, maxLines) + chrome);
    };
    fit();
    QObject::connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, edit, fit);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxChars] {
        const QString text = edit->toPlainText();
        if (maxChars <= 0 || text.size() <= maxChars) return;
        edit->setPlainText(text.left(maxChars));
        edit->moveCursor(QTextCursor::End);
    });
    return edit;
}

}  // namespace zelvori::screens
