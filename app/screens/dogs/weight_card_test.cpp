/*
 * Covers the weight card together with two neighbours, the dog avatar and the photo reading. The
 * card tests save a dog, build a card for it, act through its widgets and then compare the stored
 * document as well as the displayed texts, which ties the repository patch and the redraw
 * together. The avatar tests need no repository. The photo test writes real image files to a
 * temporary folder and decodes the result again through the avatar, so both sides must agree on
 * the data URL format.
 */
#include "screens/dogs/weight_card.h"

#include "screens/dogs/dog_avatar.h"
#include "screens/dogs/dog_screens_fixture.h"
#include "screens/dogs/photo_picker.h"

#include <QBuffer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace zelvori;
using namespace zelvori::screens;

namespace {

struct WeightCardTest : tests::DogScreensTest {
    // The card is shown explicitly, which would override its own hiding; a test about an empty,
    // hidden card therefore cannot use this helper.
    std::unique_ptr<QuickWeightCard> card(const std::string& id, Role role = Role::admin, bool enabled = true) {
        auto c = std::make_unique<QuickWeightCard>(*repo, role, id, enabled);
        c->resize(500, 300);
        c->show();
        return c;
    }
    static Doc entry(const char* id, const char* date, const char* value) {
        return Doc{{"id", id}, {"date", date}, {"value", value}};
    }
};

}  // namespace

TEST_F(WeightCardTest, DifferenceLineAndColour) {
    struct Case {
        const char* older;
        const char* newer;
        const char* text;
        bool amber;
    };
    // The first row sits exactly on the amber limit, which is inclusive. The last one checks that
    // an unchanged weight still gets a line, with a plus sign.
    const Case cases[] = {
        {"24", "25", "+1,0 kg", true},
        {"25", "24.5", "-0,5 kg", false},
        {"24", "24", "+0,0 kg", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string id = repo->save(std::nullopt, Doc{{"name", "Rex"},
                                                            {"weightLog", Doc::array({entry("w1", "2025-03-01", c.older),
                                                                                      entry("w2", "2025-03-08", c.newer)})}});
        auto w = card(id);
        EXPECT_EQ(w->diffText(), QString::fromUtf8(c.text));
        EXPECT_EQ(w->diffLabel()->styleSheet().contains(QStringLiteral("#e8a33d")), c.amber);
    }
}

// 55 lb times 0.45359237 is 24.94758 kg, stored as 24.948. The number goes to the weight field and
// its text form to the log.
TEST_F(WeightCardTest, SavingInUsUnitsStoresKilogramsWithThreeDecimals) {
    AppSettings::instance().setUnits("us");
    const std::string id = repo->save(std::nullopt, Doc{{"name", "Rex"}});
    auto w = card(id);
    QTest::keyClicks(w->input(), QStringLiteral("55"));
    QTest::mouseClick(w->saveButton(), Qt::LeftButton);
    const Doc& d = dog(id);
    EXPECT_DOUBLE_EQ(d["weight"].get<double>(), 24.948);
    ASSERT_EQ(d["weightLog"].size(), 1u);
    EXPECT_EQ(d["weightLog"][0]["value"], "24.948");
    EXPECT_EQ(d["weightLog"][0]["by"], "u1");
    EXPECT_EQ(w->input()->text(), QString());
    // Converted back, 24.948 kg is 55.0009 lb, which the chip shows as a plain 55; the three
    // stored decimals keep the typed number intact.
    EXPECT_EQ(w->chipTexts(), (std::vector<QString>{QStringLiteral("55 lb · 10.03.2025")}));

    // The same weight again changes the current weight only.
    QTest::keyClicks(w->input(), QStringLiteral("55"));
    // The return key runs the same save as the button, so this covers the second way in as well.
    QTest::keyClick(w->input(), Qt::Key_Return);
    EXPECT_EQ(dog(id)["weightLog"].size(), 1u);
}

TEST_F(WeightCardTest, InputWithoutAPositiveNumberDoesNothing) {
    const std::string id = repo->save(std::nullopt, Doc{{"name", "Rex"}, {"weight", 20.0}});
    const Doc before = dog(id);
    auto w = card(id);
    // Empty text, letters, zero and a negative number each have to stop before the patch. The text
    // staying in the field shows that the save returned early, as a completed one clears it.
    for (const char* typed : {"", "abc", "0", "-3"}) {
        SCOPED_TRACE(typed);
        w->input()->setText(QString::fromUtf8(typed));
        QTest::mouseClick(w->saveButton(), Qt::LeftButton);
        EXPECT_EQ(dog(id), before);
        EXPECT_EQ(w->input()->text(), QString::fromUtf8(typed));
    }
}

TEST_F(WeightCardTest, ManagersDeleteEntriesAndTheWeightStays) {
    // The log is stored newest first on purpose of the check below: deleting rewrites it by
    // ascending date, while the chips read newest first in both cases.
    const std::string id = repo->save(
        std::nullopt, Doc{{"name", "Rex"},
                          {"weight", 25.0},
                          {"weightLog", Doc::array({entry("w2", "2025-03-08", "25"), entry("w1", "2025-03-01", "24"),
                                                    Doc{{"id", "w0"}, {"date", "2025-02-01"}, {"value", "23.5"}, {"nachtrag", true}}})}});
    auto w = card(id);
    EXPECT_EQ(w->chipTexts(), (std::vector<QString>{QStringLiteral("25 kg · 08.03.2025"), QStringLiteral("24 kg · 01.03.2025"),
                                                     QStringLiteral("23,5 kg · 01.02.2025 ✎")}));
    auto deletes = w->findChildren<QToolButton*>(QStringLiteral("weightChipDelete"));
    ASSERT_EQ(deletes.size(), 3);
    // Buttons follow the order of the chips, so the first one belongs to w2 of 8 March. Its value,
    // 25, is also the current weight, which must survive the deletion.
    QTest::mouseClick(deletes[0], Qt::LeftButton);
    const Doc& d = dog(id);
    EXPECT_DOUBLE_EQ(d["weight"].get<double>(), 25.0);
    ASSERT_EQ(d["weightLog"].size(), 2u);
    EXPECT_EQ(d["weightLog"][0]["id"], "w0");  // stored by date ascending
    EXPECT_EQ(d["weightLog"][1]["id"], "w1");
    EXPECT_EQ(w->chipTexts().size(), 2u);

    auto guide = card(id, Role::guide);
    EXPECT_TRUE(guide->findChildren<QToolButton*>(QStringLiteral("weightChipDelete")).isEmpty());
    // Called directly because a guide has no button to click; the log keeping its two entries
    // proves the check inside the method.
    guide->_delete("w1");
    EXPECT_EQ(dog(id)["weightLog"].size(), 2u);
}

TEST_F(WeightCardTest, DisabledCardShowsHistoryOnly) {
    const std::string withLog =
        repo->save(std::nullopt, Doc{{"name", "Aska"}, {"death", "2025-01-01"}, {"weightLog", Doc::array({entry("w1", "2024-12-01", "22")})}});
    auto w = card(withLog, Role::admin, false);
    EXPECT_EQ(w->input(), nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->chipTexts().size(), 1u);

    const std::string empty = repo->save(std::nullopt, Doc{{"name", "Balu"}, {"death", "2025-01-01"}});
    // Showing a parent shows its children except those hidden explicitly, so the empty card's own
    // hiding has to hold when the host appears.
    QWidget host;
    auto* none = new QuickWeightCard(*repo, Role::admin, empty, false, &host);
    host.show();
    EXPECT_FALSE(none->isVisible());
}

TEST(DogAvatar, DecodeTakesOnlyBase64DataUrls) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 3, QImage::Format_RGB32).save(&buffer, "PNG");
    const std::string url = "data:image/png;base64," + png.toBase64().toStdString();
    ASSERT_TRUE(DogAvatar::decode(Doc(url)));
    EXPECT_EQ(*DogAvatar::decode(Doc(url)), png);
    // In turn: nothing at all, no data scheme, no base64 marker, and characters outside the base64
    // alphabet.
    for (const char* bad : {"", "image/png;base64,AAAA", "data:image/png,AAAA", "data:image/png;base64,@@@"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DogAvatar::decode(Doc(bad)));
    }
    EXPECT_FALSE(DogAvatar::decode(Doc()));

    // The second argument is a radius, so 20 gives a widget of 40 by 40. With a picture there is
    // no letter.
    DogAvatar withPhoto(Doc{{"name", "Rex"}, {"photo", url}}, 20);
    EXPECT_TRUE(withPhoto.hasPicture());
    EXPECT_EQ(withPhoto.letter(), QString());
    EXPECT_EQ(withPhoto.size(), QSize(40, 40));
}

