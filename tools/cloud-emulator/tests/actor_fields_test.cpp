// The table of fields that name who acted covers every such field the app
// writes: the app's sources are read for document keys that name a member
// ("…By", "…ByName", "byName", "fromName"), and each must be in the table or
// named below as no such field.
#include "access_rules.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace zelvori;

namespace {

// Keys of that form that name no one who acted, and why.
const std::map<std::string, const char*> kNoActor = {
    {"readBy", "a map of the members who read a message, each entry only its own (the messages rule)"},
    {"cardBy", "the object name of a label on a card"},
    {"weatherBy", "the object name of a line of the weather card"},
};

std::string leafOf(const std::string& path) {
    const auto dot = path.find_last_of('.');
    return dot == std::string::npos ? path : path.substr(dot + 1);
}

}  // namespace

TEST(ActorFields, EveryFieldTheAppWritesNamingWhoActedIsBound) {
    const QString root = QFileInfo(QStringLiteral(ZELV_EMULATOR_README)).absolutePath() + QStringLiteral("/../../app");
    ASSERT_TRUE(QFileInfo(root).isDir()) << root.toStdString();
    std::set<std::string> bound;
    for (const auto& f : emulator::actorFields()) bound.insert(leafOf(f.path));
    const QRegularExpression key(QStringLiteral("\"([a-z][A-Za-z]*By|[a-z][A-Za-z]*By[A-Za-z]*Name|byName|fromName)\""));
    std::map<std::string, std::string> missing;  // key -> a file that writes it
    int files = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(QLatin1String("_test.cpp")) || path.contains(QLatin1String("/bench/"))) continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ++files;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = key.globalMatch(text); m.hasNext();) {
            const std::string k = m.next().captured(1).toStdString();
            if (!bound.count(k) && !kNoActor.count(k)) missing.emplace(k, path.toStdString());
        }
    }
    EXPECT_GT(files, 100);
    for (const auto& [k, where] : missing) ADD_FAILURE() << "\"" << k << "\" (" << where << ") is not in actorFields() nor named as no actor";
    // Every name the table binds is one the app writes.
    for (const char* k : {"by", "createdBy", "doneBy", "resolvedBy", "givenByName", "fromName", "startedBy", "postRunBy"})
        EXPECT_TRUE(bound.count(k)) << k;
}
