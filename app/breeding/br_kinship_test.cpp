/*
 * Checks the kinship functions against small dog registers built in memory, with German output
 * compared word for word. Reg collects the dogs and hands them over as BrData; reg, ext and a
 * default BrSire supply the three kinds of sire: registered, outside and absent. Two tests run
 * tables of pairings through brRelInfo and brRelSmall, one looks at node keys, parents and
 * ancestors directly, and the last feeds very long and circular pedigrees to show that the
 * recursion ends. Each test builds its register first and takes the data from it afterwards.
 */
#include "breeding/br_kinship.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::breeding;

namespace {

// A register built from lines like add("kid", "Kid", "sire", "dam"); a parent
// written "ext:Name|Kennel" is an outside dog, "" is not recorded.
struct Reg {
    DocMap dogs;
    // Fills each BrData slot other than the dogs, so the results under test can come from the dog
    // records alone.
    DocMap none;

    // Returns the register itself so that calls can be chained. Parents are stored as plain ids
    // and not looked up, so a dog may name a parent that is added later or not at all; adding an
    // id a second time replaces the first record.
    Reg& add(const std::string& id, const std::string& name, const std::string& sire = "", const std::string& dam = "") {
        Doc d = {{"name", name}};
        auto parent = [&](const char* side, const std::string& p) {
            if (p.rfind("ext:", 0) == 0) {
                // For "ext:Rex|Vom Berg" the bar is at 7, so the name is the 3 characters from
                // position 4 and the kennel is what follows the bar. Without a bar the whole rest
                // is the name and the kennel stays empty.
                const auto bar = p.find('|');
                d[std::string(side) + "Ext"] = {{"name", p.substr(4, bar == std::string::npos ? std::string::npos : bar - 4)},
                                                {"kennel", bar == std::string::npos ? "" : p.substr(bar + 1)},
                                                {"reg", ""}};
            } else if (!p.empty()) {
                d[std::string(side) + "Id"] = p;
            }
        };
        parent("sire", sire);
        parent("dam", dam);
        dogs[id] = d;
        return *this;
    }
    BrData data() const { return {dogs, none, none, none, none, none, none, none, none}; }
};

// A registered sire is given by id alone with an empty document; an outside one has an empty id
// and carries its name and kennel in the document.
BrSire reg(const std::string& id) { return {id, Doc()}; }
BrSire ext(const char* name, const char* kennel) { return {"", {{"name", name}, {"kennel", kennel}, {"reg", ""}}}; }

QString joined(const std::vector<QString>& lines) { return QStringList(lines.begin(), lines.end()).join(" | "); }

// A pedigree of three full generations above `id`: register parents and
// grandparents, outside great-grandparents.
void fullPedigree(Reg& r, const std::string& id) {
    // The id prefix goes into the outside names too ("c1.sss"), so two pedigrees built here share
    // no dog and must come out as unrelated. Together they fill 2 + 4 + 8 = 14 positions.
    const std::string p = id + ".";
    for (const char* g : {"ss", "sd", "ds", "dd"})
        r.add(p + g, g, "ext:" + p + g + "s|K", "ext:" + p + g + "d|K");
    r.add(p + "s", "S", p + "ss", p + "sd").add(p + "d", "D", p + "ds", p + "dd").add(id, id, p + "s", p + "d");
}

}  // namespace

