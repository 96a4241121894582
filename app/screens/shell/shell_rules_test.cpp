/*
 * Checks the shell's decision functions as plain calls, with no window and no repository, against
 * fixed expected values. The fixture resets the global settings before each test, because the
 * configuration form reads the temperature unit from there. Where many inputs lead to one answer,
 * a test walks a table of cases and puts the row's name into SCOPED_TRACE, so a failure tells
 * which row broke. Roles run through nearly all of it: a rule is tested by what a role gets and
 * also by what it must not get.
 */
#include "screens/shell/shell_rules.h"

#include "core/settings.h"
#include "core/units.h"
#include "staff/leave_view.h"
#include "testing/test_support.h"

#include <gtest/gtest.h>

namespace zelvori::shell {
namespace {

using Keys = std::vector<std::string>;

class ShellRules : public ::testing::Test {
protected:
    // AppSettings is one instance for the whole process. Without the reset, the Fahrenheit unit
    // set by one form test could reach another test that expects Celsius.
    void SetUp() override {
        auto& s = AppSettings::instance();
        s.setSettingsDir(tests::tempDir("shell_rules"));
        s.resetForTests();
    }
};

TEST_F(ShellRules, TabsByRoleWidthAndPins) {
    struct Case { const char* what; Role role; bool wide; Keys pinned; Keys tabs; };
    // Pins only filter the role's own modules: stock is not among the modules of Role::other, so
    // pinning it adds no tab. The order comes from moduleKeys and not from the pins, so pinning
    // tasks, equipment, staff yields equipment, staff, tasks. "more" stays last in each row.
    const Case cases[] = {
        {"other, narrow", Role::other, false, {"tasks"}, {"dogs", "more"}},
        {"other, wide with tasks pinned", Role::other, true, {"tasks"}, {"dogs", "mod_tasks", "more"}},
        {"other cannot pin stock", Role::other, true, {"stock"}, {"dogs", "more"}},
        {"vet", Role::vet, true, {}, {"home", "dogs", "training", "kennel", "more"}},
        {"admin, pins in module order", Role::admin, true, {"tasks", "equipment", "staff"},
         {"home", "dogs", "training", "kennel", "mod_equipment", "mod_staff", "mod_tasks", "more"}},
        {"admin, narrow drops pins", Role::admin, false, {"tasks"}, {"home", "dogs", "training", "kennel", "more"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tabKeys(c.role, c.wide, moduleKeys(c.role, false), c.pinned), c.tabs);
    }
}

TEST_F(ShellRules, SelectedTabFallsBackToFirst) {
    std::string tab = "mod_tasks";
    EXPECT_EQ(selectTab({"dogs", "mod_tasks", "more"}, tab), 1);
    // selectTab takes the tab by reference and rewrites it when it is missing: "mod_tasks" is not
    // among these keys, so index 0 comes back and the variable now holds "dogs".
    EXPECT_EQ(selectTab({"dogs", "more"}, tab), 0);
    EXPECT_EQ(tab, "dogs");
    // Widening again does not bring the pinned tab back: the choice was replaced.
    EXPECT_EQ(selectTab({"dogs", "mod_tasks", "more"}, tab), 0);
}

TEST_F(ShellRules, WorkModeByRoleChoiceAndStartSetting) {
    struct Case { const char* what; Role role; std::optional<bool> work; const char* start; bool on; };
    // Three levels are pinned here. The role comes first: vet and other stay out even with an
    // explicit choice and a "work" start. Then the choice made in the shell beats the start
    // setting. With neither, an empty start falls back to the role's default, which is on for
    // guide and off for admin.
    const Case cases[] = {
        {"guide, default start", Role::guide, std::nullopt, "", true},
        {"guide after leaving", Role::guide, false, "work", false},
        {"guide, dashboard start", Role::guide, std::nullopt, "dashboard", false},
        {"admin, default start", Role::admin, std::nullopt, "", false},
        {"admin, work start", Role::admin, std::nullopt, "work", true},
        {"admin, chose work", Role::admin, true, "dashboard", true},
        {"vet never", Role::vet, true, "work", false},
        {"other never", Role::other, true, "work", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(workModeOn(c.role, c.work, c.start), c.on);
    }
}

TEST_F(ShellRules, SyncBadgeStates) {
    using Tap = SyncBadge::Tap;
    struct Case { const char* what; std::int64_t rejected; bool offline; std::int64_t pending; std::string error;
                  std::deque<std::string> notices; const char* text; std::uint32_t argb; const char* tooltip; Tap tap; };
    // The first row sets rejected, offline and pending together to fix the precedence of the text.
    // The notice rows show that tooltip and tap follow their own order: while offline, one notice
    // leaves the text at "Offline" but supplies the tooltip and makes the tap open the notices. Of
    // several notices the front one is shown.
    const Case cases[] = {
        {"refused first", 2, true, 5, "", {}, "2 nicht übernommen", 0xFFE0715A, "2 nicht übernommen", Tap::rejected},
        {"offline", 0, true, 0, "", {}, "Offline", 0xFFE8A33D, "Offline", Tap::none},
        {"offline with pending", 0, true, 3, "", {}, "Offline · 3 wartend", 0xFFE8A33D, "Offline · 3 wartend", Tap::none},
        {"offline with a notice taps to notices", 0, true, 0, "", {"n1"}, "Offline", 0xFFE8A33D, "n1", Tap::notices},
        {"pending", 0, false, 4, "", {}, "4 wartend", 0xFFE8A33D, "4 wartend", Tap::none},
        {"one notice", 0, false, 0, "", {"Neu", "Alt"}, "Hinweis", 0xFFE8A33D, "Neu", Tap::notices},
        {"error wins the tooltip", 0, false, 0, "Fehler X", {"Neu"}, "Hinweis", 0xFFE8A33D, "Fehler X", Tap::notices},
        {"all fine", 0, false, 0, "", {}, "Synchron", 0xFF4CC38A, "Synchron", Tap::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto b = syncBadge(c.rejected, c.offline, c.pending, c.error, c.notices);
        // The expected text is a const char*, so the label is turned into a std::string first;
        // that compares contents and not pointers.
        EXPECT_EQ(b.text.toStdString(), c.text);
        EXPECT_EQ(b.argb, c.argb);
        EXPECT_EQ(b.tooltip.toStdString(), c.tooltip);
        EXPECT_EQ(b.tap, c.tap);
    }
}

TEST_F(ShellRules, NewMessageChime) {
    const DocMap start = {{"m1", {{"from", "x"}, {"to", "all"}}}};
    // Each case gets its own copy of the start collection plus one message, so rows cannot affect
    // each other. Passing an id that already exists would replace that message and bring no new
    // id.
    auto with = [&](const char* id, Doc msg) {
        DocMap m = start;
        m[id] = std::move(msg);
        return m;
    };
    struct Case { const char* what; std::optional<std::set<std::string>> before; DocMap now; bool chime; };
    // Without an earlier id set nothing can be told apart as new, so the first notification stays
    // silent even though m2 is addressed to all. In the other rows the earlier set is {"m1"},
    // which leaves m2 as the only candidate to be judged by sender and recipient.
    const Case cases[] = {
        {"first notification never", std::nullopt, with("m2", {{"from", "x"}, {"to", "all"}}), false},
        {"to all from another", idsOf(start), with("m2", {{"from", "x"}, {"to", "all"}}), true},
        {"to me", idsOf(start), with("m2", {{"from", "x"}, {"to", "me"}}), true},
        {"to a third member", idsOf(start), with("m2", {{"from", "x"}, {"to", "y"}}), false},
        {"my own", idsOf(start), with("m2", {{"from", "me"}, {"to", "all"}}), false},
        {"nothing new", idsOf(start), start, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(newMessageForMe(c.before, c.now, "me"), c.chime);
    }
}

TEST_F(ShellRules, CountsForBadgeAndMessagesEntry) {
    const DocMap leave = {{"a", {{"status", "open"}}}, {"b", Doc::object()}, {"c", {{"status", "approved"}}},
                          {"d", {{"status", "withdrawn"}}}, {"e", {{"status", "rejected"}}}};
    // "a" is open and "b" has no status at all, which gives 2; approved, withdrawn and rejected
    // drop out.
    EXPECT_EQ(openLeaveCount(leave), 2);
    // The staff screens count the same; a request without status is pending.
    EXPECT_EQ(staff::openLeaveCount(leave), 2);
    const DocMap messages = {
        {"1", {{"from", "x"}, {"to", "all"}}},
        {"2", {{"from", "x"}, {"to", "me"}, {"readBy", {{"me", true}}}}},
        {"3", {{"from", "x"}, {"to", "me"}, {"readBy", {{"y", true}}}}},
        {"4", {{"from", "me"}, {"to", "all"}}},
        {"5", {{"from", "x"}, {"to", "y"}}},
        {"6", {{"from", "x"}, {"to", "all"}, {"readBy", "broken"}}},
    };
    // Messages 1, 3 and 6 count. Number 2 is already read by "me", 4 was sent by "me" and 5 goes
    // to "y". In 6 readBy is a string instead of an object, which must count as unread and must
    // not throw.
    EXPECT_EQ(unreadMessageCount(messages, "me"), 3);
}

TEST_F(ShellRules, ModulesAndMoreEntriesByRole) {
    EXPECT_EQ(moduleKeys(Role::other, false), Keys({"tasks"}));
    EXPECT_EQ(moreEntries(Role::other, false), Keys({"mod_tasks", "help", "settings"}));
    // The vet keeps breeding although canBreed is false; for the guide below, the same flag
    // decides whether breeding appears.
    EXPECT_EQ(moduleKeys(Role::vet, false), Keys({"stock", "breeding", "calendar", "staff", "tasks"}));
    EXPECT_EQ(moduleLabel("staff", Role::vet).toStdString(), "Personalkalender");
    EXPECT_EQ(moduleLabel("staff", Role::admin).toStdString(), "Personal");
    const auto vet = moreEntries(Role::vet, false);
    EXPECT_EQ(std::count(vet.begin(), vet.end(), "stats"), 0);
    EXPECT_EQ(std::count(vet.begin(), vet.end(), "memorial"), 0);
    EXPECT_EQ(moduleKeys(Role::guide, true), Keys({"equipment", "stock", "races", "breeding", "calendar", "staff", "tasks"}));
    EXPECT_EQ(moduleKeys(Role::guide, false), Keys({"equipment", "stock", "races", "calendar", "staff", "tasks"}));
    // The full list fixes the order as well as the contents. Modules carry the "mod_" prefix here,
    // except the calendar, which appears under its plain key.
    EXPECT_EQ(moreEntries(Role::admin, true),
              Keys({"emergency", "messages", "handover", "mod_equipment", "mod_stock", "mod_races", "mod_breeding", "calendar",
                    "mod_staff", "mod_tasks", "contacts", "stats", "history", "memorial", "help", "settings"}));
}

TEST_F(ShellRules, HelpChaptersByRole) {
    auto ids = [](Role role, bool breed) {
        Keys out;
        for (const auto& c : helpChapterSpecs(role, breed)) out.push_back(c.id);
        return out;
    };
    EXPECT_EQ(ids(Role::other, false), Keys({"start", "tasks", "sync"}));
    const Keys vet = ids(Role::vet, false);
    for (const char* missing : {"training", "week", "tours", "tracking", "races", "leave", "equipment", "stats", "memorial", "team"})
        EXPECT_EQ(std::count(vet.begin(), vet.end(), missing), 0) << missing;
    for (const char* present : {"breeding", "stock"}) EXPECT_EQ(std::count(vet.begin(), vet.end(), present), 1) << present;
    // This count must be raised or lowered together with the admin's chapter list.
    EXPECT_EQ(ids(Role::admin, false).size(), 24u);
}

TEST_F(ShellRules, ConfigurationFormInFahrenheit) {
    AppSettings::instance().setTempUnit("f");
    const Doc raw = {{"warmC", 10}, {"heatDays", 30}, {"kennelName", "Nord"}};
    const Cfg cfg = Cfg::from(&raw, "Nordlicht");
    const auto form = cfgFormFill(&raw, cfg);
    // 10 °C is stored, and 10 * 9 / 5 + 32 gives the 50 shown. hotC is not stored, so its text
    // stays empty and the default of 15 °C appears as the hint 59. The hint -13 stands for -25 °C
    // in the same way.
    EXPECT_EQ(form.text.at("warmC").toStdString(), "50");
    EXPECT_EQ(form.text.at("hotC").toStdString(), "");
    EXPECT_EQ(form.hint.at("hotC").toStdString(), "59");
    EXPECT_EQ(form.hint.at("coldC").toStdString(), "-13");
    EXPECT_EQ(form.text.at("heatDays").toStdString(), "30");
    // lat has no default to suggest, yet its key must be present, since at() throws on a missing
    // one.
    EXPECT_EQ(form.hint.at("lat").toStdString(), "");

    auto inputs = form.text;
    inputs["warmC"] = "59";
    inputs["heatDays"] = "  ";  // cleared: the default applies again
    auto saved = cfgFormSave(inputs, "u1");
    ASSERT_TRUE(std::holds_alternative<Doc>(saved));
    const Doc& doc = std::get<Doc>(saved);
    // 59 °F goes back to (59 - 32) * 5 / 9 = 15 °C: the document holds Celsius whatever unit the
    // form shows. The type is checked separately because 15.0 would also compare equal to 15.
    EXPECT_EQ(doc.at("warmC"), 15);
    EXPECT_TRUE(doc.at("warmC").is_number_integer());
    EXPECT_FALSE(doc.contains("heatDays"));
    EXPECT_EQ(doc.at("kennelName"), "Nord");
    EXPECT_EQ(doc.at("updatedBy"), "u1");
}

TEST_F(ShellRules, ConfigurationFormRefusals) {
    struct Case { const char* key; const char* text; const char* message; };
    // 0 and 13 lie just outside the month range on either side. "1,5" is refused because a decimal
    // comma does not make a whole number. The message names the field, so each row also checks the
    // label used for its key.
    const Case cases[] = {
        {"seasonMonth", "13", "Saisonbeginn: Monat 1 bis 12."},
        {"seasonMonth", "0", "Saisonbeginn: Monat 1 bis 12."},
        {"obsDays", "abc", "Auffälligkeit gilt als lange offen nach: bitte eine ganze Zahl eingeben."},
        {"loadFactor", "1,5", "Belastungswarnung ab (Prozent vom Wochenschnitt): bitte eine ganze Zahl eingeben."},
        {"coldC", "kalt", "Warnung kalt ab: bitte eine ganze Zahl eingeben."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        auto r = cfgFormSave({{c.key, QString::fromUtf8(c.text)}}, "u1");
        ASSERT_TRUE(std::holds_alternative<QString>(r));
        EXPECT_EQ(std::get<QString>(r).toStdString(), c.message);
    }
    // 12 is the upper edge of the month range and must pass. -25 is stored unchanged only because
    // the unit is Celsius after the reset; read as Fahrenheit it would come out near -32.
    auto ok = cfgFormSave({{"seasonMonth", "12"}, {"coldC", "-25"}}, "u1");
    ASSERT_TRUE(std::holds_alternative<Doc>(ok));
    EXPECT_EQ(std::get<Doc>(ok).at("coldC"), -25);
}

}  // namespace
}  // namespace zelvori::shell
