/*
 * Checks the warning functions through plain strings, so that level, icon, text and order are
 * compared in one go. Small builders make health reasons and format kilometres, and lines flattens
 * a warning list before the comparison. The cases cover status, manual release, suspension,
 * reasons, the day's distance and the merged lines of several dogs. The expected texts are the
 * German fallbacks, so the tests rely on tr returning those.
 */
#include "training/dog_warnings.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;
using health::Ampel;

namespace {

// QString::number ignores the locale and writes a point, hence the replacement: 12.2 becomes
// "12.2" and then "12,2 km".
QString km(double v) { return QString::number(v, 'f', 1).replace('.', ',') + QStringLiteral(" km"); }

health::AmpReason reason(int lvl, const char* text) {
    health::AmpReason r;
    r.lvl = lvl;
    r.kind = "obs";
    r.text = QString::fromUtf8(text);
    return r;
}

// Keeps the incoming order, so a comparison also checks the sorting.
std::vector<std::string> lines(const std::vector<DogWarning>& ws) {
    std::vector<std::string> out;
    for (const auto& w : ws) out.push_back(std::to_string(w.level) + " " + w.icon + " " + w.text.toStdString());
    return out;
}

}  // namespace

// Both warnings have level 3, so this pins the order of collection: status first, then reasons.
// The source keeps its default, and the red light by itself adds no line.
TEST(DogWarnings, InactiveStatusBeforeRedReason) {
    health::AmpelResult r;
    r.level = r.autoLevel = Ampel::red;
    r.reasons = {reason(2, "Verletzung offen")};
    EXPECT_EQ(lines(dogWarnings(Doc{{"status", "Pause"}}, r, km, std::nullopt)),
              (std::vector<std::string>{"3 🔴 Nicht aktiv (Pause)", "3 🔴 Verletzung offen"}));
}

