#pragma once
// The small weather block of a plan card and the plan view: weather line
// with sun times, warnings and who entered the weather.

#include "core/doc.h"

#include <QMargins>
#include <QString>
#include <QStringList>
#include <map>
#include <string>

class QWidget;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// The texts of the block: the first line (weather line and sun part), the
// warnings and the byline, each empty when there is none.
struct WeatherInfoTexts {
    QString line;
    QStringList warnings;
    QString byline;
    bool empty() const { return line.isEmpty() && warnings.isEmpty(); }
};
// The weather texts' translated labels, keyed as the weather rules want them.
std::map<std::string, QString> wxInfoLabels();

WeatherInfoTexts weatherInfoTexts(const DogRepository& repo, const Doc& plan);

// The block for `plan`; an empty widget when there is nothing to show.
QWidget* weatherInfo(QWidget* parent, const DogRepository& repo, const Doc& plan, QMargins padding = QMargins(16, 0, 16, 10));

}  // namespace zelvori::screens
