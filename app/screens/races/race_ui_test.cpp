/*
 * Checks the remembered heights of a lineText label against a plain label from raceui::text that
 * holds the same string. For each kind of change the pair is measured at two widths, changed alike
 * and measured again. The first round has to come before the change: it gives the cached label
 * heights to remember, so an outdated one shows up as a mismatch in the second round.
 */
#include "screens/races/race_ui.h"

#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace zelvori::screens;

// A label that remembers its heights must answer as a plain one does after
// every change that moves its text, asked before and after the change.
TEST(RaceLabels, HeightsFollowEveryChangeOfTheLabel) {
    const QString text = QStringLiteral("🟡 Nur nach Prüfung einsatzbereit · Salbe: 1 Gabe(n) überfällig (seit 24.02.2025)");
    struct Case {
        const char* what;
        std::function<void(QLabel*)> change;
    };
    const Case cases[] = {
        {"longer text", [](QLabel* l) { l->setText(l->text() + QStringLiteral(" und ein langer Nachsatz, der noch umbricht")); }},
        {"bigger font", [](QLabel* l) {
             QFont f = l->font();
             f.setPixelSize(26);
             l->setFont(f);
         }},
        {"style sheet font", [](QLabel* l) { l->setStyleSheet(QStringLiteral("font-size: 24px;")); }},
        {"contents margins", [](QLabel* l) { l->setContentsMargins(10, 20, 10, 20); }},
        {"margin", [](QLabel* l) { l->setMargin(14); }},
        {"indent", [](QLabel* l) { l->setIndent(60); }},
        {"no wrap", [](QLabel* l) { l->setWordWrap(false); }},
        {"minimum height", [](QLabel* l) { l->setMinimumHeight(200); }},
    };
    const int widths[] = {120, 260};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget host;
        auto* col = new QVBoxLayout(&host);
        QLabel* cached = raceui::lineText(text, "cached");
        QLabel* plain = raceui::text(text, "plain");
        col->addWidget(cached);
        col->addWidget(plain);
        host.resize(300, 600);
        host.show();
        // Holds the plain label's heights in the order of widths, so before[i] belongs to
        // widths[i] in the second loop.
        std::vector<int> before;
        for (int w : widths) {
            before.push_back(plain->heightForWidth(w));
            EXPECT_EQ(cached->heightForWidth(w), before.back()) << w;
        }
        c.change(cached);
        c.change(plain);
        // Guards against an empty comparison: if a change altered no height, a stale cache would
        // pass unnoticed. A new height at one of the two widths is enough.
        bool moved = false;
        for (std::size_t i = 0; i < std::size(widths); ++i) {
            const int now = plain->heightForWidth(widths[i]);
            moved = moved || now != before[i];
            EXPECT_EQ(cached->heightForWidth(widths[i]), now) << widths[i];
        }
        EXPECT_TRUE(moved) << "the change moves the text";
    }
}
