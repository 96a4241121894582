/*
 * Exercises the dog import step by step: bytes become text, text becomes records, records become
 * rows with warnings, rows become a plan, and the plan becomes saved dogs with linked parents.
 * Most tests feed a literal CSV text to one step and compare the complete result, so an extra key,
 * warning or row fails as surely as a missing one. The last tests run parsing, planning and
 * applying in a chain against an in-memory register, because parent links depend on dogs saved
 * earlier in the same run. Dates are judged against one fixed moment.
 */
#include "dogs/dog_import.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::dogs;

namespace {
// Fixed, so the upper bound for birth dates stays the same on every run: 2025-06-01 is accepted
// and 2025-06-02 refused.
const QDateTime kNow(QDate(2025, 6, 1), QTime(12, 0), Qt::UTC);

// Turns each field into std::string so that the expected records can be written as plain literals.
std::vector<std::vector<std::string>> recs(const QString& text) {
    std::vector<std::vector<std::string>> out;
    for (const auto& r : csvRecords(text)) {
        out.emplace_back();
        for (const auto& f : r) out.back().push_back(f.toStdString());
    }
    return out;
}
using R = std::vector<std::vector<std::string>>;

// A register that saves like the repository: new ids for new dogs, replacement otherwise.
struct FakeRegister {
    DocMap dogs;
    // Counts created dogs only; the first gets "n1", an id one test looks up directly.
    int next = 0;
    std::vector<std::string> saves;
    DogRegister reg() {
        // Hands out a reference to the live map, not a snapshot, so dogs saved during an import
        // show up in the next read. The lambda captures `this`, so the register must outlive it.
        return [this]() -> const DocMap& { return dogs; };
    }
    DogSave save() {
        return [this](const std::optional<std::string>& id, const Doc& dog) {
            // An id means replacement under the same key; without one the counter is raised first
            // and gives a fresh key.
            std::string key = id ? *id : "n" + std::to_string(++next);
            dogs[key] = dog;
            saves.push_back(key);
            return key;
        };
    }
};
}  // namespace

TEST(CsvRecords, DelimiterChoice) {
    // Two commas against two semicolons in the header: the tie goes to the semicolon, and the
    // commas stay inside the fields.
    EXPECT_EQ(recs("a,b;c,d;e\n1,2;3,4;5"), (R{{"a,b", "c,d", "e"}, {"1,2", "3,4", "5"}}));
    EXPECT_EQ(recs("a\tb\n1\t2"), (R{{"a", "b"}, {"1", "2"}}));
    EXPECT_EQ(recs("a,b\n1,2"), (R{{"a", "b"}, {"1", "2"}}));
    // Two tabs beat one comma, so the comma remains text.
    EXPECT_EQ(recs("a,b\tc\td\n"), (R{{"a,b", "c", "d"}}));
    // A quoted header field's semicolon counts too: one ";" ties one "," and ";" wins.
    EXPECT_EQ(recs("\"x;y\",z\n1,2"), (R{{"x;y,z"}, {"1,2"}}));
    // With no delimiter at all, each line is a record of one field.
    EXPECT_EQ(recs("name\nLuna"), (R{{"name"}, {"Luna"}}));
}

TEST(CsvRecords, QuotingAndLineEnds) {
    // A quote may open in the middle of a field. The semicolon between the quotes is then text,
    // and the quote marks themselves are dropped.
    EXPECT_EQ(recs("ab\"c;d\"e;f"), (R{{"abc;de", "f"}}));
    // Inside quotes a line break belongs to the field and a doubled quote stands for one; the CRLF
    // outside them ends the record.
    EXPECT_EQ(recs("\"a\nb\";\"say \"\"hi\"\"\"\r\nx;y"), (R{{"a\nb", "say \"hi\""}, {"x", "y"}}));
    EXPECT_EQ(recs("a;b\rc;d\re;f"), (R{{"a", "b"}, {"c", "d"}, {"e", "f"}}));
    // An empty line, a line of delimiters and a line of spaces with a delimiter all count as
    // blank.
    EXPECT_EQ(recs("a;b\n\n;;\n  ; \nc;d\n"), (R{{"a", "b"}, {"c", "d"}}));
    // Decoding leaves the byte-order mark in the text, so it has to go here; otherwise the first
    // header would carry it.
    EXPECT_EQ(recs(QString(QChar(0xFEFF)) + "a;b"), (R{{"a", "b"}}));
    EXPECT_EQ(recs(" a ; b "), (R{{" a ", " b "}}));
    EXPECT_TRUE(recs("").empty());
}

