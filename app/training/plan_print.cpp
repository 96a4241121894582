/*
 * Turns stored plans into the text of a printed table. `plannedEntries` filters and sorts the
 * plans of a period, `planPrintRows` makes one row of cells from each, and `planPrintHeads` and
 * `planPrintSubtitle` supply the texts around them. Dates are compared as ISO text and only put
 * into the member's form when a cell or the subtitle is written.
 */
#include "training/plan_print.h"

#include "core/settings.h"
#include "core/units.h"
#include "core/lang_forms.h"

#include <algorithm>

namespace zelvori::training {

namespace {

std::string printText(const Doc& doc, std::string_view key) {
    const Doc* v = field(doc, key);
    return v ? asText(*v) : std::string();
}

bool printIsTour(const Doc& plan) { return printText(plan, "kind") == "Tour"; }

// The day of the first ten characters of an ISO day or instant, in the member's form.
QString printDay(const std::string& iso) {
    // Text shorter than ten characters is printed as it stands; from anything longer only year,
    // month and day are cut out, so "2025-06-18T10:00" shows just its day.
    const QString t = qs(iso);
    if (t.size() < 10) return t;
    return showDayParts(QStringView(t).first(4), QStringView(t).sliced(5, 2), QStringView(t).sliced(8, 2));
}

// Only a stored number above 0 gives a planned distance.
const Doc* printKm(const Doc& plan) {
    // The fallback to `distKm` is for trainings only, and only when `plannedKm` is not found: a
    // stored 0 there ends in no distance, not in the other field.
    const Doc* km = field(plan, "plannedKm");
    if (!km && !printIsTour(plan)) km = field(plan, "distKm");
    if (!km || !km->is_number() || km->get<double>() <= 0) return nullptr;
    return km;
}

}  // namespace

std::vector<Doc> plannedEntries(const DocMap& plans, std::string_view first, std::string_view last,
                                std::string_view kinds) {
    std::vector<Doc> out;
    for (const auto& [id, plan] : plans) {
        const std::string status = printText(plan, "status");
        if (status != "geplant" && status != "unterwegs") continue;
        if (kinds == "Tour" && !printIsTour(plan)) continue;
        // A plan without a kind counts as a training, because only "Tour" is told apart.
        if (kinds != kPrintBoth && kinds != "Tour" && printIsTour(plan)) continue;
        const std::string date = printText(plan, "date");
        if (date.empty() || date > last) continue;
        const std::string dateEnd = printText(plan, "dateEnd");
        // An end date before the start is ignored and the plan lasts one day. A tour from
        // 2025-06-28 to 2025-07-02 stays in a period beginning 2025-07-01, since its end is not
        // before the first day.
        const std::string end = !dateEnd.empty() && dateEnd > date ? dateEnd : date;
        if (end < first) continue;
        out.push_back(plan);
    }
    // A plan without a time comes first on its day, as "" sorts before any text. Equal date and
    // time keep the order of the map.
    std::stable_sort(out.begin(), out.end(), [](const Doc& a, const Doc& b) {
        const std::string da = printText(a, "date"), db = printText(b, "date");
        if (da != db) return da < db;
        return printText(a, "time") < printText(b, "time");
    });
    return out;
}

std::vector<QStringList> planPrintRows(const std::vector<Doc>& plans,
                                       const std::function<std::string(const std::string&)>& nameOf, bool names) {
    std::vector<QStringList> rows;
    rows.reserve(plans.size());
    for (const Doc& plan : plans) {
        const bool tour = printIsTour(plan);
        const std::string date = printText(plan, "date"), dateEnd = printText(plan, "dateEnd");
        QString day = printDay(date);
        if (!dateEnd.empty() && dateEnd != date) day += QStringLiteral(" – ") + printDay(dateEnd);

        QString time = qs(printText(plan, "time"));
        const std::string timeEnd = printText(plan, "timeEnd");
        if (!timeEnd.empty()) time += QStringLiteral("–") + qs(timeEnd);

        const QString kind = tour ? tr("kind.tour", "Tour") : tr("kind.training", "Training");

        QString name;
        if (tour) {
            // The first text that is not empty wins: tour name, then tour type, then the general
            // word.
            name = qs(printText(plan, "tourName"));
            if (name.isEmpty()) name = qs(printText(plan, "tourType"));
            if (name.isEmpty()) name = tr("kind.tour", "Tour");
        } else {
            name = qs(printText(plan, "teamName"));
            if (name.isEmpty()) name = tr("kind.training", "Training");
        }

        const Doc& dogIds = list(plan, "dogIds");
        QString dogs;
        if (names) {
            // Dogs without a known name are left out here, while the number in the other branch
            // counts every listed id. The names shown can therefore be fewer than that number.
            QStringList shown;
            for (const auto& id : dogIds) {
                const std::string n = nameOf ? nameOf(asText(id)) : std::string();
                if (!n.empty()) shown << qs(n);
            }
            dogs = shown.join(QStringLiteral(", "));
        } else {
            dogs = QString::number(dogIds.size());
        }

        const Doc* km = printKm(plan);
        const QString kmText = km ? units::unitF("dist", *km, 1) : QString();

        QStringList who;
        for (const auto& n : list(plan, "assignedNames")) {
            const std::string t = asText(n);
            if (!t.empty()) who << qs(t);
        }
        // The order of the cells must match `planPrintHeads`; changing one without the other puts
        // values under the wrong heading.
        rows.push_back({day, time, kind, name, dogs, kmText, who.join(QStringLiteral(", "))});
    }
    return rows;
}

QStringList planPrintHeads() {
    return {tr("field.date", "Datum"),          tr("plan.time", "Zeit"),   tr("plan.art", "Art"),
            tr("plan.name", "Vurizaz / Tour"), tr("plan.dogs", "Hunde"), tr("plan.km", "Geplante km"),
            tr("plan.who", "Zuständig")};
}

QString planPrintSubtitle(std::string_view first, std::string_view last, std::string_view kinds) {
    QString out = printDay(std::string(first));
    // A period of a single day prints its date once.
    if (first != last) out += QStringLiteral(" – ") + printDay(std::string(last));
    out += QStringLiteral(" · ");
    if (kinds == "Training") out += tr("plan.only_training", "nur Trainings");
    else if (kinds == "Tour") out += tr("plan.only_tour", "nur Touren");
    else out += tr("plan.both", "Trainings und Touren");
    return out;
}

}  // namespace zelvori::training
