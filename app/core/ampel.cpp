/*
 * Turns a level into the readiness light and the texts shown for it. An AmpelResult holds two
 * lights, level as it is in force and autoLevel beside it; marks() and blockLines() compare them,
 * so that a manual choice is flagged only where it departs from the automatic status.
 */
#include "core/ampel.h"

#include "core/settings.h"

namespace zelvori {

Ampel ampelFromLevel(long long level) {
    if (level >= 2) return Ampel::red;
    if (level == 1) return Ampel::yellow;
    return Ampel::green;
}

std::string ampelName(Ampel a) {
    switch (a) {
        case Ampel::green: return "Ampel.green";
        case Ampel::yellow: return "Ampel.yellow";
        case Ampel::red: return "Ampel.red";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast; it then reads
    // as green.
    return "Ampel.green";
}

QString ampelStatusWord(Ampel a) {
    switch (a) {
        case Ampel::yellow: return tr("amp.st_yellow", "Nur nach Prüfung einsatzbereit");
        case Ampel::red: return tr("amp.st_red", "Nicht einsatzbereit");
        case Ampel::green: break;
    }
    return tr("amp.st_green", "Einsatzbereit");
}

QString AmpelResult::label() const { return ampelStatusWord(level); }

QString AmpelResult::marks() const {
    QString m;
    if (source == "manual" && level != autoLevel) m += QStringLiteral("✋");
    if (suspended) m += QStringLiteral("⏸");
    return m;
}

QStringList AmpelResult::blockLines() const {
    QStringList lines;
    if (source == "manual") {
        switch (level) {
            case Ampel::red: lines << tr("amp.manual_red", "Gesperrt – manuell gesetzt"); break;
            case Ampel::yellow: lines << tr("amp.manual_yellow", "Nur nach Prüfung – manuell gesetzt"); break;
            case Ampel::green: lines << tr("amp.manual_green", "Einsatzbereit – manuell freigegeben"); break;
        }
    } else if (source == "suspended") {
        lines << tr("amp.suspended", "Manuelle Freigabe ausgesetzt – neues kritisches Ereignis, erneute Entscheidung nötig");
    } else {
        lines << label();
    }
    // A manual green over an automatic red gives two lines, the manual release and then the
    // automatic status with "Nicht einsatzbereit". If both lights agree, this line is left out
    // unless suspended is set.
    if ((source == "manual" && level != autoLevel) || suspended)
        lines << tr("amp.health_is", "Automatischer Gesundheitsstatus") + QStringLiteral(": ") + ampelStatusWord(autoLevel);
    if (source == "manual" && !newYellow.empty()) lines << tr("ux.s043", "Neue Warnung seit manueller Freigabe.");
    return lines;
}

}  // namespace zelvori
