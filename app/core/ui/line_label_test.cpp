/*
 * Checks that a LineLabel reports the sizes a plain QLabel reports for the same text and form, and
 * that equal lines share one measurement. Pairs of labels are formed alike, their sizes are
 * collected into a comparable struct, and the two structs are compared. The table of measurements
 * outlives each test, so sharing is shown by a count that does not grow, not by a fixed number.
 */
#include "core/ui/line_label.h"

#include "core/ui/theme.h"
#include "testing/label_measure.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zelvori;

namespace {

// What a layout asks of a label: its hints and its height at a few widths.
struct LineSizes {
    QSize hint, minimum;
    std::vector<int> heights;
    bool operator==(const LineSizes&) const = default;
};

// Makes seven requests, two hints and five heights, so a label new to the table adds up to seven
// entries.
LineSizes sizesOf(const QLabel& l) {
    LineSizes s{l.sizeHint(), l.minimumSizeHint(), {}};
    for (int w : {0, 40, 120, 316, 2000}) s.heights.push_back(l.heightForWidth(w));
    return s;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineSizes; a failed comparison then prints readable sizes.
void PrintTo(const LineSizes& s, std::ostream* os) {
    *os << s.hint.width() << "x" << s.hint.height() << " min " << s.minimum.width() << "x" << s.minimum.height() << " h";
    for (int h : s.heights) *os << " " << h;
}

// The same line as a plain label and as a line label, formed alike by `form`, under one parent.
template <class Form>
void expectSameSizes(const QString& text, Form form) {
    QWidget host;
    auto* col = new QVBoxLayout(&host);
    auto* plain = new QLabel(text, &host);
    // Held as a QLabel pointer so that both labels fit one initializer list; the size calls are
    // virtual and still reach the LineLabel versions.
    QLabel* line = new LineLabel(text, &host);
    for (QLabel* l : {plain, line}) {
        form(l);
        col->addWidget(l);
    }
    EXPECT_EQ(sizesOf(*line), sizesOf(*plain));
}

}  // namespace

TEST(LineLabel, MeasuresWhatAPlainLabelMeasures) {
    applyZelvTheme(ThemeMode::light, 1.0);
    struct Case { const char* what; const char* text; };
    // The rich text case bypasses the table. The ampersand case does not, as the label has no
    // buddy, and neither does the empty text, whose key still holds font and form.
    const Case cases[] = {
        {"short", "Notiz"},
        {"emoji", "👤 Guide 2"},
        {"long, wraps", "🔴 Konflikt: Guide 2 nicht verfügbar (19.06.2025 – 21.06.2025) und noch ein wenig mehr Text"},
        {"rich text", "<b>fett</b> und normal"},
        {"ampersand", "Hund & Schlitten"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = QString::fromUtf8(c.text);
        expectSameSizes(text, [](QLabel* l) { l->setWordWrap(true); });
        expectSameSizes(text, [](QLabel*) {});
        expectSameSizes(text, [](QLabel* l) {
            l->setWordWrap(true);
            QFont f = l->font();
            f.setPixelSize(12);
            f.setBold(true);
            l->setFont(f);
            l->setContentsMargins(4, 2, 6, 1);
            l->setIndent(8);
            l->setMinimumWidth(60);
        });
        // The font size comes from a style sheet here, so the sizes agree only if the key is taken
        // after polishing.
        expectSameSizes(text, [](QLabel* l) {
            l->setWordWrap(true);
            l->setMargin(3);
            l->setStyleSheet(QStringLiteral("color: #e0715a; font-size: 15px;"));
        });
    }
}

TEST(LineLabel, AChangedLabelIsMeasuredAnewAndEqualLinesShareOneMeasure) {
    applyZelvTheme(ThemeMode::light, 1.0);
    QWidget host;
    auto* line = new LineLabel(QStringLiteral("👤 Anna"), &host);
    line->setWordWrap(true);
    QLabel plain(QStringLiteral("👤 Anna"));
    plain.setWordWrap(true);
    EXPECT_EQ(sizesOf(*line), sizesOf(plain));

    // Every input of the measure, changed after the label was measured.
    auto change = [&](auto edit) {
        // Both labels get the same edit, and the edits add up: the maximum width of 150 is tested
        // with the 20 px font, no wrapping and margins of 10 already set.
        edit(static_cast<QLabel*>(line));
        edit(&plain);
        EXPECT_EQ(sizesOf(*line), sizesOf(plain));
    };
    change([](QLabel* l) { l->setText(QStringLiteral("👤 Anna, Bert, Carla, Dieter, Emil und Frieda aus dem Nachbarzwinger")); });
    change([](QLabel* l) {
        QFont f = l->font();
        f.setPixelSize(20);
        l->setFont(f);
    });
    change([](QLabel* l) { l->setWordWrap(false); });
    change([](QLabel* l) { l->setContentsMargins(10, 10, 10, 10); });
    change([](QLabel* l) { l->setMaximumWidth(150); });
    // Moves a label that was measured through the table over to QLabel's own measuring.
    change([](QLabel* l) { l->setText(QStringLiteral("<i>kursiv</i>")); });

    // A second line of the same text and form is not measured again.
    auto* first = new LineLabel(QStringLiteral("🎫 Wuff (Berg)"), &host);
    first->setWordWrap(true);
    const LineSizes sizes = sizesOf(*first);
    // Read after the first label has stored its entries, so any growth from here on would come
    // from the second.
    const int measured = LineLabel::_measured();
    auto* second = new LineLabel(QStringLiteral("🎫 Wuff (Berg)"), &host);
    // Wrapping is part of the key; without this line the second label would be measured anew.
    second->setWordWrap(true);
    EXPECT_EQ(sizesOf(*second), sizes);
    EXPECT_EQ(LineLabel::_measured(), measured);
}

// At every width, for texts a plain label sizes in its own ways.
TEST(LineLabel, MeasuresAsAQLabelAtEveryWidth) { tests::expectMeasuresAsQLabel<LineLabel>(); }
