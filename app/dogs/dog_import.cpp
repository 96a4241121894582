/*
 * Turns a CSV file of dogs into saved dog documents in separate stages. The bytes are decoded and
 * cut into records, parseDogCsv maps columns to fields and collects warning codes, planDogImport
 * marks rows without a name and duplicates, and applyDogImport saves the rest. Parents are linked
 * in a second pass, once all new dogs have ids. Headers, names, breeds and genders are matched
 * through _norm, so both sides of a comparison must go through it. The text functions at the end
 * turn error and warning codes into messages.
 */
#include "dogs/dog_import.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <QStringDecoder>
#include <map>
#include <set>

#include "core/settings.h"
#include "dogs/dog_fields.h"
#include "pedigree/pedigree.h"

namespace zelvori::dogs {

// One invalid UTF-8 sequence makes the whole file be read as Latin-1, where every byte is a
// character, so this step cannot fail. A lone byte 0xFC, for example, is invalid UTF-8 and becomes
// "ü".
QString decodeImportBytes(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(bytes);
}

// Walks the text once, character by character. Quoted cells may hold delimiters and line breaks,
// and records whose cells are all blank are dropped, so the first record returned is the first
// line with content.
std::vector<std::vector<QString>> csvRecords(const QString& input) {
    QString text = input;
    // Left in place, the byte order mark would become part of the first cell.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);

    // The delimiter is read from the first line, quotes included.
    qsizetype lf = text.indexOf('\n');
    QString first = lf < 0 ? text : text.left(lf);
    if (first.endsWith('\r')) first.chop(1);
    const qsizetype semi = first.count(';'), comma = first.count(','), tab = first.count('\t');
    // The semicolon is the default and wins ties: a first line with one ";" and one "," is split
    // at ";". A comma needs more hits than the semicolon and at least as many as the tab.
    QChar delim = ';';
    if (comma > semi && comma >= tab)
        delim = ',';
    else if (tab > semi && tab > comma)
        delim = '\t';

    std::vector<std::vector<QString>> records;
    std::vector<QString> record;
    QString fieldText;
    bool quoted = false;
    // Set from the first character, quote or delimiter of a record until its end, so a last line
    // without a line break is still stored.
    bool open = false;
    auto endField = [&] {
        record.push_back(fieldText);
        fieldText.clear();
    };
    auto endRecord = [&] {
        endField();
        bool content = false;
        for (const auto& f : record)
            if (!f.trimmed().isEmpty()) content = true;
        if (content) records.push_back(std::move(record));
        // After the move the vector's content is unspecified, and after a dropped record it still
        // holds the blank cells; clearing covers both.
        record.clear();
        open = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"') {
                // Inside quotes a doubled quote stands for one: the cell "a""b" reads as a"b. A
                // single one ends the quoted part but not the cell.
                if (i + 1 < n && text[i + 1] == '"') {
                    fieldText += '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                fieldText += c;
            }
            continue;
        }
        // The quote itself is not stored. It also opens a quoted part in the middle of a cell,
        // whose text is added to what is already there.
        if (c == '"') {
            quoted = true;
            open = true;
        } else if (c == delim) {
            endField();
            open = true;
        } else if (c == '\n' || c == '\r') {
            // CR LF counts as one line break; a lone CR or LF ends the record as well.
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
            endRecord();
        } else {
            fieldText += c;
            open = true;
        }
    }
    if (open) endRecord();
    return records;
}

