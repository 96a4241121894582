/*
 * Checks how dog documents turn into shown text: dates, ages, breed and status labels, the fields
 * that appear for a dog, and the field catalogue. The age tests hand in their own day or moment,
 * so no result depends on the clock. The expected texts are German and hold while that is the
 * language in effect. The last test runs dogLabel on a small in-memory repository.
 */
#include "dogs/dog_fields.h"
#include "dogs/dog_label.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::dogs;

TEST(DogFields, FormatDate) {
    EXPECT_EQ(formatDate("2024-03-05"), "05.03.2024");
    // Only the zero-padded ISO day is converted; a one-digit month, a date already converted, a
    // date with a time part and an empty text come back as they went in.
    for (const char* same : {"2024-3-05", "05.03.2024", "2024-03-05T10:00", ""}) EXPECT_EQ(formatDate(same), same);
}

TEST(DogFields, AgeText) {
    struct Case {
        const char* birth;
        QDate today;
        const char* want;
    };
    // A month counts once its day of the month is reached: from 31 January, 30 March is still one
    // month and 31 March is two. A zero month part is dropped after a full year ("1 J."), while
    // less than one month reads "0 Mon.". Future and unreadable births give an empty text.
    const Case cases[] = {
        {"2020-01-31", {2020, 2, 29}, "0 Mon."},   {"2020-01-31", {2020, 3, 30}, "1 Mon."}, {"2020-01-31", {2020, 3, 31}, "2 Mon."},
        {"2020-01-31", {2021, 1, 31}, "1 J."},     {"2020-01-31", {2021, 3, 31}, "1 J. 2 Mon."},
        {"2020-01-31", {2021, 3, 30}, "1 J. 1 Mon."}, {"2030-01-01", {2025, 1, 1}, ""},
        {"gestern", {2025, 1, 1}, ""},             {"", {2025, 1, 1}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ageText(std::string(c.birth), c.today), c.want) << c.birth;
    EXPECT_EQ(ageText(std::nullopt, {2025, 1, 1}), "");
}

TEST(DogFields, AgeYearsRiseOnTheBirthdayAndStopAtDeath) {
    auto at = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(8, 0)); };
    struct Case {
        const char* what;
        const char* dog;
        QDateTime now;
        std::optional<int> years;
    };
    // The age is taken at the death day where that reads, else at now. Born on 15 March 2020 and
    // dead on 14 March 2023, a dog stays at 2, one day short of 3, though now would give 5.
    const Case cases[] = {
        {"day before the birthday", R"({"birth":"2020-03-15"})", at(2025, 3, 14), 4},
        {"on the birthday", R"({"birth":"2020-03-15"})", at(2025, 3, 15), 5},
        {"death keeps the age reached", R"({"birth":"2020-03-15","death":"2023-03-14"})", at(2025, 3, 15), 2},
        {"unreadable death counts to now", R"({"birth":"2020-03-15","death":"bald"})", at(2025, 3, 15), 5},
        {"time part ignored", R"({"birth":"2020-03-15T00:00:00.000Z"})", at(2025, 3, 15), 5},
        {"birth not a date", R"({"birth":"2020"})", at(2025, 3, 15), std::nullopt},
        {"no birth", R"({})", at(2025, 3, 15), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ageYears(Doc::parse(c.dog), c.now), c.years);
    }
}

TEST(DogFields, SeniorAge) {
    auto at = [](int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(8, 0)); };
    const Doc b1 = {{"birth", "2015-06-10"}};
    EXPECT_FALSE(isSeniorAge(b1, at(2025, 6, 9)));
    EXPECT_TRUE(isSeniorAge(b1, at(2025, 6, 10)));
    // 2026 has no 29 February, so on the 28th the dog is still nine and it turns ten on 1 March.
    const Doc leap = {{"birth", "2016-02-29"}};
    EXPECT_FALSE(isSeniorAge(leap, at(2026, 2, 28)));
    EXPECT_TRUE(isSeniorAge(leap, at(2026, 3, 1)));
    EXPECT_FALSE(isSeniorAge({{"birth", "2030-01-01"}}, at(2025, 1, 1)));
    EXPECT_FALSE(isSeniorAge(Doc::object(), at(2025, 1, 1)));
}

