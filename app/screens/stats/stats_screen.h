#pragma once
// The kennel's figures: daily feed demand, then per-dog distances for today,
// the last 7 or 30 days, or the running season against the same stretch of
// the previous one. Reads only; rebuilt on every repository change.

#include <QString>
#include <QWidget>
#include <string>

class QScrollArea;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// Fixed-point text with a decimal comma ("12,5").
QString statNumber(double x, int decimals = 0);
// "+20 %", "-20 %", or "–" when there is nothing to compare with.
QString statChange(double current, double previous, bool comparable = true);
// "2009/10" for a season that begins in 2009.
QString seasonLabel(int year);

class StatsScreen : public QWidget {
    Q_OBJECT
public:
    explicit StatsScreen(DogRepository& repo, QWidget* parent = nullptr);

    const std::string& period() const { return _period; }
    void setPeriod(const std::string& period);
    void rebuild();

private:
    QWidget* _chips(QWidget* parent);
    QWidget* _feedCard(QWidget* parent);
    void _periodView(QWidget* parent, QVBoxLayout* into);
    void _seasonView(QWidget* parent, QVBoxLayout* into);
    void _coverNotice(QWidget* parent, QVBoxLayout* into, const std::string& firstDay);
    void _openDog(const std::string& dogId);

    DogRepository& _repo;
    std::string _period = "day";
    QScrollArea* _scroll = nullptr;
};

}  // namespace zelvori::screens
