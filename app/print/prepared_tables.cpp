/*
 * Turns the dog, care, pen and guest documents into print tables. Rows and titles are settled when
 * a table is built, while the column functions run later, once for each cell that is asked for.
 * What those functions need beyond the row's own document is therefore captured by value or
 * through a shared pointer, so the maps passed in may be gone by then. Days are compared as ISO
 * text, where alphabetical order is also date order. The medication rules and the traffic-light
 * words are separate functions that the health table and the level column build on.
 */
#include "print/prepared_tables.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/units.h"
#include "dogs/dog_fields.h"
#include "kennel/kennel.h"
#include "print/table_pdf.h"
#include "core/lang_forms.h"

#include <QStringList>
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace zelvori::print {

namespace {

// A missing key reads as empty text, so callers can compare and test the result without checking
// for the field first.
std::string text(const Doc& doc, std::string_view key) {
    const Doc* value = field(doc, key);
    return value ? asText(*value) : std::string();
}

QString qtext(const Doc& doc, std::string_view key) { return QString::fromStdString(text(doc, key)); }

// Dogs still in the kennel, sorted by name in lower case.
std::vector<std::pair<std::string, Doc>> activeDogs(const DocMap& dogs) {
    // Copies id and document, because the rows live on in the table after `dogs` may have gone.
    std::vector<std::pair<std::string, Doc>> rows;
    for (const auto& [id, dog] : dogs)
        if (!kennel::dogIsOut(dog)) rows.emplace_back(id, dog);
    // Stable, so dogs whose names compare equal keep the order in which the map lists them.
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return nameLess(qtext(a.second, "name"), qtext(b.second, "name"));
    });
    return rows;
}

// For example "Hunde" with 3 rows gives "Hunde (3)".
QString titleWithCount(const QString& word, size_t count) { return word + QStringLiteral(" (") + QString::number(count) + QLatin1Char(')'); }

PrintColumn column(std::string id, const QString& header, bool wide, std::function<QString(const std::string&, const Doc&)> cell) {
    return PrintColumn{std::move(id), header, std::move(cell), wide};
}

PrintColumn nameColumn() {
    return column("name", tr("field.name", "Name"), true, [](const std::string&, const Doc& dog) { return qtext(dog, "name"); });
}

// The column keeps its own copy of `level` and calls it when a cell is read, so whatever `level`
// refers to must outlive the table. An empty function counts as green for every dog.
PrintColumn ampColumn(LevelFn level) {
    return column("amp", tr("pr.amp", "Einsatzbereit heute?"), false,
                  [level = std::move(level)](const std::string& id, const Doc&) { return ampelWord(level ? level(id) : health::Ampel::green); });
}

// Joins a dog's injuries, then its observations, with "; ". An injury is dropped once its care id
// is in `resolved`, whereas an observation carries its own `resolved` flag.
QString openIssues(const std::string& dogId, const DocMap& care, const std::set<std::string>& resolved, const DocMap& observations,
                   const std::string& today) {
    QStringList parts;
    for (const auto& [id, entry] : care) {
        if (text(entry, "dogId") != dogId || text(entry, "type") != "Verletzung" || resolved.count(id)) continue;
        // An injury dated today is already open, and one without a date is too, since empty text
        // sorts before any day.
        if (text(entry, "date") > today) continue;  // not happened yet
        QString part = tr("pr.injury_w", "Verletzung");
        // Without a note the bare word stands, so the issue still shows: "Verletzung" rather than
        // "Verletzung: ".
        if (const QString note = qtext(entry, "note"); !note.isEmpty()) part += QStringLiteral(": ") + note;
        parts << part;
    }
    for (const auto& [id, obs] : observations) {
        if (text(obs, "dogId") != dogId || boolean(obs, "resolved")) continue;
        QString part = tr("pr.obs_w", "Beobachtung");
        if (const QString t = qtext(obs, "text"); !t.isEmpty()) part += QStringLiteral(": ") + t;
        parts << part;
    }
    return parts.join(QStringLiteral("; "));
}

QString runningMeds(const std::string& dogId, const DocMap& care, const std::string& today) {
    QStringList labels;
    for (const auto& [id, entry] : care) {
        if (text(entry, "dogId") != dogId || !medActive(entry, today)) continue;
        // A medication can be active and still have no label when its category is missing;
        // skipping it avoids a stray ", " in the list.
        if (const QString label = medLabel(entry); !label.isEmpty()) labels << label;
    }
    return labels.join(QStringLiteral(", "));
}

}  // namespace

