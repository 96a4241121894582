// A backup file from anywhere: validation, counts and the restore plan.
#include "fuzz_target.h"

#include "backup/backup.h"

using namespace zelvori;

ZELV_FUZZ_TARGET(backup) {
    fuzz::ensureApp();
    const auto value = backup::readBackup(std::string_view(reinterpret_cast<const char*>(data), size));
    // Counts and text run before validation on purpose of reach: they also see backups that
    // validateBackup turns down. The restore plan is made only when it returns nothing.
    if (!value) return 0;
    (void)backup::backupCounts(value->data);
    (void)backup::backupText(*value);
    if (backup::validateBackup(*value)) return 0;
    // The current data is the same for each input, and c1 points at d1.
    static DocMap dogs{{"d1", Doc{{"name", "Luna"}}}};
    static DocMap care{{"c1", Doc{{"dogId", "d1"}, {"type", "Tierarzt"}}}};
    const backup::AllData current{{"dogs", &dogs}, {"care", &care}};
    const auto plan = backup::planRestore(value->data, current);
    for (const auto& item : plan.items) (void)backup::canonicalText(item.doc);
    return 0;
}
