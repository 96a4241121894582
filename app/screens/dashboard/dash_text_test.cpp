// The row text measures itself exactly as a QLabel with the same text, font
// and settings does: preferred and least size and the height for every width.
#include "screens/dashboard/dash_widgets.h"

#include "testing/label_measure.h"

#include <gtest/gtest.h>

using namespace zelvori::screens;

TEST(DashText, MeasuresAsAQLabel) { zelvori::tests::expectMeasuresAsQLabel<DashText>(); }
