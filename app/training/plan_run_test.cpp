/*
 * Exercises the life of a plan from its start fields through the status line and back by reset,
 * then the day check, the equipment check before a start and the shared tracking request. Start
 * times are built from local clock texts, so the expected "07:05" doesn't depend on the time zone
 * of the machine. The tracking test works on one shared object and therefore clears it before it
 * listens.
 */
#include "training/plan_run.h"

#include "training/track_request.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::training;

namespace {

// An ISO text without an offset is read as local time, matching the conversion back to local time
// in the status line.
long long localMs(const char* local) {
    return QDateTime::fromString(QString::fromLatin1(local), Qt::ISODate).toMSecsSinceEpoch();
}

Doc runItem(const char* name, const char* type, const char* status = "ready") {
    return {{"name", name}, {"type", type}, {"status", status}};
}

}  // namespace

TEST(PlanRun, StatusText) {
    // The 30 seconds show that the status cuts to the minute and does not round up to 07:06.
    const long long started = localMs("2025-02-03T07:05:30");
    struct Case { const char* what; Doc plan; const char* text; };
    const Case cases[] = {
        {"planned", {{"status", "geplant"}}, "Offen"},
        {"no status", Doc::object(), "Offen"},
        {"running", planStartFields(started, "Anna"), "▶ unterwegs 07:05"},
        {"start as text", {{"status", "unterwegs"}, {"startedAt", std::to_string(started)}}, "▶ unterwegs 07:05"},
        {"start unknown", {{"status", "unterwegs"}, {"startedAt", ""}}, "▶ unterwegs"},
        {"start zero", {{"status", "unterwegs"}, {"startedAt", 0}}, "▶ unterwegs"},
        {"start garbage", {{"status", "unterwegs"}, {"startedAt", "gestern"}}, "▶ unterwegs"},
        {"after a reset", planResetFields(), "Offen"},
        {"done", {{"status", "durchgeführt"}, {"closed", true}}, "Durchgeführt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(planStatusText(c.plan), QString::fromUtf8(c.text));
    }
    // An empty starter name makes no difference, as only `status` decides.
    EXPECT_TRUE(planUnderway(planStartFields(started, "")));
    EXPECT_FALSE(planUnderway(planResetFields()));
}

TEST(PlanRun, StartAndResetFields) {
    const Doc start = planStartFields(1738562730000LL, "Anna");
    EXPECT_EQ(start, Doc::parse(R"({"status":"unterwegs","startedAt":1738562730000,"startedBy":"Anna"})"));
    // Equality of whole documents may hold for equal numbers of different types; this pins the
    // stored type to an integer.
    EXPECT_TRUE(start["startedAt"].is_number_integer());
    EXPECT_EQ(planResetFields(), Doc::parse(R"({"status":"geplant","startedAt":"","startedBy":""})"));
}

TEST(PlanRun, CoversDay) {
    const Doc tour = {{"date", "2024-03-01"}, {"dateEnd", "2024-03-03"}};
    EXPECT_TRUE(planCoversToday(tour, "2024-03-02"));
    EXPECT_TRUE(planCoversToday(tour, "2024-03-03"));
    EXPECT_FALSE(planCoversToday(tour, "2024-03-04"));
    const Doc backwards = {{"date", "2024-03-05"}, {"dateEnd", "2024-03-01"}};
    EXPECT_TRUE(planCoversToday(backwards, "2024-03-05"));
    // The end is replaced by the start, not swapped with it, so a day between the two reversed
    // dates stays uncovered.
    EXPECT_FALSE(planCoversToday(backwards, "2024-03-02"));
    // Both sides are empty here, the one case where plain text comparison would wrongly match.
    EXPECT_FALSE(planCoversToday(Doc::object(), ""));
}

TEST(PlanRun, StartCheck) {
    const DocMap equipment = {{"sled", runItem("Schlitten", "sled", "needs_repair")},
                              {"lamp", runItem("Stirnlampe", "lamp", "out")},
                              {"cart", runItem("Wagen", "cart")},
                              {"gps", runItem("GPS", "gps", "needs_repair")}};
    // "lamp" stands behind two items that need repair and must still win; "gone" has no equipment
    // entry.
    const Doc mine = {{"date", "2025-02-03"}, {"time", "09:00"}, {"timeEnd", "11:00"}, {"equipIds", {"gps", "sled", "lamp", "gone"}}};

    // The out-of-service lamp blocks; no repair question follows.
    auto check = planStartCheck("p1", mine, equipment, {{"p1", mine}});
    EXPECT_EQ(check.blockText, QString::fromUtf8("Stirnlampe kann nicht verwendet werden."));
    EXPECT_TRUE(check.repairNames.empty());

    Doc withCart = mine;
    withCart["equipIds"] = {"gps", "cart", "sled"};
    const Doc tour = {{"kind", "Tour"}, {"tourName", "Nordkapp"}, {"status", "unterwegs"}, {"date", "2025-02-01"},
                      {"dateEnd", "2025-02-03"}, {"time", "08:00"}, {"tripEndTime", "10:00"}, {"equipIds", {"cart"}}};
    // The tour holds the cart until 10:00 on 02-03, while this plan wants it from 09:00 that day.
    // The plan's own entry under "p1" must not count as a clash.
    check = planStartCheck("p1", withCart, equipment, {{"p1", withCart}, {"t9", tour}});
    EXPECT_EQ(check.blockText, QString::fromUtf8("Wagen ist bereits Nordkapp · 01.02.2025 – 03.02.2025 08:00 zugeordnet."));
    EXPECT_TRUE(check.repairNames.empty());

    // A tour that ended the day before leaves the cart free; repairs come in the plan's order.
    Doc earlier = tour;
    earlier["dateEnd"] = "2025-02-02";
    check = planStartCheck("p1", withCart, equipment, {{"p1", withCart}, {"t9", earlier}});
    EXPECT_FALSE(check.blockText);
    EXPECT_EQ(check.repairNames, (std::vector<std::string>{"GPS", "Schlitten"}));
}

TEST(PlanRun, TrackingRequestNotifiesOnChangeOnly) {
    TrackRequest& request = trackRequest();
    // Cleared before connecting, so a value left from elsewhere neither hides the first change nor
    // adds a call to the list.
    request.setValue(std::nullopt);
    std::vector<std::string> calls;
    QObject listener;
    QObject::connect(&request, &TrackRequest::changed, &listener, [&] { calls.push_back("first:" + request.value().value_or("none")); });
    QObject::connect(&request, &TrackRequest::changed, &listener, [&] { calls.push_back("second"); });

    EXPECT_EQ(requestTracking("p1"), "p1");
    EXPECT_EQ(requestTracking("p1"), "p1");
    EXPECT_EQ(request.value(), "p1");
    request.setValue(std::nullopt);
    request.setValue(std::nullopt);
    // Five calls produce two changes: to "p1" and back to nothing. Each reaches both listeners in
    // the order they were connected, and the first already reads the new value.
    EXPECT_EQ(calls, (std::vector<std::string>{"first:p1", "second", "first:none", "second"}));
}
