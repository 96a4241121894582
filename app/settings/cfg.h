#pragma once
// The fields of the kennel-wide configuration's editing form; the typed view
// of the `settings`/`cfg` document itself is core/kennel_cfg.h.

#include "core/doc.h"
#include "core/kennel_cfg.h"

#include <QString>
#include <string>
#include <vector>

namespace zelvori {

struct CfgField {
    std::string key;
    QString label;
    bool text = false;  // text field, else number field
    QString unit;       // shown after the field, empty when none
};

// The editable fields in form order, labels in the current language.
std::vector<CfgField> cfgFields();

}  // namespace zelvori
