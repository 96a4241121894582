#pragma once
// Text sizes that follow the text-size setting on a shown widget.

class QWidget;

namespace zelvori {

// The text zoom the theme applies (1.0 at normal size).
double currentTextZoom();

// `factor` times the application's text size, or `px` pixels at normal size;
// set now and again after every settings change, for as long as the widget lives.
void followTextSize(QWidget* widget, double factor);
void setTextPixels(QWidget* widget, int px);

}  // namespace zelvori
