/*
 * Builds the training table as one CSV text: it sorts the trainings by date, turns each into
 * eleven texts and joins them with semicolons and line feeds. Header and data cells alike pass
 * through quoted(), the one place that deals with quotes and formula starts. Dog names, member
 * names and the weather line come from callbacks, and an empty callback leaves its part of the row
 * out. The header and the row values are two separate lists that must keep the same order and
 * length.
 */
#include "export/training_csv.h"

#include "core/settings.h"
#include "core/units.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

namespace zelvori::exporting {

namespace {

// A missing key gives the empty text, so the row keeps its column as an empty quoted cell.
QString textOf(const Doc& doc, std::string_view key) {
    const Doc* value = field(doc, key);
    return value ? QString::fromStdString(asText(*value)) : QString();
}

// An empty text counts as missing: with "kind" set to "" and "type" to "Rad" the result is "Rad".
QString firstNonEmpty(const Doc& doc, std::string_view a, std::string_view b) {
    const QString first = textOf(doc, a);
    return first.isEmpty() ? textOf(doc, b) : first;
}

// Spreadsheet programs run a cell that starts like a formula; the texts come
// from any member, so such a cell is kept as text by a leading apostrophe.
QString quoted(QString field) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!field.isEmpty() && formulaStarts.contains(field.front())) field.prepend(QLatin1Char('\''));
    // A quote inside a quoted CSV field is written twice. The outer pair is added afterwards, or
    // it would be doubled as well.
    field.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

QString distance(const Doc& training) {
    const Doc* km = field(training, "distKm");
    if (!km) return {};
    // The distance may be a number or a text such as "8,25 km". What holds no readable number
    // gives an empty cell, not a 0 that would look like a real distance.
    const auto value = units::_num(*km);
    if (!value) return {};
    // Converted first and rounded after: 12.5 km gives "12,50", or "7,77" in miles. The comma is
    // put in by hand because QString::number writes a point in any locale.
    return QString::number(units::unitTo("dist", *value), 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

QString dogsOf(const Doc& training, const NameFn& dogName) {
    QStringList names;
    for (const Doc& id : list(training, "dogIds")) {
        // An id without a name is left out, so no empty place appears between the slashes.
        const QString name = dogName ? dogName(asText(id)) : QString();
        if (!name.isEmpty()) names << name;
    }
    // Guests carry their name and owner in the training itself and need no callback: Max with
    // owner Eva becomes "Max [Leihhund: Eva]", without an owner "Max [Leihhund]".
    for (const Doc& guest : list(training, "guests")) {
        if (!guest.is_object()) continue;
        const QString owner = textOf(guest, "owner");
        QString name = textOf(guest, "name") + QStringLiteral(" [") + tr("pr.loan", "Leihhund");
        if (!owner.isEmpty()) name += QStringLiteral(": ") + owner;
        names << name + QLatin1Char(']');
    }
    return names.join(QLatin1Char('/'));
}

}  // namespace

QString trainingCsv(const std::vector<Doc>& trainings, const NameFn& dogName, const NameFn& memberName, const WeatherLineFn& weatherLine) {
    // Pointers are sorted, which copies no document; they stay valid because the caller's vector
    // is not changed during the call.
    std::vector<const Doc*> sorted;
    for (const Doc& t : trainings) sorted.push_back(&t);
    // Dates are compared as text, which gives time order for the year-month-day form. A missing
    // date is empty and comes first, and equal dates keep the caller's order.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Doc* a, const Doc* b) { return textOf(*a, "date") < textOf(*b, "date"); });

    // Matches a whole run of breaks, so "\r\n" in a note becomes one space and not two.
    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    QStringList lines;
    // The head row in the member's language, as the rest of the file.
    const QStringList header = {tr("field.date", "Datum"), tr("field.type", "Art"),
                                tr("csv.distance", "Strecke ({unit})", Doc{{"unit", units::unitLabel("dist").toStdString()}}),
                                tr("field.time_min", "Zeit (min)"), tr("rt.team", "Team"), tr("ana.weather", "Wetter"),
                                tr("field.dogs", "Hunde"), tr("field.notes", "Notizen"), tr("field.status", "Status"),
                                tr("field.date_end", "Enddatum"), tr("field.performed_by", "Durchgeführt von")};
    auto addLine = [&lines](const QStringList& fields) {
        QStringList q;
        for (const QString& f : fields) q << quoted(f);
        lines << q.join(QLatin1Char(';'));
    };
    addLine(header);

    for (const Doc* t : sorted) {
        const Doc* weather = field(*t, "weather");
        const QString doneBy = textOf(*t, "doneBy");
        addLine({
            textOf(*t, "date"),
            firstNonEmpty(*t, "kind", "type"),
            distance(*t),
            textOf(*t, "durationMin"),
            textOf(*t, "teamName"),
            weather && weather->is_object() && weatherLine ? weatherLine(weather) : QString(),
            dogsOf(*t, dogName),
            firstNonEmpty(*t, "resultNote", "note").replace(lineBreaks, QStringLiteral(" ")),
            textOf(*t, "status"),
            textOf(*t, "dateEnd"),
            doneBy.isEmpty() || !memberName ? QString() : memberName(doneBy.toStdString()),
        });
    }
    // The mark lets spreadsheet programs recognise UTF-8. Joining puts line feeds between lines
    // only, so none follows the last.
    return QChar(0xFEFF) + lines.join(QLatin1Char('\n'));
}

}  // namespace zelvori::exporting
