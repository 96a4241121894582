#pragma once
// The data-processing agreement without its screens: the agreement text as
// display lines, the error keys of failed calls, the request bodies and the
// calls of the two cloud functions getDpa and acceptDpa.

#include "core/doc.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelvori {

class FirebaseRest;

// One display line of the agreement: level 0 = body text, 1 to 3 = heading.
struct DpaLine {
    int level = 0;
    std::string text;
    bool operator==(const DpaLine&) const = default;
};

// The agreement's light markup (headings, tables, bullets) as display lines.
std::vector<DpaLine> contractLines(std::string_view text);

// The reply's `code` text (empty when missing or when the reply is not an object).
std::string dpaReplyCode(const std::optional<Doc>& reply);
// "avv.err.offline", "avv.err.forbidden", "avv.err.version", "avv.err.draft" or "avv.err.generic".
std::string dpaErrorKey(int status, std::string_view code);
// The message for a failed call: tr(key, fallback of the failing step).
QString dpaErrorText(int status, const std::optional<Doc>& reply, std::string_view fallback);

// Step fallbacks.
inline constexpr std::string_view kDpaLoadFailed = "Der Vertrag konnte nicht geladen werden.";
inline constexpr std::string_view kDpaSignFailed = "Der Abschluss war nicht möglich.";
inline constexpr std::string_view kDpaDownloadFailed = "Der Download war nicht möglich.";

// Request bodies, keys in the order the functions expect.
Doc dpaTextBody(const std::string& kennelId, const std::string& language);
// kind "contract_pdf" or "receipt_pdf"; version "" when no contract is loaded.
Doc dpaPdfBody(const std::string& kennelId, const std::string& kind, const std::string& version);
Doc dpaAcceptBody(const std::string& kennelId, const std::string& version, const std::string& digest, const std::string& language,
                  bool confirmAuthorized, bool confirmAccepted);
// The contract's `version`, `sha256`, `language` as texts, for the acceptance.
Doc dpaAcceptBodyFor(const std::string& kennelId, const Doc& contract, bool confirmAuthorized, bool confirmAccepted);

// A released agreement has status "final"; anything else is a draft.
bool dpaIsDraft(const Doc& contract);

// Status and decoded reply of one call; a RestException gives (its code, none),
// any other failure (0, none).
using DpaReply = std::pair<int, std::optional<Doc>>;
// Status 200 with a JSON object.
bool dpaOk(const DpaReply& reply);
QCoro::Task<DpaReply> dpaCall(FirebaseRest& rest, std::string function, Doc body);
QCoro::Task<DpaReply> getDpa(FirebaseRest& rest, Doc body);
QCoro::Task<DpaReply> acceptDpa(FirebaseRest& rest, Doc body);
// The PDF of a successful PDF reply (`base64`) and its proposed `filename`;
// none when it cannot be decoded.
std::optional<std::pair<QByteArray, QString>> dpaPdf(const Doc& reply);

}  // namespace zelvori
