/*
 * Keeps the pending plan id in one object built on first use; repeating an id still held emits
 * nothing until it is cleared.
 */
#include "training/track_request.h"

namespace zelvori::training {

void TrackRequest::setValue(std::optional<std::string> planId) {
    if (planId == _value) return;
    _value = std::move(planId);
    emit changed();
}

TrackRequest& trackRequest() {
    static TrackRequest request;
    return request;
}

std::string requestTracking(const std::string& planId) {
    trackRequest().setValue(planId);
    return planId;
}

}  // namespace zelvori::training
