#include "equipment/equipment_model.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::equipment;

TEST(EquipmentModel, Emoji) {
    EXPECT_EQ(eqEmoji("sled"), QString(QChar(0xE903)));
    EXPECT_EQ(eqEmoji("cart"), QString(QChar(0xE902)));
    EXPECT_EQ(eqEmoji("atv"), QString(QChar(0xE905)));
    EXPECT_EQ(eqEmoji("vehicle"), QStringLiteral("🚐"));
    EXPECT_EQ(eqEmoji("lamp"), QStringLiteral("🔦"));
    EXPECT_EQ(eqEmoji("harness"), QStringLiteral("🧰"));
    EXPECT_EQ(eqEmoji(nullptr), QStringLiteral("🧰"));
}

TEST(EquipmentModel, DamageTextFromTextOrMap) {
    EXPECT_EQ(eqIssueText({{"issue", " Kufe gebrochen "}}), "Kufe gebrochen");
    EXPECT_EQ(eqIssueText({{"issue", {{"text", "Kufe gebrochen"}, {"by", "Anna"}}}}), "Kufe gebrochen");
    EXPECT_FALSE(eqIssueText({{"issue", "  "}}));
    EXPECT_FALSE(eqIssueText({{"issue", {{"by", "Anna"}}}}));
    EXPECT_FALSE(eqIssueText({{"issue", nullptr}}));
    EXPECT_FALSE(eqIssueText(Doc::object()));
}

TEST(EquipmentModel, KilometreFigures) {
    struct Case { const char* what; Doc value; double km; };
    const Case cases[] = {
        {"number", 500, 500},       {"fraction", 7.125, 7.125}, {"text", "500", 500},     {"trimmed", " 500 ", 500},
        {"comma", "7,5", 7.5},      {"with unit", "500 km", 0}, {"word", "viel", 0},      {"empty", "", 0},
        {"exponent", "5e2", 0},     {"null", nullptr, 0},       {"bool", true, 0},        {"infinity", "inf", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(eqKm(c.value), c.km);
    }
    EXPECT_DOUBLE_EQ(eqServiceKm({{"serviceKm", "500"}}), 500);
    EXPECT_DOUBLE_EQ(eqServiceKm(Doc::object()), 0);
}
