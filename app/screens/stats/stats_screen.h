#pragma once
// The kennel's figures: daily feed demand, then per-dog distances for today,
// the last 7 or 30 days, or the running season against the same stretch of
// the previous one. Reads only. Follows the change notices of dogs, trainings,
// the season settings and (in the period views) the lights, and updates in
// place: rows that did not change keep their widgets, and the rows of long
// lists are built as they are scrolled near.

#include "stats/stats.h"

#include <QString>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
struct Changes;
}

namespace zelvori::screens {

// Fixed-point text with a decimal comma ("12,5").
QString statNumber(double x, int decimals = 0);
// "+20 %", "-20 %", or "–" when there is nothing to compare with.
QString statChange(double current, double previous, bool comparable = true);
// "2009/10" for a season that begins in 2009.
QString seasonLabel(int year);

class StatsDogCard;
class StatsSeasonCard;

class StatsScreen : public QWidget {
    Q_OBJECT
public:
    explicit StatsScreen(DogRepository& repo, QWidget* parent = nullptr);

    const std::string& period() const { return _period; }
    void setPeriod(const std::string& period);
    // Builds the whole content anew (a new period, language, units or colours);
    // the page builds it by itself when first shown.
    void rebuild();

    // Full builds and in-place updates so far, for tests.
    int rebuilds() const { return _rebuilds; }
    int updates() const { return _updates; }
    // Rows of the long list that have widgets, and how many the list holds.
    std::size_t builtRows() const;
    std::size_t listedRows() const;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One table row of the per-dog season card.
    struct SeasonRow {
        QLabel* name = nullptr;
        QLabel* current = nullptr;
        QLabel* previous = nullptr;
        QLabel* change = nullptr;
    };

    void _onChanges(const Changes& what);
    void _refresh(bool dogs, bool runs, const Changes* lights);
    QWidget* _chips(QWidget* parent);
    void _fillFeed();
    void _fillHead();
    void _openDog(const std::string& dogId);

    // Period view.
    void _computePeriod();
    void _placeCards(std::size_t count);
    void _relight(const Changes& what);
    // Season view.
    void _computeSeason(bool summaries);
    void _fillSeasonCard();
    void _fillDogSeasonCard(std::size_t count);
    void _buildDogSeasonCard(std::size_t count);
    void _setSeasonRow(SeasonRow& row, const std::string& dogId, double km);
    // More rows while the end of the built ones is less than half a screen below the view.
    void _moreRows();
    void _queueMoreRows();

    DogRepository& _repo;
    std::string _period = "day";
    QScrollArea* _scroll = nullptr;
    int _rebuilds = 0;
    int _updates = 0;
    bool _moreQueued = false;

    // The content and its parts, in the column's order.
    QWidget* _content = nullptr;
    QWidget* _feedBox = nullptr;
    QWidget* _headBox = nullptr;
    QWidget* _bodyBox = nullptr;
    QString _feedFace;  // what the feed card shows, to tell whether it changed
    QString _headFace;

    // Period view: every listed dog, and cards for the first of them.
    std::vector<stats::DogStat> _listed;
    std::map<std::string, StatsDogCard*> _cards;
    std::vector<StatsDogCard*> _cardOrder;
    QLabel* _noDogs = nullptr;

    // Season view.
    stats::SeasonSummary _cur, _prev;
    bool _prevData = false;
    std::string _seasonFrom;  // the running season's first day
    int _seasonYear = 0;
    StatsSeasonCard* _seasonCard = nullptr;
    QWidget* _dogSeasonCard = nullptr;
    QWidget* _dogSeasonTable = nullptr;
    int _dogSeasonYear = 0;
    std::vector<std::pair<std::string, double>> _seasonDogs;  // id, this season's km; largest first
    std::map<std::string, SeasonRow> _seasonRows;
    std::vector<std::string> _seasonOrder;
};

}  // namespace zelvori::screens
