#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "policies/repository_rules.h"
#include "policies/write_policies.h"

// Widget tests run on the offscreen platform unless the caller chose another.
int main(int argc, char** argv) {
    // Settings, stores and backups a test leaves go to the test locations, never into the user's data folder.
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Repositories merge and replay writes, and compute lights and audit entries, as the app does.
    zelvori::registerWritePolicies();
    zelvori::registerRepositoryRules();
    return RUN_ALL_TESTS();
}