TEST(BrKinship, RelationsCoiAndCompleteness) {
    Reg r;
    // Neither parent has recorded ancestors, so each has kinship 1/2 with itself and 0 with the
    // other. Asta and Balu therefore get (1/2 + 0 + 0 + 1/2) / 4 = 0.25.
    r.add("P", "Pan").add("M", "Mira");
    r.add("a", "Asta", "P", "M").add("b", "Balu", "P", "M");                   // full siblings
    // Case and stray blanks differ on purpose: both entries must become "e:rex|vom berg". One
    // shared parent gives 1/2 / 4 = 0.125, while the common-ancestor count stays 0 because only
    // register dogs are counted there.
    r.add("h1", "Hanna", "ext:Rex|Vom Berg", "M").add("h2", "Hugo", "ext: REX |vom berg  ");  // half siblings
    r.add("s", "Sam").add("d", "Dina", "s");                                   // parent and offspring
    // Kira names Gero before he is added, which is fine because parents are resolved only when
    // read. Each generation halves the value: 1/2 with himself, 1/4 with Kira, 1/8 with Enni.
    r.add("k", "Kira", "G").add("G", "Gero").add("e", "Enni", "k");            // grandparent and grandchild
    r.add("x", "Xena").add("y", "Yuri");                                       // nothing recorded
    r.add("f", "Fee", "ext:Bo|Nord");                                          // outside father
    fullPedigree(r, "c1");
    fullPedigree(r, "c2");
    const BrData data = r.data();

    struct Case {
        const char* what;
        const char* dam;
        BrSire sire;
        const char* lines;
        int common;
        std::optional<double> coi;
        const char* pedigree;  // completeness line; null: not checked
    };
    const QString incomplete00 =
        "Stammbaum unvollständig: bekannte Vorfahren (3 Generationen) – Vater 0 von 14, Mutter 0 von 14.";
    // Where no coefficient is expected (same dog, no sire, unknown dam) the completeness line is
    // still the "complete" sentence, although Asta has only 2 of 14 ancestors. It follows from
    // `incomplete` staying false, so for such pairings it says nothing about the pedigrees. A
    // direct parent or grandparent is named in the relation line but not counted as a common
    // ancestor.
    const Case cases[] = {
        {"dam with herself", "a", reg("a"), "Ein Hund kann nicht mit sich selbst verpaart werden.", 0, std::nullopt,
         "Stammbaum beider Eltern über 3 Generationen vollständig erfasst."},
        {"full siblings", "a", reg("b"), "Vollgeschwister (beide Eltern gemeinsam)", 2, 0.25,
         "Stammbaum unvollständig: bekannte Vorfahren (3 Generationen) – Vater 2 von 14, Mutter 2 von 14."},
        {"half siblings by one outside sire typed differently", "h1", reg("h2"),
         "Halbgeschwister (ein Elternteil gemeinsam: rex)", 0, 0.125, nullptr},
        {"sire is the dam's father", "d", reg("s"), "Sam ist Elternteil von Dina (Elternteil × Nachkomme)", 0, 0.25,
         nullptr},
        {"dam is the sire's mother", "M", reg("b"), "Mira ist Elternteil von Balu (Elternteil × Nachkomme)", 0, 0.25,
         nullptr},
        {"sire is the dam's grandfather", "e", reg("G"), "Gero ist Großelternteil von Enni (Großeltern × Enkel)", 0,
         0.125, nullptr},
        {"outside sire recorded as the dam's father", "f", ext("BO", " nord "),
         "BO ist Elternteil von Fee (Elternteil × Nachkomme)", 0, 0.25, nullptr},
        {"sire id gone from the register", "a", reg("gone"), "", 0, 0.0,
         "Stammbaum unvollständig: bekannte Vorfahren (3 Generationen) – Vater 0 von 14, Mutter 2 von 14."},
        {"nothing recorded", "x", reg("y"), "", 0, 0.0, nullptr},
        {"unrelated full pedigrees", "c1", reg("c2"), "", 0, 0.0,
         "Stammbaum beider Eltern über 3 Generationen vollständig erfasst."},
        {"no sire", "a", BrSire{}, "", 0, std::nullopt, "Stammbaum beider Eltern über 3 Generationen vollständig erfasst."},
        {"dam not in the register", "nope", reg("b"), "", 0, std::nullopt,
         "Stammbaum beider Eltern über 3 Generationen vollständig erfasst."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BrRelInfo info = brRelInfo(data, c.dam, c.sire);
        EXPECT_EQ(joined(info.relation.lines), QString::fromUtf8(c.lines));
        EXPECT_EQ(info.relation.commonAncestors, c.common);
        // Has to be an ASSERT: the value is dereferenced below, and a missing one must stop the
        // test first.
        ASSERT_EQ(info.coi.has_value(), c.coi.has_value());
        if (c.coi) {
            EXPECT_DOUBLE_EQ(*info.coi, *c.coi);
        }
        if (c.pedigree) {
            EXPECT_EQ(brComplLine(info), QString::fromUtf8(c.pedigree));
        }
    }
    EXPECT_EQ(brComplLine(brRelInfo(data, "x", reg("y"))), incomplete00);

    // The self pairing shows only its own line.
    const BrRelInfo self = brRelInfo(data, "a", reg("a"));
    EXPECT_TRUE(self.relation.self);
    EXPECT_FALSE(self.incomplete);
    EXPECT_EQ(joined(brWarnLines(self)), "Ein Hund kann nicht mit sich selbst verpaart werden.");
    // Fixes the order of the lines: relationship, common ancestors, then the coefficient.
    EXPECT_EQ(joined(brWarnLines(brRelInfo(data, "a", reg("b")))),
              "Vollgeschwister (beide Eltern gemeinsam) | Gemeinsame Vorfahren (bis 4 Generationen): 2 | "
              "Erhöhter Inzuchtkoeffizient: 25 %");
}

TEST(BrKinship, PercentWarningAndShortNote) {
    struct Pct { double x; const char* text; };
    // 0.0625 is exactly 6.25 percent, a true tie, and must round up to 6,3, while 6.249 goes down
    // to 6,2. A decimal of zero is dropped, so 0.049 percent shows as "0" and not "0,0".
    const Pct pcts[] = {{0.0625, "6,3"}, {0.125, "12,5"}, {0.25, "25"}, {0, "0"}, {0.06249, "6,2"}, {1, "100"}, {0.00049, "0"}};
    for (const auto& p : pcts) EXPECT_EQ(brPct(p.x), QString::fromUtf8(p.text)) << p.x;

    BrRelInfo info;
    // The warning limit includes 0.0625 itself; a value just below it gives no line at all.
    info.coi = 0.0625;
    EXPECT_EQ(joined(brWarnLines(info)), "Erhöhter Inzuchtkoeffizient: 6,3 %");
    info.coi = 0.0624999;
    EXPECT_TRUE(brWarnLines(info).empty());

    Reg r;
    r.add("P", "Pan").add("M", "Mira").add("a", "Asta", "P", "M").add("b", "Balu", "P", "M");
    r.add("x", "Xena").add("y", "Yuri");
    const BrData data = r.data();
    struct Case { const char* what; const char* dam; BrSire sire; std::optional<QString> coi, warning; };
    // The short note leaves out the common-ancestor line that brWarnLines gives for the same
    // siblings. Their pedigrees are incomplete as well, but the incompleteness note appears only
    // when there is no other warning. An outside sire without a name counts as no sire, even with
    // a kennel.
    const Case cases[] = {
        {"full siblings", "a", reg("b"), "COI ≈ 25 %",
         "Vollgeschwister (beide Eltern gemeinsam) · Erhöhter Inzuchtkoeffizient: 25 %"},
        {"only incomplete", "x", reg("y"), "COI ≈ 0 %", "Stammbaum unvollständig – Verwandtschaft nicht sicher prüfbar"},
        {"outside sire", "x", ext("Bo", ""), "COI ≈ 0 %", "Stammbaum unvollständig – Verwandtschaft nicht sicher prüfbar"},
        {"no sire", "a", BrSire{}, std::nullopt, std::nullopt},
        {"outside sire without a name", "a", ext("", "K"), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const BrRelShort s = brRelSmall(data, c.dam, c.sire);
        EXPECT_EQ(s.coi, c.coi);
        EXPECT_EQ(s.warning, c.warning);
    }
    EXPECT_TRUE(brRelCaveat().startsWith("Eine nicht erkannte Verwandtschaft"));
}

TEST(BrKinship, NodeKeysAndAncestors) {
    Reg r;
    r.add("g", "G").add("p", "P", "g", "ext:  Lady |  Vom Wald ").add("kid", "Kid", "p", "g");
    EXPECT_EQ(brParKey(r.dogs, "p", "dam"), "e:lady|vom wald");
    EXPECT_EQ(brParKey(r.dogs, "kid", "sire"), "d:p");
    EXPECT_EQ(brParKey(r.dogs, "g", "sire"), std::nullopt);
    EXPECT_EQ(brParKey(r.dogs, "nope", "sire"), std::nullopt);
    EXPECT_EQ(brNodePar(r.dogs, "e:lady|vom wald"), BrNodeParents{});
    EXPECT_EQ(brNodePar(r.dogs, "d:gone"), BrNodeParents{});
    // The pair is sire first, then dam; swapping them would still compile, since both have the
    // same type.
    EXPECT_EQ(brNodePar(r.dogs, std::string("d:p")), (BrNodeParents{"d:g", "e:lady|vom wald"}));
    // g is the kid's dam and its grandfather: the closer generation wins.
    EXPECT_EQ(brAnc(r.dogs, "kid"), (std::map<std::string, int>{{"p", 1}, {"g", 1}}));
    // Positions count, so g counts twice; the outside dam has no further ancestors.
    EXPECT_EQ(brGensComplete(r.dogs, std::string("d:kid")).known, 4);  // p, g, and above p: g again and Lady
    EXPECT_EQ(brGensComplete(r.dogs, std::nullopt).known, 0);
}

TEST(BrKinship, DeepAndCyclicRecordsEnd) {
    // Sire and dam meet only in Z, n generations above each of them.
    auto lines = [](int n) {
        // Builds two separate chains below Z, one linked through sires and one through dams. With
        // n = 5 the last dogs are s4 and d4, each 5 generations below Z.
        Reg r;
        r.add("Z", "Z");
        std::string s = "Z", d = "Z";
        for (int i = 0; i < n; ++i) {
            r.add("s" + std::to_string(i), "S", s);
            r.add("d" + std::to_string(i), "D", "", d);
            s = "s" + std::to_string(i);
            d = "d" + std::to_string(i);
        }
        return r;
    };
    const Reg shallow = lines(5), deep = lines(25);
    // 5 steps up on each side and Z's kinship of 1/2 with itself give (1/2)^(5 + 5 + 1) = 1/2048.
    EXPECT_DOUBLE_EQ(*brRelInfo(shallow.data(), "d4", reg("s4")).coi, 1.0 / (1 << 11));
    // 50 steps apart: beyond the 40 the estimate follows, so it counts as unrelated.
    EXPECT_EQ(*brRelInfo(deep.data(), "d24", reg("s24")).coi, 0.0);

    Reg cyc;
    // C1 is recorded as her own dam, and C1 and C2 are each other's sire, so following the parents
    // never reaches an end. The checks ask only for a result between 0 and 1, because no exact
    // value is meaningful here.
    cyc.add("c1", "C1", "c2", "c1").add("c2", "C2", "c1").add("c3", "C3", "c2");
    for (const auto& [dam, sire] : {std::pair{"c1", "c3"}, {"c3", "c2"}, {"c1", "c2"}}) {
        const BrRelInfo info = brRelInfo(cyc.data(), dam, reg(sire));
        ASSERT_TRUE(info.coi);
        EXPECT_GE(*info.coi, 0.0);
        EXPECT_LE(*info.coi, 1.0);
    }
}
