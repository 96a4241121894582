/*
 * Checks the dashboard's cards, rows, tiles and text marks through their public getters, real
 * clicks and pictures taken from the screen. Most widgets live on the stack of their test and take
 * the rows and headers handed to them along when they go. The shared fixture sets the light theme
 * first, which is why expected colours can be read from ZelvColors::light(). The last test depends
 * on the store of drawn marks that lasts for the whole process, so its mark must not be painted by
 * an earlier test.
 */
#include "screens/dashboard/dash_widgets.h"

#include "core/ui/colors.h"
#include "screens/dashboard/dashboard_fixture.h"

#include <QScreen>
#include <QVBoxLayout>

using namespace zelvori;
using namespace zelvori::screens;
using namespace zelvori::screens::testing;

namespace {

using DashWidgets = DashFixture;

// The section built from this spec takes over the raw row and header pointers, so a spec serves
// for one section only.
SectionSpec spec(int count, QColor colour, std::vector<QWidget*> rows, QWidget* header = nullptr) {
    SectionSpec s;
    s.id = "tasks";
    s.icon = "checklist";
    s.title = QStringLiteral("Offene Aufgaben");
    s.count = count;
    s.colour = colour;
    s.emptyText = QStringLiteral("Keine offenen Aufgaben.");
    s.rows = std::move(rows);
    s.header = header;
    return s;
}

}  // namespace

TEST_F(DashWidgets, SectionEmptyAndSignalStates) {
    const auto& c = ZelvColors::light();
    const QColor red = QColor::fromRgba(kRed);

    // Count 0 with rows: the empty text alone, in muted colours.
    DashSection empty(spec(0, red, {tile("checklist", QStringLiteral("Zaun prüfen"))}), true);
    empty.show();
    ASSERT_TRUE(empty.emptyLabel());
    EXPECT_EQ(empty.emptyLabel()->text(), "Keine offenen Aufgaben.");
    EXPECT_TRUE(empty.emptyLabel()->alignment() & Qt::AlignLeft);
    // These rows never had a parent, so the section deleted them on the spot and no event loop has
    // to run before this check.
    EXPECT_TRUE(empty.findChildren<DashRow*>().isEmpty());
    EXPECT_EQ(empty.iconColor(), c.muted);
    EXPECT_EQ(empty.badge()->text(), "0");
    EXPECT_TRUE(empty.badge()->styleSheet().contains("border: 1px solid " + c.border.name()));
    EXPECT_TRUE(empty.badge()->styleSheet().contains("background: transparent"));
    EXPECT_TRUE(empty.badge()->styleSheet().contains("color: " + c.muted.name()));

    // Count 3 in red: red icon, red-bordered and lightly filled badge, red number.
    DashSection busy(spec(3, red, {tile("checklist", QStringLiteral("Zaun prüfen")), tile("checklist", QStringLiteral("Wasser"))}), true);
    busy.show();
    EXPECT_FALSE(busy.emptyLabel());
    EXPECT_EQ(busy.findChildren<DashRow*>().size(), 2);
    EXPECT_EQ(busy.iconColor(), red);
    EXPECT_EQ(busy.badge()->text(), "3");
    EXPECT_TRUE(busy.badge()->styleSheet().contains("border: 1px solid #e0715a"));
    // The last number is the 0.20 fill: 0.20 * 255 = 51.
    EXPECT_TRUE(busy.badge()->styleSheet().contains("background: rgba(224,113,90,51)"));
    EXPECT_TRUE(busy.badge()->styleSheet().contains("color: #e0715a"));
    tests::saveScreenshot(&busy, QStringLiteral("dash_section_busy"));
}

