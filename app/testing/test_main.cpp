#include <QCoreApplication>
#include <gtest/gtest.h>

// Headless tests: an event loop without widgets, so coroutines and timers work.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
