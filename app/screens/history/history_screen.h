#pragma once
// The kennel's history as a day-grouped list, newest first, filtered by dog
// and kind, 100 events at a time; the title bar's button exports the training
// log of all or the chosen dog's trainings as CSV.
//
// The timeline is kept and told what changed; a row is built when it scrolls
// into view and built again only when what it shows changed.

#include "history/history.h"
#include "history/timeline.h"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class SearchPickerField;
struct Changes;
}  // namespace zelvori

namespace zelvori::screens {

class HistoryScreen : public QWidget {
    Q_OBJECT
public:
    // With `dog`, opens on that dog's history.
    explicit HistoryScreen(DogRepository& repo, QWidget* parent = nullptr, std::optional<std::string> dog = std::nullopt);

    const std::optional<std::string>& dog() const { return _dog; }
    const std::optional<std::string>& kind() const { return _kind; }
    int limit() const { return _limit; }
    void setDog(std::optional<std::string> dog);
    void setKind(std::optional<std::string> kind);
    void showMore();
    // Builds the timeline and the list anew.
    void rebuild();

    // The events after both filters (all of them, not only the shown ones).
    std::vector<history::HistEvent> events() const;
    // How many rows were built, and how often the list was brought up to date.
    int rowsBuilt() const { return _rowsBuilt; }
    int updates() const { return _updates; }
    // The download button; the registered page moves it into its title bar.
    QToolButton* exportButton() const { return _exportButton; }
    // The page's own header (title and button), hidden when the page is framed.
    QWidget* header() const { return _header; }

    QCoro::Task<> _exportCsv();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One shown event: its place in the list, and its row once built.
    struct Shown {
        history::Timeline::Key key;
        std::uint64_t version = 0;  // of the timeline's event when the row was built
        bool heading = false;       // the first of its day
        QWidget* slot = nullptr;    // holds the day heading and the row, or stands in for them
        QFrame* row = nullptr;      // null until it scrolls into view
        QLabel* headingLabel = nullptr;
        history::HistEvent event;   // as the row shows it
        QString dogName;
        bool opensDog = false;
        int estimate = 0;
    };

    void _refreshChips();
    void _open(const history::HistEvent& e);
    void _onChanges(const Changes& what);
    std::unique_ptr<history::Timeline> _makeTimeline() const;
    // Brings the shown events in line with the timeline: rows that still show
    // the same stay, the others go or are built anew.
    void _sync();
    // Builds the rows in and near the visible part of the list.
    void _fillView();
    void _buildRow(Shown& s);
    QWidget* _slotAt(std::size_t i);
    void _updateRest();
    void _dropRow(Shown& s);
    void _setHeading(Shown& s, bool heading);
    int _estimate(const history::HistEvent& e, bool heading) const;
    QCoro::Task<> _readDirectory();

    DogRepository& _repo;
    std::optional<std::string> _dog;
    std::optional<std::string> _kind;
    int _limit = 100;
    std::unique_ptr<history::Timeline> _timeline;
    std::vector<Shown> _shown;
    std::map<std::string, std::string> _directory;
    bool _haveDirectory = false;
    int _rowsBuilt = 0;
    bool _fillQueued = false;
    int _updates = 0;

    QWidget* _header = nullptr;
    QToolButton* _exportButton = nullptr;
    SearchPickerField* _picker = nullptr;
    std::vector<std::pair<std::optional<std::string>, QPushButton*>> _chips;
    QScrollArea* _scroll = nullptr;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
    QWidget* _rest = nullptr;  // stands in for the events below the last slot
    QLabel* _empty = nullptr;
    QPushButton* _more = nullptr;
};

}  // namespace zelvori::screens