TEST(DogWarnings, StatusLabels) {
    // A default result raises no warning, so each expected line comes from the status alone.
    const health::AmpelResult green;
    struct Case { Doc dog; std::vector<std::string> want; };
    const Case cases[] = {
        {Doc::object(), {}},
        {Doc{{"status", "Aktiv"}}, {}},
        {Doc{{"status", ""}}, {}},
        {Doc{{"status", nullptr}}, {}},
        {Doc{{"status", "Abgegeben"}}, {"3 🔴 Nicht aktiv (Abgegeben)"}},
        {Doc{{"status", "Verstorben"}}, {"3 🔴 Nicht aktiv (Verstorben)"}},
        {Doc{{"status", "Urlaub"}}, {"3 🔴 Nicht aktiv (Urlaub)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dog.dump());
        EXPECT_EQ(lines(dogWarnings(c.dog, green, km, std::nullopt)), c.want);
    }
}

TEST(DogWarnings, ManualReleaseAgainstTheLight) {
    struct Case { const char* what; Ampel level, autoLevel; std::vector<std::string> want; };
    const Case cases[] = {
        {"green over red", Ampel::green, Ampel::red,
         {"3 ⚠️ Manuell freigegeben trotz Gesundheitswarnung – keine tierärztliche Freigabe"}},
        {"green over yellow", Ampel::green, Ampel::yellow,
         {"2 ⚠️ Manuell freigegeben trotz Gesundheitswarnung – keine tierärztliche Freigabe"}},
        {"same level", Ampel::yellow, Ampel::yellow, {}},
        {"stricter than auto", Ampel::red, Ampel::green, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        health::AmpelResult r;
        r.source = "manual";
        r.level = c.level;
        r.autoLevel = c.autoLevel;
        EXPECT_EQ(lines(dogWarnings(Doc::object(), r, km, std::nullopt)), c.want);
    }
    // Green over red again, but without the manual source: the mismatch counts only for a manual
    // release.
    health::AmpelResult automatic;
    automatic.level = Ampel::green;
    automatic.autoLevel = Ampel::red;
    EXPECT_TRUE(dogWarnings(Doc::object(), automatic, km, std::nullopt).empty());
}

TEST(DogWarnings, SuspendedNewYellowReasonsAndTodayKmInLevelOrder) {
    health::AmpelResult r;
    r.source = "suspended";
    r.reasons = {reason(1, "Beobachtung offen")};
    auto ws = dogWarnings(Doc::object(), r, km, 12.2);
    EXPECT_EQ(lines(ws), (std::vector<std::string>{
                             "3 ⏸ Manuelle Freigabe ausgesetzt – neues kritisches Ereignis, erneute Entscheidung nötig",
                             "2 🟡 Beobachtung offen", "1 🟡 heute schon gelaufen (12,2 km)"}));

    // The flag alone is enough, without the matching source.
    health::AmpelResult flag;
    flag.suspended = true;
    EXPECT_EQ(dogWarnings(Doc::object(), flag, km, std::nullopt).size(), 1u);

    health::AmpelResult manual;
    manual.source = "manual";
    manual.newYellow = {reason(1, "neu")};
    manual.reasons = {reason(1, "neu")};
    // A distance of 0.0 adds no line, and the two level 2 warnings stay in order of collection,
    // the general notice before the reason.
    EXPECT_EQ(lines(dogWarnings(Doc::object(), manual, km, 0.0)),
              (std::vector<std::string>{"2 🟡 Neue Warnung seit manueller Freigabe.", "2 🟡 neu"}));
}

TEST(TodayKm, DoneRunsOfTheDayWhereTheDogRan) {
    const DocMap trainings = {
        {"r1", Doc::parse(R"({"status":"durchgeführt","date":"2025-03-10","distKm":6.5,"dogIds":["a","b","c"]})")},
        {"r2", Doc::parse(R"({"status":"durchgeführt","date":"2025-03-10","distKm":20,"dogIds":["a","b","c"],
                              "dogKm":{"b":0,"c":3}})")},
        {"r3", Doc::parse(R"({"status":"durchgeführt","date":"2025-03-09","distKm":50,"dogIds":["a"]})")},
        {"r4", Doc::parse(R"({"status":"unterwegs","date":"2025-03-10","distKm":50,"dogIds":["a"]})")},
    };
    // r3 drops out by its date and r4 by its status, which leaves r1 and r2.
    const auto runs = runsDoneOn(trainings, "2025-03-10");
    EXPECT_EQ(runs.size(), 2u);
    // "a" has no dogKm entry, so both full distances count: 6.5 + 20.
    EXPECT_DOUBLE_EQ(dogKmIn(runs, "a"), 26.5);
    EXPECT_DOUBLE_EQ(dogKmIn(runs, "b"), 6.5);  // taken out of the second run
    // The dogKm entry replaces the distance of the second run: 6.5 + 3.
    EXPECT_DOUBLE_EQ(dogKmIn(runs, "c"), 9.5);
    EXPECT_DOUBLE_EQ(dogKmIn(runs, "z"), 0.0);
}

TEST(WarningLines, RegisteredDogsOnceAndLinesByLevel) {
    const DocMap dogs = {{"a", Doc::object()}, {"b", Doc::object()}};
    // "g1" and "nope" are not in dogs, and the repeated "b" keeps its first place ahead of "a".
    EXPECT_EQ(warnedDogs(dogs, {"g1", "b", "", "a", "b", "nope"}), (std::vector<std::string>{"b", "a"}));

    const auto out = warningLines({{"Bo", {{"🟡", 2, QStringLiteral("Husten")}, {"🟡", 1, QStringLiteral("heute")}}},
                                   {"Alf", {{"🔴", 3, QStringLiteral("Lahm")}, {"🟡", 2, QStringLiteral("Gewicht")}}}});
    std::vector<std::string> got;
    for (const auto& l : out) got.push_back(std::to_string(l.level) + " " + l.text.toStdString());
    // Bo comes first in the input, so at level 2 the line for Bo precedes the one for Alf.
    EXPECT_EQ(got, (std::vector<std::string>{"3 🔴 Alf – Lahm", "2 🟡 Bo – Husten", "2 🟡 Alf – Gewicht", "1 🟡 Bo – heute"}));
}
