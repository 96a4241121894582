/*
 * Checks that the link builder and the link reader agree with each other, and pins down which
 * texts the reader accepts. The first test builds links and reads one back, the second runs a
 * table of texts through parseEqLink and compares the whole optional, so a refused text must give
 * none and not an empty target.
 */
#include "equipment/eq_link.h"

#include <gtest/gtest.h>

using namespace zelvori::equipment;

TEST(EqLink, BuildsTheLink) {
    EXPECT_EQ(eqLink("kennel-a", "e1x9"), "zelvori://equipment/kennel-a/e1x9");
    // Anything but letters, digits and -_.!~*'() is percent-encoded.
    EXPECT_EQ(eqLink("k a/b", "ü!~*'()._-"), "zelvori://equipment/k%20a%2Fb/%C3%BC!~*'()._-");
    // The round trip covers encoding and decoding together. eqLink takes the kennel first while
    // EqLinkTarget holds the item first, so the two values stand in swapped order here.
    EXPECT_EQ(parseEqLink(eqLink("k a/b", "e?1")), (EqLinkTarget{"e?1", "k a/b"}));
}

TEST(EqLink, Parses) {
    struct Case { const char* what; const char* text; std::optional<EqLinkTarget> want; };
    // A text that fails as an own link can still match through its parameter: three segments give
    // none, but with "?eq=e2" behind them they give item e2 and an empty kennel. The name must
    // follow "?", "&" or "#".
    const Case cases[] = {
        {"own link", "zelvori://equipment/kennel-a/e1x9", EqLinkTarget{"e1x9", "kennel-a"}},
        {"blanks around", "  zelvori://equipment/kennel-a/e1x9\n", EqLinkTarget{"e1x9", "kennel-a"}},
        {"capital scheme and host", "Zelvori://Equipment/kennel-a/E1x9", EqLinkTarget{"E1x9", "kennel-a"}},
        {"query behind the path", "zelvori://equipment/kennel-a/e1x9?x=1#top", EqLinkTarget{"e1x9", "kennel-a"}},
        {"empty second segment", "zelvori://equipment/kennel-a/", std::nullopt},
        {"one segment", "zelvori://equipment/e1x9", std::nullopt},
        {"three segments", "zelvori://equipment/kennel-a/e1x9/x", std::nullopt},
        {"empty first segment", "zelvori://equipment//e1x9", std::nullopt},
        {"other host", "zelvori://dogs/kennel-a/e1x9", std::nullopt},
        {"other scheme", "https://equipment/kennel-a/e1x9", std::nullopt},
        {"three segments with a parameter", "zelvori://equipment/kennel-a/e1x9/x?eq=e2", EqLinkTarget{"e2", ""}},
        {"query parameter", "https://zelvori.example/app?eq=e1x9", EqLinkTarget{"e1x9", ""}},
        {"second parameter", "https://zelvori.example/app?a=1&eq=e1x9", EqLinkTarget{"e1x9", ""}},
        {"fragment", "https://zelvori.example/#eq=e1x9", EqLinkTarget{"e1x9", ""}},
        {"in plain text", "Schlitten: #eq=e1_x-9 bitte prüfen", EqLinkTarget{"e1_x-9", ""}},
        {"eq at the very start", "eq=e1x9", std::nullopt},
        {"stops at a dot", "?eq=e1.x9", EqLinkTarget{"e1", ""}},
        {"parameter name is case-sensitive", "?EQ=e1x9", std::nullopt},
        {"empty value", "?eq=", std::nullopt},
        {"nothing", "", std::nullopt},
        {"not a link", "Schlitten 2", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseEqLink(c.text), c.want);
    }
}
