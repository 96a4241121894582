#include "core/ui/line_label.h"

#include "core/ui/theme.h"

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

LineSizes sizesOf(const QLabel& l) {
    LineSizes s{l.sizeHint(), l.minimumSizeHint(), {}};
    for (int w : {0, 40, 120, 316, 2000}) s.heights.push_back(l.heightForWidth(w));
    return s;
}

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
    change([](QLabel* l) { l->setText(QStringLiteral("<i>kursiv</i>")); });

    // A second line of the same text and form is not measured again.
    auto* first = new LineLabel(QStringLiteral("🎫 Wuff (Berg)"), &host);
    first->setWordWrap(true);
    const LineSizes sizes = sizesOf(*first);
    const int measured = LineLabel::_measured();
    auto* second = new LineLabel(QStringLiteral("🎫 Wuff (Berg)"), &host);
    second->setWordWrap(true);
    EXPECT_EQ(sizesOf(*second), sizes);
    EXPECT_EQ(LineLabel::_measured(), measured);
}

// At every width, for texts a plain label sizes in its own ways (empty,
// newlines, tabs, right-to-left, one long word, emoji) and the settings rows use.
TEST(LineLabel, MeasuresAsAQLabelAtEveryWidth) {
    const QString texts[] = {
        QStringLiteral("Hund 103"),
        QStringLiteral("Läufigkeit (Tag 36)"),
        QStringLiteral(""),
        QStringLiteral("Ein langer Untertitel, der an schmalen Spalten auf mehrere Zeilen umbrechen muss · Gegeben von Anna"),
        QStringLiteral("Erste Zeile\nZweite Zeile mit mehr Text\n\nnach einer Leerzeile"),
        QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitänsmütze"),
        QStringLiteral("Tab\tgetrennt & mit Und-Zeichen"),
        QStringLiteral("Zeile mit Leerzeichen am Ende   "),
        QStringLiteral("שלום עולם, a right-to-left line"),
        QStringLiteral("💊 Metacam 08:00 ❤"),
    };
    struct Setup {
        const char* what;
        bool wrap;
        int margin, indent, pixelSize;
        QMargins contents;
        Qt::Alignment align;
    };
    const Setup setups[] = {
        {"wrapped row text", true, 0, -1, 0, {}, Qt::AlignLeft | Qt::AlignVCenter},
        {"margins and indent", true, 3, 5, 0, {2, 1, 4, 3}, Qt::AlignLeft | Qt::AlignTop},
        {"big font, centred", true, 0, -1, 22, {}, Qt::AlignCenter},
        {"one line", false, 1, -1, 0, {}, Qt::AlignRight | Qt::AlignVCenter},
    };
    for (const Setup& s : setups) {
        for (const QString& text : texts) {
            SCOPED_TRACE(std::string(s.what) + ": " + text.toStdString());
            QLabel plain(text);
            LineLabel fast(text);
            for (QLabel* l : {&plain, static_cast<QLabel*>(&fast)}) {
                l->setWordWrap(s.wrap);
                l->setMargin(s.margin);
                l->setIndent(s.indent);
                l->setContentsMargins(s.contents);
                l->setAlignment(s.align);
                if (s.pixelSize > 0) {
                    QFont f = l->font();
                    f.setPixelSize(s.pixelSize);
                    l->setFont(f);
                }
            }
            // Asked in the order a layout asks: heights first, then the hints, then heights again.
            for (int w = 0; w <= 700; w += 9) ASSERT_EQ(fast.heightForWidth(w), plain.heightForWidth(w)) << "width " << w;
            EXPECT_EQ(fast.sizeHint(), plain.sizeHint());
            EXPECT_EQ(fast.minimumSizeHint(), plain.minimumSizeHint());
            for (int w = 700; w >= 0; w -= 13) ASSERT_EQ(fast.heightForWidth(w), plain.heightForWidth(w)) << "width " << w;
            // A new text is measured anew.
            plain.setText(text + QStringLiteral(" und noch mehr Wörter dazu"));
            fast.setText(text + QStringLiteral(" und noch mehr Wörter dazu"));
            EXPECT_EQ(fast.sizeHint(), plain.sizeHint());
            EXPECT_EQ(fast.minimumSizeHint(), plain.minimumSizeHint());
            for (int w = 0; w <= 700; w += 11) ASSERT_EQ(fast.heightForWidth(w), plain.heightForWidth(w)) << "width " << w;
        }
    }
}
