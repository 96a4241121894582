#pragma once
// The point forecast over the network, with a cache for the program's run:
// one answer per position serves every day it covers for 10 minutes.

#include "core/doc.h"

#include <QDateTime>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

namespace zelvori::weather {

// A failed forecast request. `type` names the kind of failure ("HttpError",
// "TimeoutError", "NetworkError", "TlsError", "FormatError"); `text` is shown
// to the user after it.
class WxError : public std::exception {
public:
    WxError(std::string type, std::string text);
    std::string type;
    std::string text;
    const char* what() const noexcept override { return what_.c_str(); }

private:
    std::string what_;
};

// Time limits of one forecast request, in milliseconds.
struct WxLimits {
    int connectMs = 15000;  // connection and TLS handshake
    int requestMs = 15000;  // opening the request until it is sent
    int headMs = 15000;     // waiting for the response
    int bodyMs = 20000;     // reading the body
};

// Tests shorten the limits; the setting holds for the rest of the run.
void setWxLimits(WxLimits limits);
const WxLimits& wxLimits();

// Forgets every cached answer (tests).
void wxClearCache();
// When the answer for the position was fetched, if one is cached.
std::optional<QDateTime> wxCachedAt(double lat, double lon);

// The summary of `day` at the position, none when the forecast does not cover
// it. Host, contact and carried certificate come from CloudSettings::current().
// Fails with WxError; nothing is cached then.
QCoro::Task<std::optional<Doc>> wxFetch(std::string day, double lat, double lon);

}  // namespace zelvori::weather
