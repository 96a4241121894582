#pragma once
// A label that measures plain text its own way must give exactly the sizes a
// QLabel gives: preferred and least size and the height at every width, for
// texts a QLabel sizes in its own ways (empty, newlines, tabs, right-to-left,
// one long word, emoji) under the settings rows use.

#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QString>
#include <gtest/gtest.h>
#include <string>

namespace zelvori::tests {

template <class Fast>
void expectMeasuresAsQLabel() {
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
            Fast fast(text);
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

}  // namespace zelvori::tests