TEST(DogFields, VisibilityAndLabels) {
    EXPECT_TRUE(fieldVisible("breedName", {{"breed", "Sonstige"}}));
    EXPECT_FALSE(fieldVisible("breedName", {{"breed", "GTH"}}));
    // Status and death day each bring up their own fields, and one does not hide the other's.
    const Doc both = {{"status", "Abgegeben"}, {"death", "2024-01-01"}};
    EXPECT_TRUE(fieldVisible("leftDate", both));
    EXPECT_TRUE(fieldVisible("memorial", both));
    EXPECT_FALSE(fieldVisible("deathCause", {{"status", "Aktiv"}}));
    EXPECT_TRUE(fieldVisible("chip", Doc::object()));

    // A blank breed name falls back to the stored breed and a filled one is trimmed and shown
    // instead, but only under "Sonstige"; with "GTH" it is ignored.
    EXPECT_EQ(breedLabel({{"breed", "Sonstige"}, {"breedName", "  "}}), "Sonstige");
    EXPECT_EQ(breedLabel({{"breed", "Sonstige"}, {"breedName", " Eurohound "}}), "Eurohound");
    EXPECT_EQ(breedLabel({{"breed", "GTH"}, {"breedName", "X"}}), "GTH");
    EXPECT_EQ(breedLabel(Doc::object()), "");
    EXPECT_EQ(dogStatusLabel("Abgegeben"), "Abgegeben");
    // A status outside the fixed values is shown as stored.
    EXPECT_EQ(dogStatusLabel("Gast"), "Gast");
    EXPECT_EQ(genderLabel(Doc()), "");
    const Doc lead = {{"leader", true}};
    EXPECT_TRUE(isLeaderDog(&lead));
    EXPECT_FALSE(isLeaderDog(nullptr));
}

TEST(DogFields, CatalogueAndDisplay) {
    auto sections = dogSections();
    // ASSERT ends the test on a wrong count, because the next lines index the sections up to 3.
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_EQ(sections[0].title, "Stammdaten");
    EXPECT_EQ(sections[0].fields.size(), 9u);
    EXPECT_EQ(sections[3].fields.back().key, "breedStatus");
    // Returns a copy of the field; an unknown key throws and so fails the test.
    auto spec = [&](const std::string& key) {
        for (const auto& s : sections)
            for (const auto& f : s.fields)
                if (f.key == key) return f;
        throw std::runtime_error(key);
    };
    EXPECT_EQ(spec("leader").display(Doc(false)), "");
    EXPECT_EQ(spec("leader").display(Doc(true)), "Ja");
    // nullptr selects the pointer overload, which gives an empty text for a missing value.
    EXPECT_EQ(spec("leader").display(nullptr), "");
    EXPECT_EQ(spec("breedStatus").display(Doc("")), "");
    EXPECT_EQ(spec("breedStatus").display(Doc("release")), "Zuchtfreigabe");
    EXPECT_EQ(spec("gender").display(Doc("Hündin")), "Hündin");
    EXPECT_EQ(spec("birth").display(Doc("2024-03-05")), "05.03.2024");
    EXPECT_EQ(spec("chip").display(Doc(123)), "123");
    EXPECT_EQ(*spec("chip").hint, "15-stellig");
    EXPECT_EQ(breedValues().size(), 11u);
}

namespace {
struct FakeRepo {
    DocMap d;
    const DocMap& dogs() const { return d; }
    std::string nameOf(const std::string& id) const {
        auto it = d.find(id);
        return it == d.end() ? "" : str(it->second, "name");
    }
};
}  // namespace

TEST(DogFields, DogLabel) {
    FakeRepo repo{{{"a", {{"name", "Luna"}, {"leader", true}}}, {"b", {{"name", "Bo"}}}}};
    EXPECT_EQ(dogLabel(repo, "a"), "Luna 🏅");
    EXPECT_EQ(dogLabel(repo, "b"), "Bo");
    EXPECT_EQ(dogLabel(repo, "x"), "");
}
