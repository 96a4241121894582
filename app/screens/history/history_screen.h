#pragma once
// The kennel's history as a day-grouped list, newest first, filtered by dog
// and kind, 100 events at a time; the title bar's button exports the training
// log of all or the chosen dog's trainings as CSV.
//
// The timeline is kept and told what changed, and takes in only as many
// events, newest first, as the list shows; a row's texts are made again only
// when what it shows changed. Rows are painted, not built of widgets, and laid
// out as they come near the view.

#include "history/history.h"
#include "history/timeline.h"

#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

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

class HistoryRows;
class HistoryRowsView;

// What a timeline reads, from the repository (which must outlive it).
history::TimelineReader timelineReader(DogRepository& repo);

// One shown event as its row shows it, and where its parts go at `width`.
struct HistoryRow {
    history::Timeline::Key key;
    std::uint64_t version = 0;  // of the timeline's event when its texts were made
    bool heading = false;       // the first of its day
    history::HistEvent event;
    QString dogName;
    QString title;  // time, dog and title as shown
    bool opensDog = false;

    // Laid out for `width` (0: not yet); in the row's own coordinates. Rows
    // away from the view only have a height, from their parts on one line each.
    int width = 0;
    bool exact = false;
    int height = 0;  // the day heading, the gap below it and the card
    QRect headingText, card, icon, titleText, detailText, person, byText;
    QPixmap iconPicture, personPicture;
};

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
    // What a row of the list gives beyond its text (Qt::DisplayRole: all of it).
    enum RowRole { HeadingRole = Qt::UserRole + 1, IconRole, TitleRole, DetailRole, ByRole, CardRole /* in the list's coordinates */ };
    // How many rows were laid out (their texts measured; only rows near the
    // view are), and how often the list was brought up to date.
    int rowsBuilt() const { return _rowsBuilt; }
    int updates() const { return _updates; }
    // How many events the timeline has taken in so far (the newest; the page
    // takes in only as far back as it shows).
    std::size_t eventsTakenIn() const { return _timeline->events().size(); }
    // The download button; the registered page moves it into its title bar.
    QToolButton* exportButton() const { return _exportButton; }
    // The page's own header (title and button), hidden when the page is framed.
    QWidget* header() const { return _header; }

    QCoro::Task<> _exportCsv();

private:
    friend class HistoryRowsView;

    void _refreshChips();
    void _open(const history::HistEvent& e);
    void _onChanges(const Changes& what);
    std::unique_ptr<history::Timeline> _makeTimeline() const;
    // Brings the shown events in line with the timeline: rows that still show
    // the same keep their texts and layout, the others are made anew.
    void _sync();
    void _makeTexts(HistoryRow& row);
    QCoro::Task<> _readDirectory();

    DogRepository& _repo;
    std::optional<std::string> _dog;
    std::optional<std::string> _kind;
    int _limit = 100;
    std::unique_ptr<history::Timeline> _timeline;
    std::vector<HistoryRow> _shown;
    std::map<std::string, std::string> _directory;
    bool _haveDirectory = false;
    int _rowsBuilt = 0;
    int _updates = 0;

    QWidget* _header = nullptr;
    QToolButton* _exportButton = nullptr;
    SearchPickerField* _picker = nullptr;
    std::vector<std::pair<std::optional<std::string>, QPushButton*>> _chips;
    QScrollArea* _scroll = nullptr;
    QWidget* _list = nullptr;
    HistoryRows* _rows = nullptr;
    HistoryRowsView* _view = nullptr;
    QLabel* _empty = nullptr;
    QPushButton* _more = nullptr;
};

}  // namespace zelvori::screens
