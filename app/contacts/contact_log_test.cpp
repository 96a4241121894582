#include "contacts/contact_log.h"

#include "core/settings.h"

#include <gtest/gtest.h>

using namespace zelvori;
using namespace zelvori::contacts;

TEST(ContactTypeLabel, ByTypeWithOlderValuesAndOwnNames) {
    AppSettings::instance().resetForTests();
    struct Case { const char* what; const char* contact; const char* label; };
    const Case cases[] = {
        {"clinic",                 R"({"type":"clinic"})",                             "Tierklinik"},
        {"older clinic value",     R"({"type":"Tierklinik"})",                         "Tierklinik"},
        {"partner",                R"({"type":"partner"})",                            "Kooperationspartner"},
        {"older partner value",    R"({"type":"Kooperationspartner"})",                "Kooperationspartner"},
        {"supplier",               R"({"type":"supplier","typeName":"Futter"})",       "Lieferant"},
        {"other",                  R"({"type":"other"})",                              "Sonstige"},
        {"no type",                R"({})",                                            "Sonstige"},
        {"empty type",             R"({"type":""})",                                   "Sonstige"},
        {"unknown type, own name", R"({"type":"farrier","typeName":"Hufschmied"})",    "Hufschmied"},
        {"own name, no type",      R"({"typeName":"Tierphysio"})",                     "Tierphysio"},
        {"type of another kind",   R"({"type":3})",                                    "Sonstige"},
        {"not a document",         R"("Tierklinik")",                                  "Sonstige"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(contactTypeLabel(Doc::parse(c.contact)), QString::fromUtf8(c.label));
    }
}