TEST_F(DashWidgets, HeaderStaysWhileClosedAndTheTitleRowToggles) {
    auto* header = new QLabel(QStringLiteral("Heute – 07.03.2025"));
    DashSection s(spec(1, QColor::fromRgba(kYellow), {tile("checklist", QStringLiteral("Zaun prüfen"))}, header), false);
    s.show();
    // Keeps the values in the order they were sent, so a missing, doubled or swapped signal fails
    // the comparison below.
    std::vector<bool> told;
    QObject::connect(&s, &DashSection::toggled, [&](bool open) { told.push_back(open); });
    // isVisibleTo() asks only about hiding between the widget and the section, so the result does
    // not depend on the window's own state.
    EXPECT_TRUE(header->isVisibleTo(&s));
    EXPECT_FALSE(s.body()->isVisibleTo(&s));
    tap(s.titleRow());
    EXPECT_TRUE(s.body()->isVisibleTo(&s));
    tap(s.titleRow());
    EXPECT_FALSE(s.body()->isVisibleTo(&s));
    EXPECT_TRUE(header->isVisibleTo(&s));
    EXPECT_EQ(told, (std::vector<bool>{true, false}));
    EXPECT_EQ(s.key(), "dash_tasks");
}

TEST_F(DashWidgets, RowsAndTiles) {
    DashRow bare("note", QStringLiteral("Notiz"), QString());
    EXPECT_FALSE(bare.subtitleLabel());
    EXPECT_FALSE(bare.tappable());
    // Shared by the row and the tile: the row's click brings it to 1, the tile's to 2.
    int taps = 0;
    DashRow full("note", QStringLiteral("Notiz"), QStringLiteral("Aki"), [&] { ++taps; }, QColor::fromRgba(kRed));
    full.show();
    ASSERT_TRUE(full.subtitleLabel());
    EXPECT_EQ(full.subtitleLabel()->text(), "Aki");
    tap(&full);
    EXPECT_EQ(taps, 1);

    // Within this test the variable hides the tile() helper that makes rows.
    DashTile tile(QStringLiteral("Nicht einsatzbereit"), 3, health::Ampel::red, [&] { ++taps; });
    tile.show();
    EXPECT_EQ(tile.size(), QSize(DashTile::kWidth, DashTile::kHeight));
    // The literal numbers pin the size itself; the line above would still pass if the constants
    // changed.
    EXPECT_EQ(tile.size(), QSize(270, 84));
    EXPECT_EQ(tile.countLabel()->text(), "3");
    EXPECT_TRUE(tile.textLabel()->wordWrap());
    tap(&tile);
    EXPECT_EQ(taps, 2);
}

TEST_F(DashWidgets, AMarkIsOnTheScreenTheFirstTimeItIsPainted) {
    // Two rows with a mark not drawn before: the first paints it while its picture is missing, the second from the picture.
    QWidget window;
    // A known background, matching the white picture compared at the end.
    window.setStyleSheet(QStringLiteral("QWidget { background: white; }"));
    auto* col = new QVBoxLayout(&window);
    // Text, size and font are the same in both rows, so their marks share one key.
    auto* first = new DashRow(QStringLiteral("🦴"), 23, QStringLiteral("Balu"), QStringLiteral("Knochen"), {});
    auto* second = new DashRow(QStringLiteral("🦴"), 23, QStringLiteral("Balu"), QStringLiteral("Knochen"), {});
    col->addWidget(first);
    col->addWidget(second);
    window.resize(300, 160);
    window.show();
    const auto onScreen = [&window](QWidget* row) {
        // Several rounds, as painting queues further work that only a later round handles.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        // Taken from the screen, because grabbing the widget itself would paint it once more and
        // hide what the first paint left there.
        const QImage all = window.screen()->grabWindow(window.winId()).toImage();
        return all.copy(QRect(row->mapTo(&window, QPoint(0, 0)), row->size()));
    };
    const QImage a = onScreen(first), b = onScreen(second);
    // Images of different sizes are never equal; this tells a layout difference from a painting
    // one.
    ASSERT_EQ(first->size(), second->size());
    EXPECT_TRUE(a == b);
    // And it is a mark, not nothing: the row shows more than its texts.
    QImage blank = a;
    blank.fill(Qt::white);
    EXPECT_FALSE(a == blank);
}
