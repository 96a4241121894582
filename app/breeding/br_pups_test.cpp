/*
 * Checks how pups are numbered, adopted and kept in step with their dog afterwards, and how
 * weights and health entries read as text. Adoption tests start from family(), a fresh set of maps
 * with two parents, a litter and the pup u1, change a few fields and compare the result with
 * expected values. The functions under test store nothing, so a test that needs a second run puts
 * the returned hSync or wSync into the pup itself. Several case tables name their row through
 * SCOPED_TRACE. The last test switches the process locale and puts it back.
 */
#include "breeding/br_pups.h"
#include "breeding/br_test_maps.h"
#include "testing/doc_json.h"

#include <clocale>
#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::breeding;

namespace {

using zelvori::tests::j;

using zelvori::breeding::testing::Maps;

using zelvori::breeding::testing::msg;

// Keys in the order the document yields them. The expected list isn't alphabetical, so it checks
// the order of the fields and not just their presence.
std::vector<std::string> keysOf(const Doc& d) {
    std::vector<std::string> out;
    for (auto it = d.begin(); it != d.end(); ++it) out.push_back(it.key());
    return out;
}

// A dam and sire in the register, their litter born 2024-05-03 and a named pup.
Maps family() {
    // Returned by value, so a test can change records without touching another test. The pup's
    // name has a blank on both sides and its later weighing is stored first, which makes trimming
    // and sorting by date visible in the results. No weighing falls on the day of birth.
    Maps m;
    m.dogs["dam"] = j(R"({"name":"Fee","breed":"Siberian Husky","breedName":"Fee vom Nordlicht"})");
    m.dogs["sire"] = j(R"({"name":"Aron","breed":"Alaskan Malamute"})");
    m.litters["l1"] = j(R"({"damId":"dam","damName":"Fee","sireId":"sire","sireName":"Aron","sireExt":null,"birth":"2024-05-03"})");
    m.pups["u1"] = j(R"({"litterId":"l1","name":" Blitz ","gender":"Rüde","color":"grau","marks":"","chip":"276001",
        "status":"litter","healthNotes":"","photo":"","birthWeight":450,
        "weights":[{"id":"w2","date":"2024-05-20","g":1500},{"id":"w1","date":"2024-05-10","g":700}],
        "health":[],"dogId":""})");
    return m;
}

}  // namespace

TEST(BrNewPups, NumberedOnAfterTheLitterPups) {
    Maps m;
    m.dogs["f"] = j(R"({"name":"Fee"})");
    m.litters["l1"] = j(R"({"damId":"f","birth":"2024-05-03","name":""})");
    m.litters["l2"] = j(R"({"damId":"f","birth":"2024-09-01","name":"B-Wurf"})");
    // brNewPups only returns documents, so repeated calls number alike until pups are put into the
    // map, as happens below.
    auto tempIds = [&](const std::string& litter, int count) {
        std::vector<std::string> out;
        for (const Doc& p : brNewPups(m.view(), litter, count, "u7")) out.push_back(p["tempId"]);
        return out;
    };
    EXPECT_EQ(tempIds("l1", 3), (std::vector<std::string>{"#1-1", "#1-2", "#1-3"}));
    // A litterId is enough for a pup to be counted. Three of them make the next numbers 4 and 5,
    // while the other litter starts at 1 under its own name.
    for (int i = 0; i < 3; ++i) m.pups["p" + std::to_string(i)] = Doc{{"litterId", "l1"}};
    EXPECT_EQ(tempIds("l1", 2), (std::vector<std::string>{"#1-4", "#1-5"}));
    EXPECT_EQ(tempIds("l2", 1), (std::vector<std::string>{"B-Wurf-1"}));
    // A count of 0 and an unknown litter give an empty list, not an error.
    EXPECT_TRUE(tempIds("l1", 0).empty());
    EXPECT_TRUE(tempIds("gone", 2).empty());

    const Doc p = brNewPups(m.view(), "l1", 1, "u7").front();
    EXPECT_EQ(keysOf(p), (std::vector<std::string>{"litterId", "tempId", "name", "gender", "color", "marks", "birthWeight",
                                                   "weights", "chip", "status", "health", "healthNotes", "photo", "dogId",
                                                   "by"}));
    EXPECT_EQ(p["status"], "litter");
    EXPECT_EQ(p["by"], "u7");
}

