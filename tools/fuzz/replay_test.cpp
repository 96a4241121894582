// Every fuzz target over its seeds and its regression corpus: inputs that once
// crashed a reader must keep being read without a crash.
#include "fuzz_target.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

std::map<std::string, zelvori::fuzz::Target>& zelvori::fuzz::targets() {
    static std::map<std::string, Target> all;
    return all;
}

TEST(FuzzReplay, EveryTargetReadsItsSeedsAndRegressions) {
    const auto& all = zelvori::fuzz::targets();
    ASSERT_EQ(all.size(), 6u);
    for (const auto& [name, run] : all) {
        int inputs = 0;
        for (const char* folder : {"seeds", "regressions"}) {
            const QDir dir(QStringLiteral(ZELV_FUZZ_DIR "/%1/%2").arg(QLatin1String(folder), QString::fromStdString(name)));
            for (const QString& file : dir.entryList(QDir::Files)) {
                SCOPED_TRACE(name + ": " + folder + "/" + file.toStdString());
                QFile f(dir.filePath(file));
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                const QByteArray bytes = f.readAll();
                EXPECT_EQ(run(reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())), 0);
                ++inputs;
            }
        }
        EXPECT_GT(inputs, 0) << name << " has no seeds";
    }
}
