// Server answers: typed values, documents and error bodies.
#include "fuzz_target.h"

#include "core/firebase_rest.h"
#include "core/json_input.h"

#include <stdexcept>

using namespace zelvori;

ZELV_FUZZ_TARGET(typed_values) {
    fuzz::ensureApp();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)asNumber(Doc(std::string(text)));
    const auto body = parseJson(text);
    // The first byte picks the status, so an input always replays with the same one: 0 gives 200,
    // 255 gives 455, and empty input gives 500. _err also runs when the body did not parse.
    const int status = size > 0 ? 200 + data[0] % 400 : 500;
    (void)FirebaseRest::_err(status, body);
    if (!body) return 0;
    const Doc plain = decodeValue(*body);
    const Doc fields = decodeFields(*body);
    // Only invalid_argument counts as a normal refusal to encode; another exception type leaves
    // the target and fails the run.
    try {
        (void)encodeFields(fields);
        (void)encodeValue(plain);
    } catch (const std::invalid_argument&) {
    }
    (void)fields.dump(-1, ' ', false, Doc::error_handler_t::replace);
    return 0;
}
