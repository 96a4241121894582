#pragma once
// The kennel's history as a day-grouped list, newest first, filtered by dog
// and kind, 100 events at a time; the title bar's button exports the training
// log of all or the chosen dog's trainings as CSV.

#include "history/history.h"

#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class SearchPickerField;
}  // namespace zelvori

namespace zelvori::screens {

class HistoryScreen : public QWidget {
    Q_OBJECT
public:
    explicit HistoryScreen(DogRepository& repo, QWidget* parent = nullptr);

    const std::optional<std::string>& dog() const { return _dog; }
    const std::optional<std::string>& kind() const { return _kind; }
    int limit() const { return _limit; }
    void setDog(std::optional<std::string> dog);
    void setKind(std::optional<std::string> kind);
    void showMore();
    void rebuild();

    // The events after both filters (all of them, not only the shown ones).
    const std::vector<history::HistEvent>& events() const { return _events; }
    // The download button; the registered page moves it into its title bar.
    QToolButton* exportButton() const { return _exportButton; }
    // The page's own header (title and button), hidden when the page is framed.
    QWidget* header() const { return _header; }

    QCoro::Task<> _exportCsv();

private:
    void _refreshChips();
    void _open(const history::HistEvent& e);
    QCoro::Task<> _readDirectory();

    DogRepository& _repo;
    std::optional<std::string> _dog;
    std::optional<std::string> _kind;
    int _limit = 100;
    std::vector<history::HistEvent> _events;
    std::map<std::string, std::string> _directory;
    bool _haveDirectory = false;

    QWidget* _header = nullptr;
    QToolButton* _exportButton = nullptr;
    SearchPickerField* _picker = nullptr;
    std::vector<std::pair<std::optional<std::string>, QPushButton*>> _chips;
    QWidget* _list = nullptr;
    QVBoxLayout* _listLayout = nullptr;
};

}  // namespace zelvori::screens
