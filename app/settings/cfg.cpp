/*
 * Describes the fields of the configuration form as a list whose order is the order on the form.
 * The list is built anew on every call, so its labels and units follow the language set at that
 * moment; a stored copy would keep the old one.
 */
#include "settings/cfg.h"

#include "core/settings.h"

namespace zelvori {

std::vector<CfgField> cfgFields() {
    // The two day units have separate keys because German needs "Tage" after one label and "Tagen"
    // after the other.
    return {
        {"kennelName", tr("cfg.kennel_name", "Kennelname"), true, {}},
        {"heatDays", tr("cfg.heat_days", "Dauer einer Läufigkeit ohne erfasstes Ende"), false, tr("cfg.u_days", "Tage")},
        {"obsDays", tr("cfg.obs_days", "Auffälligkeit gilt als lange offen nach"), false, tr("cfg.u_days2", "Tagen")},
        {"loadFactor", tr("cfg.load_factor", "Belastungswarnung ab (Prozent vom Wochenschnitt)"), false, QStringLiteral("%")},
        {"seasonMonth", tr("cfg.season_month", "Saisonbeginn (Monat 1–12)"), false, {}},
        {"closetime", tr("cfg.closetime", "Tagesabschluss um"), true, tr("cfg.u_clock", "Uhr")},
        {"lat", tr("cfg.lat", "Breitengrad (Wetter)"), true, {}},
        {"lon", tr("cfg.lon", "Längengrad (Wetter)"), true, {}},
        {"warmC", tr("cfg.warm", "Warnung warm ab"), false, QStringLiteral("°C")},
        {"hotC", tr("cfg.hot", "Warnung heiß ab"), false, QStringLiteral("°C")},
        {"coldC", tr("cfg.cold", "Warnung kalt ab"), false, QStringLiteral("°C")},
    };
}

}  // namespace zelvori