TEST(DogAvatar, LetterWithoutPhoto) {
    // The initial is upper-cased as a full character, not as a byte, so the two-byte é becomes É.
    EXPECT_EQ(DogAvatar(Doc{{"name", "émile"}}, 17).letter(), QStringLiteral("É"));
    EXPECT_EQ(DogAvatar(Doc::object(), 17).letter(), QStringLiteral("?"));
    // A photo that does not decode counts as none, and an empty name gives the same question mark
    // as a missing one.
    EXPECT_EQ(DogAvatar(Doc{{"name", ""}, {"photo", "kaputt"}}, 17).letter(), QStringLiteral("?"));
}

TEST(PhotoFromFile, ShrinksToTheLongerSideAndRefusesNonImages) {
    const QString folder = tests::tempDir(QStringLiteral("photofiles"));
    struct Case {
        QSize in, out;
    };
    // The longer side is brought down to 200 with the ratio kept: 4000 by 3000 is scaled by 0.05
    // to 200 by 150. The 180 by 120 image already fits and is not enlarged.
    const Case cases[] = {{{4000, 3000}, {200, 150}}, {{3000, 4000}, {150, 200}}, {{1000, 1000}, {200, 200}}, {{180, 120}, {180, 120}}};
    for (const auto& c : cases) {
        const QString path = folder + QStringLiteral("/p%1x%2.png").arg(c.in.width()).arg(c.in.height());
        QImage(c.in, QImage::Format_RGB32).save(path);
        const PhotoPick pick = photoFromFile(path);
        ASSERT_EQ(pick.outcome, PhotoPick::picked);
        EXPECT_EQ(QImage::fromData(*DogAvatar::decode(Doc(pick.photo)), "JPEG").size(), c.out);
    }
    // The name ends in .jpg but the content is plain text, so the refusal has to come from the
    // bytes and not from the extension.
    const QString text = folder + QStringLiteral("/note.jpg");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("hello");
    f.close();
    EXPECT_EQ(photoFromFile(text).outcome, PhotoPick::failed);
    EXPECT_EQ(photoFromFile(folder + QStringLiteral("/missing.png")).outcome, PhotoPick::failed);
}
