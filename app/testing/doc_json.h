#pragma once
// A document written as JSON text, for tests: one definition that every test
// file of a program can name, also when they are compiled in one batch.
#include "core/doc.h"

#include <string>

namespace zelvori::tests {

inline Doc j(const char* text) { return Doc::parse(text); }
inline Doc j(const std::string& text) { return Doc::parse(text); }

}  // namespace zelvori::tests