// Reduces a text to lower-case a-z and 0-9, the form in which this importer compares texts:
// "Chip-Nr." becomes "chipnr" and "Rüde" becomes "rude". Spaces, punctuation and accents vanish,
// so differently written texts can share a key, and a text without Latin letters or digits gives
// an empty one.
std::string _norm(const QString& text) {
    std::string out;
    // Decomposed, an accented letter is its base letter and marks: "mâle" reads as "male", "Čip" as "cip".
    for (QChar c : text.toLower().normalized(QString::NormalizationForm_D)) {
        const char16_t u = c.unicode();
        switch (u) {
            // Letters of their own, not a base letter with a mark.
            case u'ß': out += "ss"; continue;
            case u'æ': out += "ae"; continue;
            case u'œ': out += "oe"; continue;
            case u'ø': out += 'o'; continue;
            case u'đ': out += 'd'; continue;
            case u'ł': out += 'l'; continue;
            default: break;
        }
        if ((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')) out += static_cast<char>(u);
    }
    return out;
}

std::string _norm(const std::string& text) { return _norm(QString::fromStdString(text)); }

std::string _gender(const QString& cell) {
    // In the app's languages: de, en, sv, fr, cs, no, fi.
    static const std::set<std::string> male = {"rude", "mannlich", "m", "male", "dog", "hane", "han", "pes", "samec", "hann", "hannhund", "uros"};
    static const std::set<std::string> female = {"hundin", "weiblich", "w", "female", "f", "bitch", "tik", "hona", "femelle", "fena",
                                                 "samice", "tispe", "hunn", "hunnhund", "naaras"};
    // The word lists are in normalised form, so "Männlich" is found as "mannlich". Whatever the
    // cell's language, the result is one of the two stored values, or empty when the word is
    // unknown.
    const std::string n = _norm(cell);
    if (male.count(n)) return "Rüde";
    if (female.count(n)) return "Hündin";
    return {};
}

// The pattern may match anywhere in the line and ignores case; the spaces between its words are
// optional.
bool _insuranceNo(const QString& line) {
    static const QRegularExpression re(
        QStringLiteral("versicherungsnummer|insurance\\s*(no|number)|policy\\s*(no|number)|f[oö]rs[aä]kringsnummer"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(line).hasMatch();
}

// Reads an ISO day at the start of the text, with or without a time part after it, or a day-first
// date that fills the whole text: "03/04/2021" is 3 April. The result is always zero-padded, so
// "5.3.2024" gives "2024-03-05".
std::optional<std::string> parseImportDate(const QString& input, const QDateTime& now) {
    static const QRegularExpression isoStart(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})"));
    static const QRegularExpression dmy(QStringLiteral("^([0-9]{1,2})[./-]([0-9]{1,2})[./-]([0-9]{4})$"));
    const QString text = input.trimmed();
    if (text.isEmpty()) return std::nullopt;
    int y, m, d;
    if (auto iso = isoStart.match(text); iso.hasMatch()) {
        y = iso.captured(1).toInt();
        m = iso.captured(2).toInt();
        d = iso.captured(3).toInt();
    } else if (auto g = dmy.match(text); g.hasMatch()) {
        d = g.captured(1).toInt();
        m = g.captured(2).toInt();
        y = g.captured(3).toInt();
    } else {
        return std::nullopt;
    }
    const QDate date(y, m, d);
    // Besides impossible days such as 31 February, years before 1990 are refused.
    if (!date.isValid() || y < 1990) return std::nullopt;
    // Compares the start of the day in UTC with now, so a day that has not yet begun in UTC is
    // refused.
    if (QDateTime(date, QTime(0, 0), Qt::UTC) > now) return std::nullopt;
    return date.toString(Qt::ISODate).toStdString();
}

namespace {

// The values index both headerNames and the column table in parseDogCsv, so their order must match
// the rows of headerNames, and tCount must stay last as the size.
enum Target { tName, tChip, tGender, tBreed, tCoat, tBirth, tActive, tSire, tDam, tBreeder, tOwner, tNotes, tCount };

// Normalised header names of each target, in the app's languages (de, en, sv, fr, cs, no, fi).
const std::vector<std::vector<std::string>>& headerNames() {
    // Each entry must be written as _norm would return it ("kon" for "kön"); one with accents,
    // spaces or capitals would never match a header.
    static const std::vector<std::vector<std::string>> names = {
        {"name", "hund", "hundename", "dogname", "dog", "namn", "nom", "chien", "nomduchien", "jmeno", "pes", "jmenopsa", "navn", "nimi",
         "koira", "koirannimi"},
        {"chipnr", "chipnummer", "chip", "transponder", "chipnumber", "microchip", "puce", "numerodepuce", "transpondeur", "cip",
         "cislocipu", "mikrocip", "siru", "sirunumero", "mikrosiru"},
        {"geschlecht", "gender", "sex", "kon", "sexe", "pohlavi", "kjonn", "sukupuoli"},
        {"rasse", "rassetyp", "breed", "ras", "race", "plemeno", "rase", "rotu"},
        {"farbe", "fellfarbe", "color", "colour", "coat", "farg", "pals", "couleur", "robe", "barva", "farge", "vari"},
        {"geboren", "geburtsdatum", "birth", "birthdate", "dob", "born", "dateofbirth", "fodd", "fodelsedatum", "datedenaissance",
         "naissance", "datumnarozeni", "narozen", "narozeni", "fodt", "fodselsdato", "syntymaaika", "syntynyt", "syntymapaiva"},
        {"aktiv", "active", "status", "actif", "statut", "aktivni", "aktiivinen"},
        {"vater", "sire", "father", "far", "fader", "pere", "otec", "isa"},
        {"mutter", "dam", "mother", "mor", "moder", "mere", "matka", "emo", "aiti"},
        {"zuchter", "breeder", "uppfodare", "eleveur", "chovatel", "oppdretter", "kasvattaja"},
        {"besitzer", "owner", "agare", "proprietaire", "majitel", "eier", "omistaja"},
        {"bemerkungen", "bemerkung", "notizen", "notes", "comment", "comments", "anteckningar", "kommentar", "kommentarer", "remarques",
         "remarque", "commentaire", "commentaires", "poznamky", "poznamka", "merknader", "merknad", "notater", "huomautukset",
         "huomautus", "lisatiedot", "muistiinpanot"},
    };
    return names;
}

bool isFifteenDigits(const QString& s) {
    if (s.size() != 15) return false;
    for (QChar c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// Problems with the whole file set an error code and return no rows. Problems in a single cell
// only add a warning code to its row, and the row is kept.
ImportParse parseDogCsv(const QString& text, const QDateTime& now) {
    ImportParse out;
    if (text.size() > kMaxImportBytes) {
        out.error = "too_large";
        return out;
    }
    const auto records = csvRecords(text);
    if (records.empty()) {
        out.error = "empty";
        return out;
    }
    // One record more than the row limit is allowed for the header.
    if (records.size() > static_cast<size_t>(kMaxImportRows) + 1) {
        out.error = "too_large";
        return out;
    }
    std::vector<std::string> header;
    for (const auto& h : records[0]) header.push_back(_norm(h));
    int col[tCount];
    for (int t = 0; t < tCount; ++t) {
        col[t] = -1;
        // The leftmost matching header wins. In a file with both "Name" and "Hund" the second
        // stays unassigned and is reported among the ignored columns.
        for (size_t i = 0; i < header.size() && col[t] < 0; ++i)
            for (const auto& name : headerNames()[t])
                if (header[i] == name) {
                    col[t] = static_cast<int>(i);
                    break;
                }
    }
    if (col[tName] < 0) {
        out.error = "no_name_column";
        return out;
    }
    // Columns that give nothing, named before anything is imported.
    for (size_t i = 0; i < records[0].size(); ++i) {
        const QString written = records[0][i].trimmed();
        // Columns without a heading are not reported, since there is no name to show.
        if (written.isEmpty() || std::find(std::begin(col), std::end(col), static_cast<int>(i)) != std::end(col)) continue;
        out.ignoredColumns.push_back(written.toStdString());
    }

    for (size_t r = 1; r < records.size(); ++r) {
        const auto& rec = records[r];
        // A missing column and a row shorter than the header both read as blank, so the code below
        // has one case to handle.
        auto cell = [&](int t) -> QString {
            const int c = col[t];
            if (c < 0 || c >= static_cast<int>(rec.size())) return {};
            return rec[c].trimmed();
        };
        ImportRow row;
        Doc& f = row.fields;
        auto warn = [&](const char* code) { row.warnings.emplace_back(code); };

        // A row without a name is kept without the field; planDogImport recognises it by that.
        if (QString name = cell(tName); !name.isEmpty()) f["name"] = name.toStdString();
        if (const QString sex = cell(tGender); !sex.isEmpty()) {
            if (std::string g = _gender(sex); !g.empty()) {
                f["gender"] = g;
            } else {
                warn("gender");
                // Keeps the cell as written so that importWarnText can quote it.
                row.unread["gender"] = sex.toStdString();
            }
        }
        if (QString breed = cell(tBreed); !breed.isEmpty()) {
            const std::string nb = _norm(breed);
            std::string found;
            // Compares normalised forms but stores the value from breedValues, so "gth" is saved
            // as "GTH".
            for (const auto& b : breedValues())
                if (_norm(b) == nb) {
                    found = b;
                    break;
                }
            if (!found.empty()) {
                f["breed"] = found;
            } else {
                // An unlisted breed is not lost: its text goes into breedName, which breedLabel
                // shows for "Sonstige".
                f["breed"] = "Sonstige";
                f["breedName"] = breed.toStdString();
                warn("breed");
            }
        }
        if (QString coat = cell(tCoat); !coat.isEmpty()) f["coat"] = coat.toStdString();
        {
            const QString birth = cell(tBirth);
            // A blank cell passes silently; only text that cannot be read as a permitted day gives
            // a warning, and the field is then left out.
            if (auto day = parseImportDate(birth, now))
                f["birth"] = *day;
            else if (!birth.isEmpty())
                warn("birth");
        }
        {
            QString chip;
            // Grouped digits are joined, so "276 0012 3456 7890" becomes 276001234567890. A number
            // of another length is still stored and only flagged.
            for (QChar c : cell(tChip))
                if (!c.isSpace()) chip += c;
            if (!chip.isEmpty()) {
                f["chip"] = chip.toStdString();
                if (!isFifteenDigits(chip)) warn("chip");
            }
        }
        {
            static const std::set<std::string> no = {"nein", "no", "0", "false", "nej", "non", "ne", "nei", "ei"};
            // Only a word for "no" leads to "Pause"; a blank cell, a missing column or other text
            // gives "Aktiv".
            if (no.count(_norm(cell(tActive)))) {
                f["status"] = "Pause";
                warn("status");
            } else {
                f["status"] = "Aktiv";
            }
        }
        QStringList lines;
        bool droppedIns = false;
        // A quoted cell can hold several lines. They are judged one by one, so a line with an
        // insurance number is dropped while the others stay, and one warning covers all dropped
        // lines.
        for (const QString& raw : cell(tNotes).split('\n')) {
            const QString line = raw.trimmed();
            if (line.isEmpty()) continue;
            if (_insuranceNo(line)) {
                droppedIns = true;
                continue;
            }
            lines << line;
        }
        if (droppedIns) warn("ins");
        // The breeder has no field of its own here and becomes a line of the notes, unless it
        // names the same person as the owner column.
        if (QString breeder = cell(tBreeder); !breeder.isEmpty() && _norm(breeder) != _norm(cell(tOwner)))
            lines << QStringLiteral("Züchter: ") + breeder;
        if (!lines.isEmpty()) f["healthNotes"] = lines.join('\n').toStdString();
        // Kept as plain text for now, because a parent may be a dog from a later row that has no
        // id yet.
        row.sire = cell(tSire).toStdString();
        row.dam = cell(tDam).toStdString();
        out.rows.push_back(std::move(row));
    }
    return out;
}

namespace {
// Removes spaces just as parseDogCsv does, so a stored chip written in groups still equals an
// imported one.
std::string chipKey(const Doc& value) {
    QString s;
    for (QChar c : QString::fromStdString(asText(value)))
        if (!c.isSpace()) s += c;
    return s.toStdString();
}
std::string nameText(const Doc& dog) {
    const Doc* v = field(dog, "name");
    return v ? asText(*v) : std::string();
}
}  // namespace

// Returns one entry per row in the same order and saves nothing. The known names and chips start
// with the register and grow with each accepted row, so the second of two equal rows in the file
// is marked a duplicate too.
std::vector<PlanEntry> planDogImport(const std::vector<ImportRow>& rows, const DocMap& dogs) {
    std::set<std::string> names, chips;
    for (const auto& [id, dog] : dogs) {
        names.insert(_norm(nameText(dog)));
        if (const Doc* c = field(dog, "chip")) {
            std::string k = chipKey(*c);
            if (!k.empty()) chips.insert(k);
        }
    }
    std::vector<PlanEntry> plan;
    for (const auto& row : rows) {
        PlanEntry e{row, ImportState::create};
        if (!row.fields.contains("name")) {
            e.state = ImportState::noName;
        } else {
            const std::string n = _norm(nameText(row.fields));
            const std::string c = row.fields.contains("chip") ? chipKey(row.fields["chip"]) : std::string();
            // One match is enough: the same name with another chip is a duplicate, and so is the
            // same chip under another name. Blank chips are skipped, or all dogs without a chip
            // would match each other.
            if (names.count(n) || (!c.empty() && chips.count(c))) {
                e.state = ImportState::duplicate;
            } else {
                names.insert(n);
                if (!c.empty()) chips.insert(c);
            }
        }
        plan.push_back(std::move(e));
    }
    return plan;
}

// Works in two passes: first each accepted row is saved as a new dog, then parents are looked up
// by name and the dogs saved again with them. That way a row can name a parent from further down
// the file. The created list points into the plan, which must not change meanwhile.
ImportResult applyDogImport(const std::vector<PlanEntry>& plan, const DogRegister& dogs, const DogSave& save) {
    using pedigree::ParentInput;
    ImportResult result;
    std::vector<std::pair<std::string, const ImportRow*>> created;
    for (const auto& e : plan) {
        if (e.state != ImportState::create) continue;
        created.emplace_back(save(std::nullopt, e.row.fields), &e.row);
    }
    result.created = static_cast<int>(created.size());

    std::map<std::string, std::string> index;  // normalised name -> first dog id
    // The register is read after the first pass, so the index covers old and new dogs; emplace
    // leaves the first entry for a name in place.
    for (const auto& [id, dog] : dogs()) {
        const std::string n = _norm(nameText(dog));
        if (!n.empty()) index.emplace(n, id);
    }

    for (const auto& [id, row] : created) {
        if (row->sire.empty() && row->dam.empty()) continue;
        auto inputOf = [&, id = id](const std::string& cell) {
            ParentInput in;
            if (cell.empty()) return in;
            auto it = index.find(_norm(cell));
            // A dog whose parent cell holds its own name is not linked to itself; like an unknown
            // name, the text is kept as an outside parent.
            if (it != index.end() && it->second != id) {
                in.kind = "dog";
                in.dogId = it->second;
            } else {
                in.kind = "ext";
                in.name = cell;
            }
            return in;
        };
        ParentInput sire = inputOf(row->sire), dam = inputOf(row->dam);

        // Asks for the register again for each dog, because earlier turns of this loop have saved
        // parents.
        const DocMap& reg = dogs();
        auto storedIt = reg.find(id);
        const Doc base = storedIt != reg.end() ? storedIt->second : row->fields;

        auto read = pedigree::pedFormRead(reg, id, sire, dam);
        bool failed = read.error.has_value();
        // Runs only when the form could be read, since it checks the fields from that reading.
        if (!failed) failed = pedigree::pedValidateDog(reg, id, base, read.fields).has_value();
        if (failed) {
            const std::string dogName = nameText(base);
            // The check covers both parents together, so every link to a dog is turned into a
            // plain name, not just one. Each is noted as "child: parent" for the result, and the
            // form is then read again with the changed inputs.
            for (auto [in, cell] : {std::pair{&sire, &row->sire}, std::pair{&dam, &row->dam}}) {
                if (in->kind != "dog") continue;
                result.nameOnlyParents.push_back(dogName + ": " + *cell);
                *in = ParentInput{"ext", "", *cell, "", ""};
            }
            read = pedigree::pedFormRead(reg, id, sire, dam);
        }
        // The dog stays as saved in the first pass, without parents.
        if (read.error || read.fields.empty()) continue;
        Doc doc = base;
        // Parent fields are laid over the stored document, so its other fields survive the second
        // save.
        for (const auto& [k, v] : read.fields.items()) doc[k] = v;
        save(id, doc);
    }
    return result;
}

// All other codes, "too_large" among them, share the general message.
QString importErrorText(const std::string& error) {
    if (error == "empty") return tr("dimp.err_empty", "Die Datei ist leer.");
    if (error == "no_name_column") return tr("dimp.err_name", "Keine Spalte „Name“ gefunden.");
    return tr("dimp.err_read", "Die Datei konnte nicht gelesen werden.");
}

// Only the gender warning needs the row, to quote the unread cell; the other codes go on to the
// overload without a row.
QString importWarnText(const std::string& code, const ImportRow& row) {
    if (code == "gender") {
        auto it = row.unread.find(code);
        return tr("dimp.w_gender", "Geschlecht „{x}“ nicht erkannt, leer gelassen",
                  {{"x", it == row.unread.end() ? std::string() : it->second}});
    }
    return importWarnText(code);
}

QString importIgnoredText(const std::vector<std::string>& columns) {
    if (columns.empty()) return {};
    QStringList names;
    for (const auto& c : columns) names << QString::fromStdString(c);
    return trCount("dimp.ignored", static_cast<long long>(columns.size()), "Nicht übernommene Spalten: {x}",
                   {{"x", names.join(QStringLiteral(", ")).toStdString()}});
}

QString importWarnText(const std::string& code) {
    if (code == "chip") return tr("dimp.w_chip", "Chipnummer nicht 15-stellig");
    if (code == "birth") return tr("dimp.w_birth", "Geburtsdatum nicht lesbar, leer gelassen");
    if (code == "breed") return tr("dimp.w_breed", "Rasse unbekannt, als „Sonstige“ übernommen");
    if (code == "status") return tr("dimp.w_status", "nicht aktiv, Status „Pause“");
    if (code == "ins") return tr("dimp.w_ins", "Zeile mit Versicherungsnummer nicht übernommen");
    // An unknown code is shown as it is rather than dropped.
    return QString::fromStdString(code);
}

}  // namespace zelvori::dogs
