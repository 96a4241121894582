/*
 * Turns the answers of an after-run check into damage reports and one message to everybody. Each
 * damaged item is patched on its own inside the loop, which also collects a line per item; the
 * message is added once afterwards from those lines. The lines follow the order of the ids passed
 * in, not that of the answers.
 */
#include "equipment/eq_check.h"

#include "core/settings.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "equipment/equipment_model.h"

#include <QStringList>

namespace zelvori::equipment {

void applyEqChecks(DogRepository& repo, const EqChecks& checks, const std::vector<std::string>& ids,
                   const QString& label) {
    // Read once, so all reports of one check carry the same time.
    const QDateTime time = now();
    const std::string by = repo.membership().name;
    QStringList lines;
    for (const auto& id : ids) {
        auto check = checks.find(id);
        if (check == checks.end() || check->second.state == "ok") continue;
        const DocMap& equipment = repo.collection("equipment");
        auto item = equipment.find(id);
        if (item == equipment.end()) continue;
        const Doc doc = item->second;  // the patch below changes the live map
        QString text = qs(check->second.note).trimmed();
        // A note of nothing but blanks counts as empty and gets the standard text, in the report
        // and the message alike.
        if (text.isEmpty()) text = tr("eqc.no_text", "Schaden gemeldet");
        repo.patch("equipment", id, eqReportPatch(doc, by, time, check->second.state, text.toStdString()));
        const QString name = qs(field(doc, "name") ? asText(doc["name"]) : std::string());
        lines << (check->second.state == "out" ? QStringLiteral("🔴") : QStringLiteral("🟡")) + QLatin1Char(' ') + name +
                     QStringLiteral(": ") + text;
    }
    if (lines.isEmpty()) return;

    QString title = QStringLiteral("🔧 ") + tr("eqc.title", "Gerätekontrolle");
    if (!label.isEmpty()) title += QStringLiteral(" · ") + label;
    Doc message = Doc::object();
    message["from"] = repo.uid();
    // Only the message falls back to the e-mail address; the reports keep the empty name.
    message["fromName"] = by.empty() ? repo.email() : by;
    message["to"] = "all";
    message["text"] = (title + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))).toStdString();
    message["readBy"] = Doc::object();
    repo.add("messages", message);
}

}  // namespace zelvori::equipment