QString ampelWord(health::Ampel level) {
    // By position in the order green, yellow, red.
    const int index = static_cast<int>(level);
    // Tested from the worst level down, so a value above red would still get the red word and
    // never "Einsatzbereit". Reordering the enum would change the words.
    if (index > static_cast<int>(health::Ampel::yellow)) return tr("amp.st_red", "Nicht einsatzbereit");
    if (index > static_cast<int>(health::Ampel::green)) return tr("amp.st_yellow", "Nur nach Prüfung einsatzbereit");
    return tr("amp.st_green", "Einsatzbereit");
}

QString medLabel(const Doc& care) {
    const std::string category = text(care, "medCategory");
    if (text(care, "type") != "Medikament" || category.empty()) return {};
    // "Sonstige" alone says little, so the entered name replaces it; without a name the category
    // is still better than an empty label.
    if (category == "Sonstige") {
        const std::string name = text(care, "medName");
        return QString::fromStdString(name.empty() ? category : name);
    }
    return QString::fromStdString(category);
}

// Picks one reference day, the entry's own date for a one-off or the end date for a recurring one,
// and compares it with `today`, which must be ISO text like the stored dates.
bool medActive(const Doc& care, std::string_view today) {
    if (text(care, "type") != "Medikament") return false;
    std::string reference = text(care, "date");
    const Doc* rec = field(care, "recurrence");
    // A missing recurrence means the same as "none", and the test below treats an empty one alike.
    const std::string recurrence = rec ? asText(*rec) : std::string("none");
    if (recurrence != "none" && !recurrence.empty()) {
        reference = text(care, "endDate");
        if (reference.empty()) return true;
    }
    // The reference day itself still counts: "2025-03-07" is active on 2025-03-07 and "2025-03-06"
    // is not. A one-off without a date is empty text, which sorts before any day, so it is not
    // active.
    return reference >= today;
}

PrintTable dogsTable(const LevelFn& level, const DocMap& dogs, const DocMap& pens) {
    PrintTable table;
    table.rows = activeDogs(dogs);
    table.title = titleWithCount(tr("pr.dogs", "Hunde"), table.rows.size());
    // One copy of the pens, shared by every copy of the kennel column's function, so `pens` need
    // not outlive the table.
    auto penList = std::make_shared<std::vector<Doc>>();
    for (const auto& [id, pen] : pens) penList->push_back(pen);

    table.columns.push_back(nameColumn());
    table.columns.push_back(column("breed", tr("pr.breed", "Rasse"), false, [](const std::string&, const Doc& dog) { return dogs::breedLabel(dog); }));
    table.columns.push_back(column("sex", tr("pr.sex", "Geschlecht"), false, [](const std::string&, const Doc& dog) {
        const Doc* gender = field(dog, "gender");
        // A dog without a gender is passed on as an empty document, as the label function takes a
        // value and not a pointer.
        return dogs::genderLabel(gender ? *gender : Doc());
    }));
    table.columns.push_back(column("dob", tr("pr.dob", "Geburtsdatum"), false, [](const std::string&, const Doc& dog) { return deDay(qtext(dog, "birth")); }));
    table.columns.push_back(column("weight", tr("pr.weight", "Gewicht"), false, [](const std::string&, const Doc& dog) {
        const Doc* weight = field(dog, "weight");
        return weight ? units::unitF("weight", *weight) : QString();
    }));
    table.columns.push_back(ampColumn(level));
    table.columns.push_back(column("chip", tr("pr.chip", "Chip"), false, [](const std::string&, const Doc& dog) { return qtext(dog, "chip"); }));
    // Searches all pens for each cell. A dog may be in several pens, and their names are joined in
    // the order of the map.
    table.columns.push_back(column("kennel", tr("pr.kennel", "Kennel"), false, [penList](const std::string& id, const Doc&) {
        QStringList names;
        for (const Doc& pen : *penList) {
            for (const Doc& dogId : list(pen, "dogIds"))
                if (asText(dogId) == id) {
                    names << qtext(pen, "name");
                    // Leaves only the inner loop: a pen that lists the dog twice is named once,
                    // and the search goes on with the next pen.
                    break;
                }
        }
        return names.join(QStringLiteral(", "));
    }));
    return table;
}

