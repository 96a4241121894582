#pragma once
// The traffic lights of all dogs, kept between changes: a dog's light is
// computed when first asked and again only after its entries changed, on a new
// day, or (for dogs on medication, whose gives fall due by the clock) in a new minute.

#include "core/ampel.h"

#include <QDateTime>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace zelvori {

class LightSnapshot {
public:
    // `compute` gives one dog's light at a moment; `timed` says whether it depends on the clock within a day.
    using Compute = std::function<AmpelResult(const std::string& dogId, const QDateTime& at)>;
    using Timed = std::function<bool(const std::string& dogId)>;
    LightSnapshot(Compute compute, Timed timed) : _compute(std::move(compute)), _timed(std::move(timed)) {}

    // The dog's light at `at`'s minute.
    const AmpelResult& of(const std::string& dogId, const QDateTime& at);

    void dirty(std::string_view dogId);
    void dirtyAll();

    // Recomputes what is stale at `at` among the lights already asked for.
    // Gives the dogs whose light differs from before (dogs never asked for
    // count as differing when marked); `all` is set when every light was dropped.
    std::set<std::string, std::less<>> settle(const QDateTime& at, bool& all);

    std::size_t held() const { return _lights.size(); }

private:
    struct Held {
        AmpelResult light;
        bool timed = false;
        bool stale = false;
    };
    // Marks what the passing of time made stale; true when a new day dropped everything.
    bool _age(const QDateTime& at);

    Compute _compute;
    Timed _timed;
    std::unordered_map<std::string, Held> _lights;
    std::set<std::string, std::less<>> _marked;  // dirty dogs not held (or held and stale) since the last settle
    std::set<std::string, std::less<>> _differs;  // recomputed on a read since the last settle, and different
    bool _allMarked = false;
    qint64 _minuteStart = 0, _minuteEnd = 0;  // the held lights' minute, in ms since the epoch
    QDate _day;
};

}  // namespace zelvori
