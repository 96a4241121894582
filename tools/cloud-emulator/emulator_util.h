#pragma once
// Helpers shared by the emulator's services: names and paths, times, error
// bodies, JSON reading with a nesting limit, field paths and typed fields.

#include "http_server.h"

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelvori::emulator {

using Json = nlohmann::ordered_json;

namespace util {

// Where each service lives below the base.
inline constexpr const char* kIdentity = "/identitytoolkit.googleapis.com/v1/accounts:";
inline constexpr const char* kToken = "/securetoken.googleapis.com/v1/token";
inline constexpr const char* kDocsPrefix = "/v1/projects/";
inline constexpr const char* kFunctions = "/functions/";
inline constexpr const char* kControl = "/__emulator/";
inline constexpr const char* kForecastPath = "/weatherapi/locationforecast/2.0/complete";
inline constexpr const char* kTilesPrefix = "/tiles/";

// Requests are parsed with a nesting limit: the parser copes with any depth,
// but copying, printing and the typed-value walks would run out of stack.
inline constexpr int kMaxDepth = 256;

std::string randomToken(int bytes = 24);
std::string newUid();
std::string hashPassword(const std::string& password, const std::string& salt);
// Compares in time independent of where the texts differ.
bool sameSecret(const std::string& a, const std::string& b);
std::string lower(std::string s);

// Non-empty segments of a path, and the first n of them joined again.
std::vector<std::string> split(const std::string& path);
std::string join(const std::vector<std::string>& segs, size_t n);

std::string microsText(qint64 micros);
// Update times compare as instants, so "....120000Z" and "....12Z" are the same.
std::optional<qint64> parseMicros(const std::string& text);

HttpResponse json(int status, const Json& body);
// The document store's error body.
HttpResponse storeError(int code, const std::string& message, const std::string& status = {});
// The identity service's error body: the code travels as the message.
HttpResponse identityError(const std::string& code, int status = 400);
HttpResponse functionError(int status, const std::string& code);

bool tooDeep(const QByteArray& text);
// The body as JSON; discarded when it is not JSON or nests too deep.
Json parseBody(const QByteArray& body);

// The document store's rule for a segment of a document name, and for a whole path.
bool validSegment(const std::string& seg);
bool validPath(const std::string& path);

const Json* member(const Json& obj, const char* key);
// A member as text: texts as they are, other values printed, missing or null empty.
std::string text(const Json& obj, const char* key);
bool isTrue(const Json& obj, const char* key);
// The member document lists `perm` among its extra permissions.
bool hasPerm(const Json& memberDoc, const char* perm);

// Field paths of masks and filters: dot-separated segments, each a plain name
// or quoted in back-quotes. Anything else is no field path: none.
std::optional<std::vector<std::string>> parseFieldPath(const std::string& path);
// Only for paths already checked by parseFieldPath.
std::vector<std::string> fieldPathSegments(const std::string& path);
const Json* typedAt(const Json& fields, const std::vector<std::string>& segs);
void setTypedAt(Json& fields, const std::vector<std::string>& segs, const std::optional<Json>& value);

// A number written as text, read the same whatever the process locale.
std::optional<double> doubleOf(std::string_view t);
// An int64 written as text: an optional "-", then digits only.
std::optional<long long> int64Of(const std::string& t);
// An integer value as the store takes it: a number or such a text.
bool int64Text(const Json& v);

bool sameJson(const Json& a, const Json& b);
// Plain fields of a stored document, keys sorted so comparisons ignore order.
nlohmann::json sortedPlain(const Json& typed);

}  // namespace util
}  // namespace zelvori::emulator
