#include "core/settings.h"

namespace zelvori {

// Until the settings object with its tables exists: fallback and placeholders only.
QString tr(std::string_view key, std::string_view fallback, const Doc& params) {
    std::string text(fallback.empty() ? key : fallback);
    if (params.is_object()) {
        for (auto it = params.begin(); it != params.end(); ++it) {
            const std::string needle = "{" + it.key() + "}";
            const std::string value = it.value().is_string() ? it.value().get<std::string>() : it.value().dump();
            for (size_t pos = text.find(needle); pos != std::string::npos; pos = text.find(needle, pos + value.size()))
                text.replace(pos, needle.size(), value);
        }
    }
    return QString::fromStdString(text);
}

}  // namespace zelvori
