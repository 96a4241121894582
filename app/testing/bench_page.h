#pragma once
// What every page benchmark measures, so figures from different machines
// compare: one line per page,
//   page <name> | change <ms> ms | first <ms> ms | bare <ms> ms
// "change": from one changed document of a collection the page shows until the
// page has updated, laid out and painted (median); "first": building and
// painting the page from nothing (median); "bare": the bare SELECT + JSON parse
// of the same store in the same run (median).

#include "core/doc.h"
#include "data/dog_repository.h"
#include "testing/bench_timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace zelvori::tests {

// Every row of the store read and parsed, nothing kept; milliseconds.
inline double benchBareRead(const QString& path) {
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT coll, id, json FROM docs", -1, &st, nullptr);
    long long keys = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 2));
        const int len = sqlite3_column_bytes(st, 2);
        keys += static_cast<long long>(Doc::parse(p, p + len).size());
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (keys < 0) std::printf("?");
    return benchMs(t);
}

// Lets the page take what was posted: the change notice, layout, deletions and painting.
inline void benchSettle(QWidget* page) {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    if (page) page->repaint();  // what is still dirty is painted now, not on some later turn
}

struct PageBenchFigures {
    double change = 0, first = 0, bare = 0;
};

// Builds the page `rounds` times from nothing, then changes one document
// `rounds` times through `change` (which gets the round's number) on one page.
// `make` returns the page, not yet shown; it is shown at `size`.
inline PageBenchFigures benchPage(const char* name, DogRepository& repo, const QString& storePath, int rounds,
                                  const std::function<QWidget*()>& make, const std::function<void(int)>& change,
                                  QSize size = QSize(1280, 900)) {
    std::vector<double> first, changes, bare;
    for (int r = 0; r < rounds; ++r) {
        bare.push_back(benchBareRead(storePath));
        QElapsedTimer t;
        t.start();
        std::unique_ptr<QWidget> page(make());
        page->resize(size);
        page->show();
        benchSettle(page.get());
        first.push_back(benchMs(t));
        page.reset();
        QApplication::processEvents();
    }
    std::unique_ptr<QWidget> page(make());
    page->resize(size);
    page->show();
    benchSettle(page.get());
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        change(r);
        repo.flushChanges();
        benchSettle(page.get());
        changes.push_back(benchMs(t));
    }
    PageBenchFigures f{benchMedian(changes), benchMedian(first), benchMedian(bare)};
    std::printf("page %s | change %.1f ms | first %.1f ms | bare %.1f ms\n", name, f.change, f.first, f.bare);
    std::fflush(stdout);
    return f;
}

}  // namespace zelvori::tests