// Several pups carry more than one reason, so the expected message shows which check comes first:
// "adopted" is also dead, nameless and without a litter, yet it reports the existing dog.
TEST(BrAdoptError, RefusalsInOrder) {
    Maps m = family();
    m.dogs["d1"] = j(R"({"name":"Blitz"})");
    m.pups["adopted"] = j(R"({"litterId":"gone","dogId":"d1","status":"dead","name":""})");
    // Its dog d9 isn't in the register, so the pup may be adopted again. This row and u1 expect an
    // empty message, which stands for no refusal.
    m.pups["dogGone"] = j(R"({"litterId":"l1","dogId":"d9","name":"Blitz"})");
    m.pups["noLitter"] = j(R"({"litterId":"gone","status":"dead","name":""})");
    m.pups["dead"] = j(R"({"litterId":"l1","status":"dead","name":""})");
    m.pups["nameless"] = j(R"({"litterId":"l1","status":"litter","name":"  "})");
    struct Case { const char* pup; const char* msg; };
    const Case cases[] = {
        {"nope", "Der Welpe wurde nicht gefunden."},
        {"adopted", "Bereits als Hund übernommen: Blitz"},
        {"noLitter", "Der Wurf wurde nicht gefunden."},
        {"dead", "Ein verstorbener Welpe kann nicht übernommen werden."},
        {"nameless", "Bitte zuerst einen endgültigen Namen eintragen."},
        {"dogGone", ""},
        {"u1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pup);
        EXPECT_EQ(msg(brAdoptError(m.view(), c.pup)), c.msg);
    }
}

TEST(BrAdoption, DogDocumentFromPupLitterAndParents) {
    Maps m = family();
    m.pups["u1"]["photo"] = "data:image/jpeg;base64,AAA";
    // o1 belongs to the pup and gets a patch; o2 belongs to the litter and gets none.
    m.docs["o1"] = j(R"({"ownerKind":"pup","ownerId":"u1","dogId":""})");
    m.docs["o2"] = j(R"({"ownerKind":"litter","ownerId":"l1"})");
    const BrAdoption a = brBuildAdoption(m.view(), "u1", "u7", "dg-u1");
    // The blanks around the name are gone, and the empty marks leave no comma after the coat
    // colour. The current weight is the number 1.5, whereas the log holds texts, oldest first,
    // beginning with 450 g at birth as "0.45".
    EXPECT_EQ(a.dog, j(R"({"name":"Blitz","gender":"Rüde","breed":"Siberian Husky","coat":"grau","birth":"2024-05-03",
        "chip":"276001","status":"Aktiv","healthNotes":"","allergies":"","needsVet":false,"breedStatus":"",
        "breedName":"Fee vom Nordlicht","photo":"data:image/jpeg;base64,AAA",
        "dam":"Fee","damId":"dam","damExt":null,"sire":"Aron","sireId":"sire","sireExt":null,"weight":1.5,
        "weightLog":[{"id":"bw-u1-birth","date":"2024-05-03","value":"0.45"},
                     {"id":"bw-u1-w1","date":"2024-05-10","value":"0.7","brWid":"w1"},
                     {"id":"bw-u1-w2","date":"2024-05-20","value":"1.5","brWid":"w2"}],
        "litterId":"l1"})"));
    // wSync follows the date order of the log, not the stored order w2, w1. The status moves from
    // litter to stays.
    EXPECT_EQ(a.pupPatch, j(R"({"dogId":"dg-u1","wSync":["w1","w2"],"hSync":[],"status":"stays"})"));
    EXPECT_EQ(a.docPatches, (DocMap{{"o1", j(R"({"dogId":"dg-u1"})")}}));
    EXPECT_TRUE(a.care.empty());
}

TEST(BrAdoption, ParentsAndBreedWhenTheRegisterLacksThem) {
    struct Case { const char* what; const char* litter; const char* breed; const char* parents; };
    const Case cases[] = {
        {"sire's breed when the dam has none", R"({"damId":"plain","sireId":"sire","birth":"2024-05-03"})",
         "Alaskan Malamute", R"({"dam":"Mira","damId":"plain","damExt":null,"sire":"Aron","sireId":"sire","sireExt":null})"},
        {"deleted dam by name, sire by name only", R"({"damId":"gone","damName":"Alte Fee","sireId":"","sireName":"Wolf","sireExt":null})",
         "Alaskan Husky",
         R"({"dam":"Alte Fee","damId":"","damExt":{"name":"Alte Fee","kennel":"","reg":""},
             "sire":"Wolf","sireId":"","sireExt":{"name":"Wolf","kennel":"","reg":""}})"},
        {"external sire record", R"({"damId":"gone","damName":"","sireId":"","sireExt":{"name":"Storm","kennel":"of Ice","reg":7}})",
         "Alaskan Husky", R"({"sire":"Storm","sireId":"","sireExt":{"name":"Storm","kennel":"of Ice","reg":"7"}})"},
        {"deleted sire with a stored name", R"({"damId":"","sireId":"gone","sireName":"Aron"})", "Alaskan Husky",
         R"({"sire":"Aron","sireId":"","sireExt":{"name":"Aron","kennel":"","reg":""}})"},
        {"nothing known", R"({"damId":"","sireId":""})", "Alaskan Husky", "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Maps m = family();
        m.dogs["plain"] = j(R"({"name":"Mira","breed":""})");
        // Replaces the litter as a whole under the same id, so u1 still finds it and no field of
        // the old dam or sire remains.
        m.litters["l1"] = Doc::parse(c.litter);
        const Doc dog = brBuildAdoption(m.view(), "u1", "u7", "d").dog;
        EXPECT_EQ(dog["breed"], c.breed);
        // Collects the parent keys the dog has. A key missing from the expected JSON therefore has
        // to be missing from the dog as well; with nothing known about the parents the object
        // stays empty.
        Doc parents = Doc::object();
        for (const char* k : {"dam", "damId", "damExt", "sire", "sireId", "sireExt"})
            if (dog.contains(k)) parents[k] = dog[k];
        EXPECT_EQ(parents, Doc::parse(c.parents));
        // No row has a dam with a breedName: Mira lacks one, and the other rows have no dam in the
        // register.
        EXPECT_FALSE(dog.contains("breedName"));
    }
}

// A log entry is folded into "date=value" for comparison. In the second row the 512 g weighed on
// the day of birth replace the birth weight of 450, so the log has one entry.
TEST(BrAdoption, WeightLogAndCurrentWeight) {
    struct Case { const char* what; const char* weights; const char* birthWeight; std::vector<std::string> log; const char* weight; };
    const Case cases[] = {
        {"birth entry first", R"([{"id":"a","date":"2024-05-20","g":1500},{"id":"b","date":"2024-05-10","g":700}])", "450",
         {"2024-05-03=0.45", "2024-05-10=0.7", "2024-05-20=1.5"}, "1.5"},
        {"weighed on the birth day: no birth entry", R"([{"id":"a","date":"2024-05-03","g":512}])", "450",
         {"2024-05-03=0.512"}, "0.512"},
        {"birth weight only", "[]", "450", {"2024-05-03=0.45"}, "0.45"},
        {"birth weight as text", "[]", "\"2000\"", {"2024-05-03=2.0"}, "2.0"},
        {"no weight at all", "[]", "\"\"", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Maps m = family();
        m.pups["u1"]["weights"] = Doc::parse(c.weights);
        // Parsed as JSON, so a row can give the birth weight as the number 450, the text "2000" or
        // the empty text.
        m.pups["u1"]["birthWeight"] = Doc::parse(c.birthWeight);
        const Doc dog = brBuildAdoption(m.view(), "u1", "u7", "d").dog;
        std::vector<std::string> log;
        for (const Doc& e : dog["weightLog"]) log.push_back(e["date"].get<std::string>() + "=" + e["value"].get<std::string>());
        EXPECT_EQ(log, c.log);
        // Comparing the dumped JSON shows that the weight is a number, 2.0 without quotes, and
        // lets a missing key read as the empty text.
        EXPECT_EQ(dog.contains("weight") ? dog["weight"].dump() : "", c.weight);
    }
}

// Four decimals are kept and trailing zeros dropped: 1234.56 g is 1.23456 kg and gives "1.2346",
// 0.04 g rounds down to "0.0", and 2000 g keeps one decimal.
TEST(BrKgText, ShortestWithOneDecimalAtLeast) {
    const std::pair<double, const char*> cases[] = {
        {512, "0.512"}, {1500, "1.5"}, {2000, "2.0"}, {450, "0.45"}, {1234.56, "1.2346"}, {0.04, "0.0"}, {12345678, "12345.678"}};
    for (const auto& [g, kg] : cases) EXPECT_EQ(brKgText(g), kg) << g;
}

// Three runs over one pup, with its state carried on by hand: a first adoption, a second after the
// dog was deleted, and a third with hSync emptied, so that the stored care entries alone decide.
TEST(BrAdoption, HealthEntriesBecomeCareEntriesOnce) {
    Maps m = family();
    m.pups["u1"]["health"] = j(R"([
        {"id":"h1","type":"Impfung","date":"2024-06-28","note":"","product":"Nobivac","batch":"B12","next":"2024-07-26"},
        {"id":"h2","type":"","date":"2024-05-17","note":"entwurmt","dose":0.5},
        {"id":"a/b","type":"Wurmkur","date":"2024-05-31"},
        {"id":"..","type":"Wurmkur","date":"2024-05-31"},
        {"id":"h3","type":"Tierarzt","date":"2024-06-01","vetName":"Dr. Wolf","note":"ok"}])");
    const BrAdoption a = brBuildAdoption(m.view(), "u1", "u7", "dg-u1");
    std::vector<std::string> ids;
    for (const auto& [id, c] : a.care) ids.push_back(id);
    // h1 yields two documents because it has a next day. "a/b" and ".." can't be part of an id and
    // yield none.
    EXPECT_EQ(ids, (std::vector<std::string>{"bc-u1-h1", "bc-u1-h1-n", "bc-u1-h2", "bc-u1-h3"}));
    EXPECT_EQ(a.care.at("bc-u1-h1"), j(R"({"date":"2024-06-28","dose":"","note":"Nobivac · Chargen-Nr.: B12","brHid":"h1",
        "by":"u7","createdBy":"u7","dogId":"dg-u1","type":"Impfung","recurrence":"none","brFrom":"u1",
        "product":"Nobivac","batch":"B12"})"));
    // The follow-up is dated with the next day and has no product or batch field; the product
    // appears in its note instead.
    EXPECT_EQ(a.care.at("bc-u1-h1-n"), j(R"({"date":"2024-07-26","dose":"","note":"Folgetermin: Nobivac","brHid":"h1:next",
        "by":"u7","createdBy":"u7","dogId":"dg-u1","type":"Impfung","recurrence":"none","brFrom":"u1"})"));
    // An empty type falls back to "Sonstiges", and the number 0.5 arrives as text.
    EXPECT_EQ(a.care.at("bc-u1-h2")["type"], "Sonstiges");
    EXPECT_EQ(a.care.at("bc-u1-h2")["dose"], "0.5");
    EXPECT_EQ(a.care.at("bc-u1-h3")["note"], "Tierarzt: Dr. Wolf · ok");
    EXPECT_EQ(a.care.at("bc-u1-h3")["vetName"], "Dr. Wolf");
    // The two refused ids are listed too, in stored order.
    EXPECT_EQ(a.pupPatch["hSync"], j(R"(["h1","h2","a/b","..","h3"])"));

    // The dog was deleted, the pup is adopted again: no care twice, weighings again.
    m.pups["u1"]["hSync"] = a.pupPatch["hSync"];
    m.pups["u1"]["wSync"] = a.pupPatch["wSync"];
    // Added after the first run, so this is the one entry that hSync doesn't hold yet.
    m.pups["u1"]["health"].push_back(j(R"({"id":"h4","type":"Wurmkur","date":"2024-07-01"})"));
    const BrAdoption again = brBuildAdoption(m.view(), "u1", "u7", "dg-u1");
    EXPECT_EQ(again.care.size(), 1u);
    EXPECT_TRUE(again.care.count("bc-u1-h4"));
    // wSync already lists both weighings, yet the new log has them again along with the birth
    // entry: a full adoption doesn't read wSync.
    EXPECT_EQ(again.dog["weightLog"].size(), 3u);
    EXPECT_EQ(again.pupPatch["hSync"], j(R"(["h1","h2","a/b","..","h3","h4"])"));

    // Stored care made from the entry, or an id already taken, is not made again.
    m.pups["u1"]["hSync"] = Doc::array();
    // This document marks h2 as copied, although it is stored under an unrelated id. The next one
    // occupies the id of h1 without being its copy, so h1 is left out while its follow-up is still
    // made.
    m.care["x"] = j(R"({"brFrom":"u1","brHid":"h2"})");
    m.care["bc-u1-h1"] = j(R"({"brFrom":"someone else"})");
    std::vector<std::string> left;
    for (const auto& [id, c] : brBuildAdoption(m.view(), "u1", "u7", "d").care) left.push_back(id);
    EXPECT_EQ(left, (std::vector<std::string>{"bc-u1-h1-n", "bc-u1-h3", "bc-u1-h4"}));
}

TEST(BrAdoption, IdsFromRecordFieldsStaySafe) {
    // ".." contains no slash and is refused because dots aren't permitted. The umlaut, blank, line
    // break and percent sign fall outside the permitted set in the same way.
    const std::pair<const char*, bool> parts[] = {{"h1", true},   {"w_2-x", true}, {"", false},
                                                  {"a/b", false}, {"..", false},   {"h 1", false},
                                                  {"hü", false},  {"a\nb", false}, {"x%2F", false}};
    for (const auto& [p, ok] : parts) EXPECT_EQ(brIdPartOk(p), ok) << p;
    // The length limit is inclusive: 128 passes and 129 doesn't.
    EXPECT_TRUE(brIdPartOk(std::string(128, 'a')));
    EXPECT_FALSE(brIdPartOk(std::string(129, 'a')));

    // A pup id unfit for an id gives no care at all, and its dog a fresh id.
    Maps m = family();
    // The same pup under an id with a slash. Its entry id h1 is acceptable, so the pup id alone is
    // the reason for the missing care.
    m.pups["u/1"] = m.pups["u1"];
    m.pups["u/1"]["health"] = j(R"([{"id":"h1","type":"Impfung","date":"2024-06-28"}])");
    EXPECT_TRUE(brBuildAdoption(m.view(), "u/1", "u7", "d").care.empty());
    EXPECT_EQ(brAdoptionDogId(m.view(), "u1"), "dg-u1");
    const std::string fresh = brAdoptionDogId(m.view(), "u/1");
    // rfind limited to position 0 tests for a prefix. The fresh id can't be known beforehand, so
    // the test looks at its start and at the absent slash.
    EXPECT_EQ(fresh.rfind("d", 0), 0u);
    EXPECT_EQ(fresh.find('/'), std::string::npos);
    // With the derived id occupied by a dog, a different one has to come back.
    m.dogs["dg-u1"] = j(R"({"name":"old"})");
    EXPECT_NE(brAdoptionDogId(m.view(), "u1"), "dg-u1");
}

TEST(BrSyncWeights, EachWeighingOnce) {
    Maps m = family();
    EXPECT_FALSE(brSyncWeights(m.view(), "u1"));  // not adopted
    // w1 is known from the dog's log but not from wSync, w2 the other way round, and w3 from
    // neither. So w3 alone is new, w2 isn't put back into the log, and w1 doesn't appear in the
    // returned list.
    m.dogs["dg-u1"] = j(R"({"name":"Blitz","weightLog":[{"id":"bw-u1-w1","brWid":"w1"}]})");
    m.pups["u1"]["dogId"] = "dg-u1";
    m.pups["u1"]["wSync"] = j(R"(["w2"])");
    m.pups["u1"]["weights"].push_back(j(R"({"id":"w3","date":"2024-06-01","g":2512})"));
    const auto s = brSyncWeights(m.view(), "u1");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->first.size(), 1u);
    EXPECT_EQ(s->first[0], j(R"({"id":"bw-u1-w3","date":"2024-06-01","value":"2.512","brWid":"w3"})"));
    EXPECT_EQ(s->second, (std::vector<std::string>{"w2", "w3"}));
    // The dog's log isn't updated here, so the saved wSync by itself prevents a second copy.
    m.pups["u1"]["wSync"] = Doc(s->second);
    EXPECT_FALSE(brSyncWeights(m.view(), "u1"));
}

