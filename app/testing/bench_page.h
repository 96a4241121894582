#pragma once
// What every page benchmark measures, so figures from different machines
// compare: one line per page,
//   page <name> | change <ms> ms | first <ms> ms | bare <ms> ms | change <r>x, first <r>x bare
// "change": from one changed document of a collection the page shows until the
// page has updated, laid out and painted (median); "first": building and
// painting the page from nothing (median); "bare": the bare SELECT + JSON parse
// of the same store in the same run (median). The kennel is the one
// benchKennelSize() names, so scripts/bench.sh runs each page at both sizes.

#include "core/doc.h"
#include "core/settings.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "testing/bench_timing.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zelvori::tests {

// Lets the page take what was posted: the change notice, layout, deletions and painting.
inline void benchSettle(QWidget* page) {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    if (page) page->repaint();  // what is still dirty is painted now, not on some later turn
}

// Every page benchmark starts alike: the clock pinned at `at`, the default
// settings and the light theme, so figures do not follow this machine's choices.
inline void benchStartAt(const QDateTime& at) {
    pinNow(at);
    AppSettings::instance().resetForTests();
    applyZelvTheme(ThemeMode::light, 1.0);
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
    // Written with "." whatever the process locale, so lines from any machine compare.
    const auto ratio = [&f](double ms) { return writeNumber(f.bare > 0 ? ms / f.bare : 0, 2); };
    std::printf("page %s | change %s ms | first %s ms | bare %s ms | change %sx, first %sx bare\n", name,
                writeNumber(f.change, 1).c_str(), writeNumber(f.first, 1).c_str(), writeNumber(f.bare, 1).c_str(),
                ratio(f.change).c_str(), ratio(f.first).c_str());
    std::fflush(stdout);
    return f;
}

}  // namespace zelvori::tests
