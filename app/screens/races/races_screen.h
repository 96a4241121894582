#pragma once
// The kennel's races in three tabs (upcoming, live, done), one card each.
// Every member who sees the list can open a race; managers add, edit and
// remove races here.

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>
#include <string>

class QPushButton;
class QScrollArea;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class RacesScreen : public QWidget {
    Q_OBJECT
public:
    explicit RacesScreen(DogRepository& repo, QWidget* parent = nullptr);

    // "upcoming", "live" or "done".
    const std::string& tab() const { return _tab; }
    void setTab(const std::string& tab);
    bool manager() const;
    void rebuild();

    void openRace(const std::string& raceId);
    void openForm(const std::string& raceId);  // "" for a new race
    QCoro::Task<> _remove(std::string raceId);

    QWidget* content() const;

private:
    QPointer<DogRepository> _repo;
    std::string _tab = "upcoming";
    QPushButton* _chips[3] = {};
    QScrollArea* _scroll = nullptr;
};

}  // namespace zelvori::screens
