/*
 * Caches one light per dog and tells which lights changed since the last settle(). Writes mark
 * dogs through dirty() or dirtyAll(), and the passing minute or day marks them through _age(),
 * which of() and settle() run first. A stale light is recomputed on its next use, and only a
 * different result counts as a change.
 */
#include "data/light_snapshot.h"

namespace zelvori {

bool LightSnapshot::_age(const QDateTime& at) {
    const qint64 ms = at.toMSecsSinceEpoch();
    if (ms >= _minuteStart && ms < _minuteEnd) return false;
    const QDate day = at.date();
    const QDateTime minute(day, QTime(at.time().hour(), at.time().minute()), at.timeSpec());
    _minuteStart = minute.toMSecsSinceEpoch();
    _minuteEnd = _minuteStart + 60'000;
    // A new day drops all lights; a new minute within the day only makes the timed ones stale.
    if (day != _day) {
        _day = day;
        if (_lights.empty()) return false;
        _lights.clear();
        _allMarked = true;
        return true;
    }
    for (auto& [id, held] : _lights)
        if (held.timed) held.stale = true;
    return false;
}

const AmpelResult& LightSnapshot::of(const std::string& dogId, const QDateTime& at) {
    _age(at);
    auto it = _lights.find(dogId);
    if (it == _lights.end()) {
        it = _lights.emplace(dogId, Held{_compute(dogId, at), _timed(dogId), false}).first;
    } else if (it->second.stale) {
        AmpelResult fresh = _compute(dogId, at);
        it->second.timed = _timed(dogId);
        it->second.stale = false;
        if (!(fresh == it->second.light)) {
            it->second.light = std::move(fresh);
            // The light is no longer stale after this, so settle() would miss the change unless it
            // were noted here.
            _differs.insert(dogId);
        }
    }
    return it->second.light;
}

void LightSnapshot::dirty(std::string_view dogId) {
    if (dogId.empty()) return;
    auto it = _lights.find(std::string(dogId));
    if (it != _lights.end()) it->second.stale = true;
    if (!_allMarked) _marked.emplace(dogId);
}

void LightSnapshot::dirtyAll() {
    _lights.clear();
    _marked.clear();
    _allMarked = true;
}

std::set<std::string, std::less<>> LightSnapshot::settle(const QDateTime& at, bool& all) {
    _age(at);
    // When all is true the returned set is empty and the caller must treat each dog as changed.
    all = _allMarked;
    std::set<std::string, std::less<>> changed;
    if (_allMarked) {
        _allMarked = false;
        _marked.clear();
        _differs.clear();
        return changed;
    }
    changed.swap(_differs);
    // Dogs on medication may have turned with the minute though nothing was written.
    for (auto& [id, held] : _lights)
        if (held.stale) _marked.insert(id);
    for (const auto& id : _marked) {
        auto it = _lights.find(id);
        // Without a held light there is nothing to compare with, so the dog is reported as
        // changed.
        if (it == _lights.end()) {
            changed.insert(id);
            continue;
        }
        if (!it->second.stale) continue;
        AmpelResult fresh = _compute(id, at);
        it->second.timed = _timed(id);
        it->second.stale = false;
        if (!(fresh == it->second.light)) {
            it->second.light = std::move(fresh);
            changed.insert(id);
        }
    }
    _marked.clear();
    return changed;
}

}  // namespace zelvori
