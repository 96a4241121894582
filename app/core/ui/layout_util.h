#pragma once
// Emptying a layout before a screen builds its content anew.

class QLayout;

namespace zelvori {

// Removes every item of `layout`, and of the layouts nested in it, at once:
// their widgets leave the widget tree now (hidden, no longer found as
// children) and are deleted when the event loop comes round, so a click
// that led to the rebuild may still finish; nested layouts and spacers are
// deleted. The layout itself stays, empty.
void clearLayout(QLayout* layout);

}  // namespace zelvori
