/*
 * Matches the rows of one update against those of the last, to tell which widgets are reused, made
 * or left over.
 */
#include "screens/common/kept_rows.h"

#include "core/settings_epoch.h"

namespace zelvori::screens {

void KeptRows::add(const std::string& key, std::string signature, const std::function<QWidget*()>& make) {
    // A row made before a settings change shows the old language, units or look.
    signature += '\x1e';
    signature += std::to_string(settingsEpoch());
    QWidget* w = nullptr;
    bool fresh = false;
    auto it = _previous.find(key);
    if (it != _previous.end() && it->second.first == signature && it->second.second) {
        w = it->second.second;
        // Taken out, so that what stays in `_previous` is unused; a row whose signature changed
        // leaves its old widget there.
        _previous.erase(it);
    } else {
        w = make();
        fresh = true;
        ++_made;
    }
    // A null from `make` still counts in `made()` but gives no row.
    if (!w) return;
    _next[key] = {std::move(signature), w};
    _rows.emplace_back(w, fresh);
}

std::vector<QWidget*> KeptRows::unused() const {
    std::vector<QWidget*> out;
    for (const auto& [key, kept] : _previous)
        if (kept.second) out.push_back(kept.second);
    return out;
}

}  // namespace zelvori::screens