PrintTable healthTable(const LevelFn& level, const DocMap& care, const DocMap& careEvents, const DocMap& dogs, const QDateTime& now,
                       const DocMap& observations) {
    PrintTable table;
    table.rows = activeDogs(dogs);
    table.title = titleWithCount(tr("pr.health", "Gesundheit / Medikamente"), table.rows.size());
    const std::string today = isoDay(now);

    // Care ids closed by an event. The care entries themselves are not changed, so openIssues
    // needs this set to know which injuries are over.
    std::set<std::string> resolved;
    for (const auto& [id, event] : careEvents) {
        const std::string kind = text(event, "kind");
        if (kind == "resolved" || kind == "lifted") resolved.insert(text(event, "careId"));
    }
    // Worked out once here, so the table does not hold on to the collections.
    auto open = std::make_shared<std::map<std::string, QString>>();
    // Shared pointers, because a std::function can be copied: the copies then use one map instead
    // of duplicating it.
    auto meds = std::make_shared<std::map<std::string, QString>>();
    for (const auto& [id, dog] : table.rows) {
        (*open)[id] = openIssues(id, care, resolved, observations, today);
        (*meds)[id] = runningMeds(id, care, today);
    }

    table.columns.push_back(nameColumn());
    table.columns.push_back(ampColumn(level));
    table.columns.push_back(column("open", tr("pr.injury", "Verletzung offen"), true, [open](const std::string& id, const Doc&) {
        // Looked up with find, so an id that is not among the rows gives an empty cell and the map
        // is left unchanged.
        auto it = open->find(id);
        return it == open->end() ? QString() : it->second;
    }));
    table.columns.push_back(column("meds", tr("pr.running", "läuft"), true, [meds](const std::string& id, const Doc&) {
        auto it = meds->find(id);
        return it == meds->end() ? QString() : it->second;
    }));
    return table;
}

// Groups the guests by trimmed owner, so " Anna " and "Anna" share a row. Upper and lower case are
// not unified here: "Anna" and "anna" stay two groups.
PrintTable guestsTable(const DocMap& guests) {
    std::map<std::string, std::vector<std::string>> byOwner;
    for (const auto& [id, guest] : guests) {
        std::string owner = trimmedAscii(text(guest, "owner"));
        if (owner.empty()) owner = "–";
        byOwner[owner].push_back(text(guest, "name"));
    }
    // The map orders its keys by bytes, which puts capitals before all small letters, so the
    // owners are copied out and sorted again with nameLess.
    std::vector<std::string> owners;
    for (const auto& [owner, names] : byOwner) owners.push_back(owner);
    // Guests without an owner come last.
    std::stable_sort(owners.begin(), owners.end(), [](const std::string& a, const std::string& b) {
        // When just one of the two is the placeholder, the other goes first; nameLess decides
        // between two real owners.
        if ((a == "–") != (b == "–")) return b == "–";
        return nameLess(a, b);
    });

    PrintTable table;
    table.title = titleWithCount(tr("pr.guests", "Leihhunde"), guests.size());
    for (const auto& owner : owners) {
        auto names = byOwner[owner];
        std::sort(names.begin(), names.end());
        std::string joined;
        // The comma depends on the text so far, not on the position. Guests without a name sort
        // first and add nothing, so "" and "Max" give "Max" while the count is 2.
        for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
        table.rows.push_back({owner, Doc{{"owner", owner}, {"names", joined}, {"n", std::to_string(names.size())}}});
    }
    // Added after the sorting so that it stays last, and present even without guests. The count is
    // that of all guests, not of the owner rows.
    table.rows.push_back({kTotalRowId, Doc{{"owner", tr("pr.total", "Gesamt").toStdString()}, {"names", ""}, {"n", std::to_string(guests.size())}}});

    table.columns.push_back(column("owner", tr("pr.owner", "Besitzer / Guide"), true, [](const std::string&, const Doc& row) { return qtext(row, "owner"); }));
    table.columns.push_back(column("names", tr("pr.names", "Leihhunde"), true, [](const std::string&, const Doc& row) { return qtext(row, "names"); }));
    table.columns.push_back(column("n", tr("pr.count", "Anzahl"), false, [](const std::string&, const Doc& row) { return qtext(row, "n"); }));
    return table;
}

}  // namespace zelvori::print
