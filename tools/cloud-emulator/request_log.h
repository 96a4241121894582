#pragma once
// The emulator's request log for tests: each request with its answer's
// status, secrets masked. It is bounded: a body over kMaxBodyBytes is kept
// only as its size, and past kMaxEntries entries or kMaxBytes in all the
// oldest entries go first, so no client can make the emulator grow by
// sending large or many requests.

#include "emulator_util.h"

#include <cstdint>
#include <deque>

namespace zelvori::emulator {

// Names of query parameters and body members whose values the log never shows.
bool isSecretName(const std::string& name);

class RequestLog {
public:
    static constexpr qsizetype kMaxBodyBytes = 64 * 1024;
    static constexpr size_t kMaxEntries = 4096;
    static constexpr size_t kMaxBytes = 8 * 1024 * 1024;

    // Logs the request and returns its number, for status().
    std::uint64_t add(const HttpRequest& r);
    // The answer's status joins its request, when that entry is still kept.
    void status(std::uint64_t number, int status);
    const Json& entries() const { return entries_; }
    void clear();
    size_t bytes() const { return bytes_; }

private:
    Json entries_ = Json::array();
    std::deque<size_t> sizes_;  // weight of each entry, oldest first
    size_t bytes_ = 0;
    std::uint64_t first_ = 0;   // number of entries_[0]
};

}  // namespace zelvori::emulator