// The note labels the vet and leaves out dose and follow-up day; the line includes both and shows
// the vet without a label. Missing fields leave no separator behind, so an empty entry gives an
// empty line.
TEST(BrHealthTexts, NoteAndLine) {
    const Doc full = j(R"({"product":"Nobivac","dose":"1 ml","batch":"B12","vetName":"Dr. Wolf","note":"gut","next":"2024-07-26"})");
    EXPECT_EQ(brHealthNote(full), "Nobivac · Chargen-Nr.: B12 · Tierarzt: Dr. Wolf · gut");
    EXPECT_EQ(brHealthLine(full), "Nobivac · 1 ml · Chargen-Nr. B12 · Dr. Wolf · gut · Folgetermin 26.07.2024");
    EXPECT_EQ(brHealthNote(j(R"({"note":"nur Notiz"})")), "nur Notiz");
    EXPECT_EQ(brHealthLine(j("{}")), "");
}

TEST(BrWeights, FormatShowParseAndLast) {
    struct Fmt { const char* value; const char* fmt; const char* show; };
    // Values are JSON source, so a quoted one is a text: "512,25" reads like the number 512.25.
    // Halves round away from zero, giving 512.3, and 1499.95 reaches a whole number and loses its
    // decimal.
    const Fmt fmts[] = {{"512", "512 g", "512"},       {"512.25", "512.3 g", "512.3"}, {"\"512,25\"", "512.3 g", "512.3"},
                        {"0.04", "0 g", "0"},         {"\"\"", "", ""},              {"\"abc\"", "", ""},
                        {"null", "", ""},             {"1499.95", "1500 g", "1500"}};
    for (const auto& f : fmts) {
        SCOPED_TRACE(f.value);
        EXPECT_EQ(brWtFmt(Doc::parse(f.value)), f.fmt);
        EXPECT_EQ(brWtShow(Doc::parse(f.value)), f.show);
    }

    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");  // a decimal comma locale must not change the reading
    const std::pair<const char*, std::optional<double>> parses[] = {
        {"1,5", 1.5}, {" 512.5 ", 512.5}, {"0", {}}, {"-3", {}}, {"abc", {}}, {"inf", {}}, {"nan", {}}, {"", {}}, {"12g", {}}};
    for (const auto& [t, v] : parses) EXPECT_EQ(brWtParse(t), v) << t;
    // The locale belongs to the whole process, so it is restored for the tests that follow. The
    // checks above use EXPECT, which doesn't leave the function early on a failure.
    std::setlocale(LC_ALL, before.c_str());

    // 1500 comes from w2, which is stored first but dated last. The birth weight is used when
    // there are no weighings, and with neither the result is the empty text.
    EXPECT_EQ(brLastWeight(family().pups["u1"]), Doc(1500));
    EXPECT_EQ(brLastWeight(j(R"({"weights":[],"birthWeight":450})")), Doc(450));
    EXPECT_EQ(brLastWeight(j("{}")), Doc(""));
}