TEST(ImportDate, Forms) {
    struct Case {
        const char* cell;
        std::optional<std::string> want;
    };
    // Slashed dates are read day first, so 07/04/2019 is 7 April. Refused are a day that does not
    // exist (31.02.), a two-digit year, a year before 1990 and the day after kNow; kNow's own day
    // still passes.
    const Case cases[] = {
        {"2019-04-07T08:00", "2019-04-07"}, {"7.4.2019", "2019-04-07"}, {"07/04/2019", "2019-04-07"},
        {"7-4.2019", "2019-04-07"},         {" 2019-4-7 ", "2019-04-07"}, {"31.02.2019", std::nullopt},
        {"1989-12-31", std::nullopt},       {"7.4.19", std::nullopt},     {"2025-06-02", std::nullopt},
        {"2025-06-01", "2025-06-01"},       {"", std::nullopt},           {"gestern", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseImportDate(c.cell, kNow), c.want) << c.cell;
}

TEST(ParseDogCsv, FieldsAndWarnings) {
    // Luna's breeder and owner differ only in case and she gets no breeder note; Rex's differ and
    // his notes end with one. The header has two name columns, and the first one supplies the
    // names.
    const QString text =
        "Hunde-Name;Chip-Nr.;Rasse;Geburtsdatum;Aktiv;Geschlecht;Züchter;Besitzer;Bemerkungen;Vater;Mutter;Name\n"
        "Luna;2760 0123 4567 890;siberian husky;7.4.2019;ja;Hündin;Meier;meier;;Aron; Bella ;Other\n"
        "Rex;123;Eurohound;31.02.2019;Nein;x;Huber;Müller;\"Zecken\r\nVersicherungsnummer 42\n\n  ok  \";;\n"
        "Mo;;Sonstige;;;m;;;;;\n"
        ";;;;;;;;;;;\n"
        ";12;;;;;;;;;\n";
    auto p = parseDogCsv(text, kNow);
    ASSERT_FALSE(p.error);
    ASSERT_EQ(p.rows.size(), 4u);  // the blank record is skipped, the nameless one kept
    EXPECT_FALSE(p.rows[3].fields.contains("name"));

    const auto& luna = p.rows[0];
    // Compares the whole object: the chip loses its spaces and becomes 15 digits, the breed takes
    // its listed spelling, and no healthNotes key may appear.
    EXPECT_EQ(luna.fields, (Doc{{"name", "Luna"},
                               {"gender", "Hündin"},
                               {"breed", "Siberian Husky"},
                               {"birth", "2019-04-07"},
                               {"chip", "276001234567890"},
                               {"status", "Aktiv"}}));
    EXPECT_TRUE(luna.warnings.empty());
    EXPECT_EQ(luna.sire, "Aron");
    EXPECT_EQ(luna.dam, "Bella");

    const auto& rex = p.rows[1];
    // A breed outside the list is filed under "Sonstige", with the written text kept in breedName
    // and a warning. Mo's cell says "Sonstige" itself, so he gets neither.
    EXPECT_EQ(rex.fields["breed"], "Sonstige");
    EXPECT_EQ(rex.fields["breedName"], "Eurohound");
    EXPECT_FALSE(rex.fields.contains("birth"));
    EXPECT_FALSE(rex.fields.contains("gender"));
    EXPECT_EQ(rex.fields["status"], "Pause");
    // The insurance line is taken out of the remarks and answered with the "ins" warning, the
    // empty line goes, "  ok  " is trimmed, and the breeder is appended last.
    EXPECT_EQ(rex.fields["healthNotes"], "Zecken\nok\nZüchter: Huber");
    // The order counts here, since vectors are compared element by element.
    EXPECT_EQ(rex.warnings, (std::vector<std::string>{"gender", "breed", "birth", "chip", "status", "ins"}));
    EXPECT_EQ(rex.unread.at("gender"), "x");
    EXPECT_EQ(importWarnText("gender", rex), QStringLiteral("Geschlecht „x“ nicht erkannt, leer gelassen"));
    // The second name column gives nothing and is named.
    EXPECT_EQ(p.ignoredColumns, std::vector<std::string>{"Name"});

    const auto& mo = p.rows[2];
    EXPECT_EQ(mo.fields["breed"], "Sonstige");
    EXPECT_FALSE(mo.fields.contains("breedName"));
    EXPECT_EQ(mo.fields["gender"], "Rüde");
    EXPECT_TRUE(mo.warnings.empty());

    // The all-blank record is skipped; the record without a name is kept.
    auto withNoName = parseDogCsv("Name;Chip\n;12\n", kNow);
    ASSERT_EQ(withNoName.rows.size(), 1u);
    EXPECT_FALSE(withNoName.rows[0].fields.contains("name"));
}

// Accents fold by decomposition: "mâle" is "male", not "mle".
TEST(ImportNorm, AccentsOfEveryLanguage) {
    const std::pair<const char*, const char*> cases[] = {
        {"Mâle", "male"}, {"Père", "pere"}, {"Mère", "mere"}, {"Date de naissance", "datedenaissance"},
        {"Čip", "cip"}, {"Pohlaví", "pohlavi"}, {"Jméno", "jmeno"}, {"Kjønn", "kjonn"}, {"Født", "fodt"},
        {"Syntymäaika", "syntymaaika"}, {"Isä", "isa"}, {"Kön", "kon"}, {"Uppfödare", "uppfodare"},
        {"Züchter", "zuchter"}, {"Straße", "strasse"}, {"Æble", "aeble"}, {"Propriétaire", "proprietaire"},
        {"Hunde-Name", "hundename"}, {"Chip-Nr.", "chipnr"},
    };
    for (const auto& [text, norm] : cases) EXPECT_EQ(_norm(QString::fromUtf8(text)), norm) << text;
}

// The headers and the sex in the app's seven languages; a sex not understood and
// the columns read from nowhere are named in the preview instead of vanishing.
TEST(ParseDogCsv, HeadersAndSexInEveryLanguage) {
    struct Case { const char* lang; const char* header; const char* male; const char* female; };
    // The words for the sexes differ by language, yet each must end as "Rüde" or "Hündin"; the
    // English "Dog" in the sex column means male.
    const Case cases[] = {
        {"de", "Name;Chip;Geschlecht;Rasse;Geburtsdatum;Vater;Mutter", "Rüde", "Hündin"},
        {"en", "Name;Microchip;Sex;Breed;Date of birth;Sire;Dam", "Dog", "Bitch"},
        {"sv", "Namn;Chipnummer;Kön;Ras;Födelsedatum;Far;Mor", "Hane", "Tik"},
        {"fr", "Nom;Puce;Sexe;Race;Date de naissance;Père;Mère", "mâle", "femelle"},
        {"cs", "Jméno;Čip;Pohlaví;Plemeno;Datum narození;Otec;Matka", "pes", "fena"},
        {"no", "Navn;Chipnummer;Kjønn;Rase;Fødselsdato;Far;Mor", "hann", "tispe"},
        {"fi", "Nimi;Siru;Sukupuoli;Rotu;Syntymäaika;Isä;Emo", "uros", "naaras"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        // The first record fills each column. The second has only a name and a sex, so empty cells
        // are covered in each language too.
        const QString text = QString::fromUtf8(c.header) + "\nAki;276098100000001;" + QString::fromUtf8(c.male) +
                             ";Siberian Husky;07.04.2019;Max;Bella\nLuna;;" + QString::fromUtf8(c.female) + ";;;;\n";
        const auto p = parseDogCsv(text, kNow);
        ASSERT_FALSE(p.error);
        ASSERT_EQ(p.rows.size(), 2u);
        // There is no status column in these headers, so "Aktiv" is the default.
        EXPECT_EQ(p.rows[0].fields, (Doc{{"name", "Aki"}, {"gender", "Rüde"}, {"breed", "Siberian Husky"}, {"birth", "2019-04-07"},
                                         {"chip", "276098100000001"}, {"status", "Aktiv"}}));
        EXPECT_EQ(p.rows[0].sire, "Max");
        EXPECT_EQ(p.rows[0].dam, "Bella");
        EXPECT_EQ(p.rows[1].fields["gender"], "Hündin");
        EXPECT_TRUE(p.rows[0].warnings.empty());
        EXPECT_TRUE(p.ignoredColumns.empty());
    }

    const auto p = parseDogCsv(QString::fromUtf8("Nom;Sexe;Couleur préférée;;Puce\nAki;inconnu;rouge;;\nBo;M;;;\n"), kNow);
    ASSERT_FALSE(p.error);
    // The column without a header is not reported, and neither is "Puce", which is recognised
    // although its cells are empty.
    EXPECT_EQ(p.ignoredColumns, std::vector<std::string>{"Couleur préférée"});
    EXPECT_FALSE(p.rows[0].fields.contains("gender"));
    EXPECT_EQ(p.rows[0].warnings, std::vector<std::string>{"gender"});
    EXPECT_EQ(p.rows[0].unread.at("gender"), "inconnu");
    EXPECT_EQ(p.rows[1].fields["gender"], "Rüde");
    EXPECT_EQ(importIgnoredText(p.ignoredColumns), QStringLiteral("Nicht übernommene Spalten: Couleur préférée"));
    EXPECT_EQ(importIgnoredText({}), QString());
}

TEST(ParseDogCsv, ActiveCellsAndErrors) {
    // Refusals in several languages and in any case mean "Pause"; an empty cell, tested below,
    // counts as active.
    for (const char* no : {"Nein", "NO", "0", "false", "non", "nej", "ne", "nei", "ei"}) {
        auto p = parseDogCsv(QString("Name;Status\nA;") + no, kNow);
        EXPECT_EQ(p.rows.at(0).fields["status"], "Pause") << no;
    }
    for (const char* yes : {"", "ja"}) {
        auto p = parseDogCsv(QString("Name;Status\nA;") + yes, kNow);
        EXPECT_EQ(p.rows.at(0).fields["status"], "Aktiv") << yes;
    }
    EXPECT_EQ(parseDogCsv("", kNow).error, "empty");
    EXPECT_EQ(parseDogCsv(" ; \n\n", kNow).error, "empty");
    // Both headers are known ones, but without a name column the text is refused as a whole.
    EXPECT_EQ(parseDogCsv("Date of birth;Chip\n1;2", kNow).error, "no_name_column");
    // A header without data is a valid import of zero rows, not an error.
    auto headerOnly = parseDogCsv("Name\n", kNow);
    EXPECT_FALSE(headerOnly.error);
    EXPECT_TRUE(headerOnly.rows.empty());
    QString big = "Name\n";
    // The bound is inclusive, so 5001 rows are built, one more than the limit of 5000.
    for (int i = 0; i <= kMaxImportRows; ++i) big += "d\n";
    EXPECT_EQ(parseDogCsv(big, kNow).error, "too_large");
    EXPECT_EQ(importErrorText("too_large"), "Die Datei konnte nicht gelesen werden.");
}

TEST(DecodeImportBytes, Utf8ElseLatin1) {
    // The literal is split because a hex escape takes in every hex digit that follows, and the "c"
    // of "chter" is one.
    EXPECT_EQ(decodeImportBytes("Z\xc3\xbc" "chter"), QString::fromUtf8("Züchter"));
    // A lone 0xFC is not valid UTF-8, so the whole text falls back to Latin-1, where that byte is
    // "ü".
    EXPECT_EQ(decodeImportBytes("Z\xfc" "chter"), QString::fromUtf8("Züchter"));
    auto p = parseDogCsv(decodeImportBytes("Name;Z\xfc" "chter\nA;Huber"), kNow);
    EXPECT_EQ(p.rows.at(0).fields["healthNotes"], "Züchter: Huber");
}

TEST(PlanDogImport, States) {
    DocMap dogs = {{"d1", {{"name", "Björn"}}}, {"d2", {{"name", "X"}, {"chip", "111 222"}}},
                   {"d3", {{"name", "Old"}, {"status", "Verstorben"}}}};
    auto row = [](Doc fields) { return ImportRow{std::move(fields), "", "", {}}; };
    // The first three rows match the register: by name without accent and case, by chip without
    // spaces, and by the name of a deceased dog. The later duplicates match an earlier row of the
    // same file, "Anna Lena" by name and "Y" by chip 9.
    std::vector<ImportRow> rows = {
        row({{"name", "BJORN"}}),       row({{"name", "New"}, {"chip", "111222"}}), row({{"name", "old"}}),
        row({{"chip", "5"}}),           row({{"name", "Anna-Lena"}}),               row({{"name", "Anna Lena"}}),
        row({{"name", "Z"}, {"chip", "9"}}), row({{"name", "Y"}, {"chip", "9"}}),
    };
    auto plan = planDogImport(rows, dogs);
    std::vector<ImportState> got;
    for (const auto& e : plan) got.push_back(e.state);
    using S = ImportState;
    EXPECT_EQ(got, (std::vector<S>{S::duplicate, S::duplicate, S::duplicate, S::noName, S::create, S::duplicate,
                                   S::create, S::duplicate}));
}

TEST(ApplyDogImport, CreatesAndLinksParents) {
    FakeRegister r;
    r.dogs = {
        {"f1", {{"name", "Fee"}, {"gender", "Hündin"}, {"birth", "2015-01-01"}}},
        {"m1", {{"name", "Max"}, {"gender", "Rüde"}, {"birth", "2015-01-01"}}},
    };
    auto parsed = parseDogCsv(
        "Name;Vater;Mutter;Geboren\n"
        "Kira;Fee;Fee;2019-01-01\n"      // same registered dog twice: both external, both reported
        "Luna;Max;Fee;2019-01-01\n"      // fine: both registered
        "Nox;Unbekannt;;2019-01-01\n"    // not registered: external, not reported
        "Pup;Luna;;2019-06-01\n"         // a parent created in this run, too young
        "Fee;;;\n",                      // duplicate, never written
        kNow);
    ASSERT_FALSE(parsed.error);
    // Planned before anything is saved, so Fee is matched against the registered dog and left out.
    auto plan = planDogImport(parsed.rows, r.dogs);
    auto result = applyDogImport(plan, r.reg(), r.save());
    EXPECT_EQ(result.created, 4);
    // Lists parents that match a dog by name but could not be linked, in row order. "Unbekannt"
    // matches none and so is absent.
    EXPECT_EQ(result.nameOnlyParents, (std::vector<std::string>{"Kira: Fee", "Kira: Fee", "Pup: Luna"}));

    // Searches by name because new ids depend on creation order. The reference points into r.dogs;
    // an unknown name throws instead of returning something dangling.
    auto byName = [&](const char* name) -> const Doc& {
        for (const auto& [id, d] : r.dogs)
            if (d["name"] == name) return d;
        throw std::runtime_error(name);
    };
    const Doc& kira = byName("Kira");
    EXPECT_EQ(kira["sireId"], "");
    // An unlinked parent keeps its written name in an external record with blank kennel and
    // registration, while its id stays empty.
    EXPECT_EQ(kira["sireExt"], (Doc{{"name", "Fee"}, {"kennel", ""}, {"reg", ""}}));
    EXPECT_EQ(kira["dam"], "Fee");
    const Doc& luna = byName("Luna");
    EXPECT_EQ(luna["sireId"], "m1");
    EXPECT_EQ(luna["damId"], "f1");
    EXPECT_TRUE(luna["damExt"].is_null());
    const Doc& nox = byName("Nox");
    EXPECT_EQ(nox["sire"], "Unbekannt");
    EXPECT_EQ(nox["dam"], "");
    // Luna was born on 2019-01-01, only five months before Pup, so she stays a name although she
    // was created in this run.
    EXPECT_EQ(byName("Pup")["sireExt"]["name"], "Luna");
    // Registered dogs stay untouched.
    EXPECT_EQ(r.dogs["f1"], (Doc{{"name", "Fee"}, {"gender", "Hündin"}, {"birth", "2015-01-01"}}));
}

TEST(ApplyDogImport, FemaleAsSire) {
    FakeRegister r;
    r.dogs = {{"f1", {{"name", "Fee"}, {"gender", "Hündin"}}}, {"f2", {{"name", "Gina"}, {"gender", "Hündin"}}}};
    auto plan = planDogImport(parseDogCsv("Name;Vater;Mutter\nKid;Fee;Gina\n", kNow).rows, r.dogs);
    auto result = applyDogImport(plan, r.reg(), r.save());
    // Fee is female and cannot be the sire. Gina would suit as dam, yet both are expected as names
    // only: one unfit parent costs the pair its links.
    EXPECT_EQ(result.nameOnlyParents, (std::vector<std::string>{"Kid: Fee", "Kid: Gina"}));
    const Doc& kid = r.dogs.at("n1");
    EXPECT_EQ(kid["sireExt"]["name"], "Fee");
    EXPECT_EQ(kid["damExt"]["name"], "Gina");
}
