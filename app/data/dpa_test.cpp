/*
 * Checks the markup rules, error keys and exact request JSON on plain values, then runs loading,
 * download, acceptance and two failures against a local emulator. The emulator test is one
 * sequence: the first text reply supplies the version for the PDF and the contract for the
 * acceptance. The failures come last because the fault and the refusal are not reset.
 */
#include "data/dpa.h"

#include "core/firebase_rest.h"
#include "emulator_fixture.h"

#include <gtest/gtest.h>

using namespace zelvori;

TEST(ContractLines, MarkupCases) {
    struct Case { const char* what; const char* text; std::vector<DpaLine> lines; };
    // In the escaped-bar case the C++ literal holds one backslash, so the line splits into "a \|
    // b" and "c" and is unescaped afterwards. Four hashes and an indented hash show the limits of
    // the heading pattern: at most three, starting in the first column.
    const Case cases[] = {
        {"level-2 heading", "## Titel", {{2, "Titel"}}},
        {"four hashes stay text", "#### Titel", {{0, "#### Titel"}}},
        {"indented heading is text", "  # Titel", {{0, "  # Titel"}}},
        {"table row", "| Name | Wert |", {{0, "Name · Wert"}}},
        {"escaped bar stays in cell", "| a \\| b | c |", {{0, "a | b · c"}}},
        {"separator skipped", "|---|:---:|\n| x | y |", {{0, "x · y"}}},
        {"dash bullet", "- Punkt", {{0, "• Punkt"}}},
        {"star bullet", "* Punkt", {{0, "• Punkt"}}},
        {"bold and code vanish", "**fett** und `code`", {{0, "fett und code"}}},
        {"blank lines skipped", "a\n\n   \nb  ", {{0, "a"}, {0, "b"}}},
        {"row without closing bar loses last cell", "| a | b", {{0, "a"}}},
        {"heading cleaned", "# **AVV** `v1`", {{1, "AVV v1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Compares level and text of each line as well as the number of lines, so an extra blank
        // line would fail too.
        EXPECT_EQ(contractLines(c.text), c.lines);
    }
}

TEST(DpaErrors, KeyByStatusAndCode) {
    Doc draft = Doc::object();
    draft["code"] = "nicht_freigegeben";
    Doc other = Doc::object();
    other["code"] = "busy";
    struct Case { int status; std::optional<Doc> reply; const char* key; };
    // The 503 rows differ only in the reply: the matching code in an object gives the draft key,
    // another code or a bare string does not. The 500 row shows that the code alone is not enough.
    const Case cases[] = {
        {0, std::nullopt, "avv.err.offline"},      {403, other, "avv.err.forbidden"},       {409, std::nullopt, "avv.err.version"},
        {503, draft, "avv.err.draft"},             {503, other, "avv.err.generic"},         {503, Doc("nicht_freigegeben"), "avv.err.generic"},
        {500, draft, "avv.err.generic"},           {200, std::nullopt, "avv.err.generic"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(dpaErrorKey(c.status, dpaReplyCode(c.reply)), c.key);
    }
    // Without a translation the step's German fallback shows.
    EXPECT_EQ(dpaErrorText(0, std::nullopt, kDpaLoadFailed), QString::fromUtf8(kDpaLoadFailed.data(), kDpaLoadFailed.size()));
}

TEST(DpaBodies, KeyOrderAndTexts) {
    Doc contract = Doc::object();
    contract["version"] = 3;  // sent as text
    contract["sha256"] = "abc";
    contract["language"] = "de";
    // The two flags differ so that swapping them would show in the JSON.
    const Doc body = dpaAcceptBodyFor("nordlicht", contract, true, false);
    // Comparing the dumped string checks key order as well as values, and that the numeric version
    // 3 goes out as "3".
    EXPECT_EQ(body.dump(),
              R"({"kennelId":"nordlicht","version":"3","documentSha256":"abc","language":"de","confirmAuthorized":true,"confirmAccepted":false})");
    EXPECT_EQ(dpaTextBody("k", "en").dump(), R"({"kennelId":"k","kind":"text","language":"en"})");
    // An empty version is still sent as a key, not left out.
    EXPECT_EQ(dpaPdfBody("k", "receipt_pdf", "").dump(), R"({"kennelId":"k","kind":"receipt_pdf","version":""})");
    // An object without a status already counts as a draft.
    EXPECT_TRUE(dpaIsDraft(Doc::object()));
    Doc fin = Doc::object();
    fin["status"] = "final";
    EXPECT_FALSE(dpaIsDraft(fin));
}

TEST(DpaCalls, LoadAcceptAndFailuresAgainstTheEmulator) {
    tests::LocalCloud cloud;
    // Declared after cloud, so it is destroyed before the cloud it talks to.
    auto rest = cloud.signedIn("anna@example.org");
    const std::string uid = rest->uid();
    cloud.emu().seed("kennels/nord", {{"name", "Nord"}});
    // The path needs the uid, so seeding follows the sign-in. The member starts inactive, which
    // makes the later check for active meaningful.
    cloud.emu().seed("kennels/nord/members/" + uid, {{"role", "admin"}, {"active", false}, {"pendingDpa", true}});

    auto text = tests::run(getDpa(*rest, dpaTextBody("nord", "de")));
    // ASSERT stops the test here, since the next lines dereference the optional reply.
    ASSERT_TRUE(dpaOk(text));
    EXPECT_FALSE(contractLines(text.second->value("text", "")).empty());
    EXPECT_FALSE(dpaIsDraft(*text.second));

    auto pdf = tests::run(getDpa(*rest, dpaPdfBody("nord", "contract_pdf", text.second->value("version", ""))));
    ASSERT_TRUE(dpaOk(pdf));
    auto file = dpaPdf(*pdf.second);
    ASSERT_TRUE(file);
    // PDF data begins with this signature, so the bytes were really decoded and are not still
    // base64 text.
    EXPECT_TRUE(file->first.startsWith("%PDF"));

    auto accepted = tests::run(acceptDpa(*rest, dpaAcceptBodyFor("nord", *text.second, true, true)));
    ASSERT_TRUE(dpaOk(accepted));
    EXPECT_FALSE(accepted.second->value("acceptanceId", "").empty());
    // Reads the stored member back from the emulator, so the effect of the acceptance is checked
    // and not just its reply.
    EXPECT_EQ(cloud.emu().doc("kennels/nord/members/" + uid)->value("active", false), true);

    cloud.emu().faults.dpa = "unreleased";
    auto refused = tests::run(getDpa(*rest, dpaTextBody("nord", "de")));
    // Passes only if the status is 503 and the reply body with its code came through dpaCall.
    EXPECT_EQ(dpaErrorKey(refused.first, dpaReplyCode(refused.second)), "avv.err.draft");

    cloud.refuse();
    auto offline = tests::run(getDpa(*rest, dpaTextBody("nord", "de")));
    // With no connection dpaCall yields status 0, although the fault set above is still in place.
    EXPECT_EQ(offline.first, 0);
    EXPECT_EQ(dpaErrorKey(offline.first, dpaReplyCode(offline.second)), "avv.err.offline");
}
