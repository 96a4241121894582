// The dog list import: bytes of any encoding, any CSV shape.
#include "fuzz_target.h"

#include "dogs/dog_import.h"

#include <QByteArray>
#include <QDateTime>

using namespace zelvori;

ZELV_FUZZ_TARGET(dog_csv) {
    fuzz::ensureApp();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (bytes.size() > dogs::kMaxImportBytes) return 0;
    const QString text = dogs::decodeImportBytes(bytes);
    // A fixed time keeps the clock out of the parse, so a saved input replays the same way on any
    // day.
    const auto parsed = dogs::parseDogCsv(text, QDateTime(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC));
    DocMap dogs;
    // One known dog has a chip number and one has only a name, so rows can be planned against
    // both.
    dogs["d1"] = Doc{{"name", "Luna"}, {"chip", "276098100123456"}};
    dogs["d2"] = Doc{{"name", "Balto"}};
    (void)dogs::planDogImport(parsed.rows, dogs);
    return 0;
}
