#pragma once
// What every test of a page updated in place sets up around its small kennel:
// the default settings, the light theme, the clock pinned, and pages opened
// from the page going nowhere. The kennel goes before the clock is let go.

#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "screens/common/page_registry.h"
#include "testing/kennel_writes.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <gtest/gtest.h>

namespace zelvori::tests {

struct PageUpdateTest : ::testing::Test {
    const QDate today;
    SmallKennel k;
    int kennels = 0;

    PageUpdateTest(QDate day, QTime time) : today(day) {
        AppSettings::instance().resetForTests();
        applyZelvTheme(ThemeMode::light, 1.0);
        pinNow(QDateTime(today, time));
        setPagePusher([](QWidget*, QWidget* page) { delete page; });
    }
    ~PageUpdateTest() override {
        setPagePusher({});
        k.repo.reset();
        pinNow(std::nullopt);
    }
    DogRepository& repo() { return *k.repo; }
};

}  // namespace zelvori::tests
