#pragma once
// The link of the application's own URL scheme that names a kennel and one
// equipment item (printed as a QR code on the item).

#include <optional>
#include <string>
#include <string_view>

namespace zelvori::equipment {

struct EqLinkTarget {
    std::string itemId;
    std::string kennelId;  // empty when the link named no kennel
    bool operator==(const EqLinkTarget&) const = default;
};

// "zelvori://equipment/<kennel>/<item>", both parts percent-encoded.
std::string eqLink(std::string_view kennelId, std::string_view itemId);

// The item (and kennel) of a pasted or scanned text: our own link, or any
// text carrying the item as an "eq" parameter ("?eq=…", "&eq=…", "#eq=…").
std::optional<EqLinkTarget> parseEqLink(std::string_view text);

}  // namespace zelvori::equipment
