#include "health/health.h"

#include "core/settings.h"

#include <utility>

namespace zelvori::health {

QString careTypeLabel(std::string_view type) {
    static const std::pair<std::string_view, std::string_view> labels[] = {
        {"Tierarzt", "care.tierarzt"},     {"Verletzung", "care.verletzung"}, {"Fütterung", "care.fuetterung"},
        {"Impfung", "care.impfung"},       {"Wurmkur", "care.wurmkur"},       {"Krallen", "care.krallen"},
        {"Medikament", "care.medikament"}, {"Läufigkeit", "care.laeufigkeit"}, {"Sonstiges", "care.sonstiges"},
        {"Beobachtung", "care.beobachtung"},
    };
    for (const auto& [value, key] : labels)
        if (value == type) return tr(key, value);
    return QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size()));
}

QString medCatLabel(std::string_view name) {
    static const std::pair<std::string_view, std::string_view> labels[] = {
        {"Schmerzmittel", "med.schmerzmittel"},
        {"Antibiotika", "med.antibiotika"},
        {"Cortison", "med.cortison"},
        {"Sonstige", "med.sonstige"},
    };
    for (const auto& [value, key] : labels)
        if (value == name) return tr(key, value);
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QString _medLabel(const Doc& care) {
    const std::string category = str(care, "medCategory");
    std::string label;
    if (!category.empty()) {
        if (category == "Sonstige") {
            label = str(care, "medName");
            if (label.empty()) label = "Sonstige";
        } else {
            label = category;
        }
    } else {
        label = str(care, "medName");
    }
    return medCatLabel(label);
}

}  // namespace zelvori::health
