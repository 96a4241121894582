#pragma once
// One fuzz target per file. Built with -DZELV_FUZZ_MAIN (clang, libFuzzer) a
// target is the program's LLVMFuzzerTestOneInput; in the normal build every
// target registers itself, and fuzz_replay_test feeds it the regression corpus.

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace zelvori::fuzz {

using Target = int (*)(const std::uint8_t*, std::size_t);
std::map<std::string, Target>& targets();
inline bool registerTarget(const char* name, Target fn) {
    targets()[name] = fn;
    return true;
}

// Qt's text codecs, image plugins and timers want an application object.
inline void ensureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "zelvori-fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

}  // namespace zelvori::fuzz

#ifdef ZELV_FUZZ_MAIN
#define ZELV_FUZZ_TARGET(name)                                                                   \
    std::map<std::string, zelvori::fuzz::Target>& zelvori::fuzz::targets() {                     \
        static std::map<std::string, Target> all;                                                \
        return all;                                                                              \
    }                                                                                            \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
#else
#define ZELV_FUZZ_TARGET(name)                                                                   \
    static int fuzz_##name(const std::uint8_t* data, std::size_t size);                          \
    [[maybe_unused]] static const bool registered_##name = zelvori::fuzz::registerTarget(#name, fuzz_##name); \
    static int fuzz_##name(const std::uint8_t* data, std::size_t size)
#endif
