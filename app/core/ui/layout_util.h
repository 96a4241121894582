#pragma once
// Emptying a layout before a screen builds its content anew; sizing a text box
// by its lines; the message line under a field.

#include <QString>

class QLabel;
class QLayout;
class QPlainTextEdit;
class QWidget;

namespace zelvori {

// Removes every item of `layout`, and of the layouts nested in it, at once:
// their widgets leave the widget tree now (hidden, no longer found as
// children) and are deleted when the event loop comes round, so a click
// that led to the rebuild may still finish; nested layouts and spacers are
// deleted. The layout itself stays, empty.
void clearLayout(QLayout* layout);

// A fixed height that shows `lines` lines of the box's text whole: its font,
// the document's margin and what the style puts around it (border, padding).
void fitTextLines(QPlainTextEdit* edit, int lines);

// The message under a field ("Pflichtfeld", "Bitte eine Zahl eingeben") in the
// danger colour, hidden at first. Its line stays reserved while it is hidden,
// so nothing below it (the dialog's buttons) moves when it comes or goes.
QLabel* fieldMessage(const QString& objectName, QWidget* context, const QString& text = {});

}  // namespace zelvori
