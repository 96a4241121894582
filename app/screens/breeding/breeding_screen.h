#pragma once
// The kennel's breeding area: nine tabs under a row of chips, the overview
// of everything open first. It follows the repository's change notices for
// the breeding records, the dogs, care and tasks; an update makes anew only
// the rows whose content changed. Without the breeding right it is read-only.

#include "breeding/br_overview.h"
#include "breeding/br_store.h"
#include "core/doc.h"
#include "screens/breeding/breeding_tabs.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;

namespace zelvori {
class DogRepository;
struct Changes;
}

namespace zelvori::screens {

class BreedingScreen : public QWidget {
    Q_OBJECT
public:
    // `tab`: one of tabKeys(), anything else opens the overview. `dogFilter`:
    // the dogs tab's filter ("breeding", "all" or a breeding status).
    BreedingScreen(DogRepository& repo, const std::string& tab, std::string dogFilter, QWidget* parent = nullptr);

    static const std::vector<std::string>& tabKeys();

    DogRepository& repo() const { return _repo; }
    const std::string& tab() const { return _tab; }
    const std::string& dogFilter() const { return _dogFilter; }
    void setDogFilter(std::string filter);
    // The pups tab's litter: an id, or empty for all litters.
    const std::string& litterFilter() const { return _litterFilter; }
    void setLitterFilter(std::string litterId);
    // The signed-in member may change breeding data.
    bool canEdit() const;

    // Switches to a tab and builds it.
    void _go(const std::string& tab);
    // Builds the shown tab afresh (the language may have changed). Changes of
    // the data, filters and the day update it in place: rows that show the
    // same keep their widgets.
    void rebuild();
    // How often the tab's rows were listed, and how many row widgets were made, since the screen was built.
    int rebuilds() const { return _rebuilds; }
    int rowsMade() const { return _rowsMade; }
    // A row widget made outside the tab's rows (a card of a lazy column).
    void _countRowMade() { ++_rowsMade; }
    QScrollArea* scrollArea() const { return _scroll; }
    // Cards of the shown tab's lazy column (dogs, history) made so far; the next batch (false when all are made).
    std::size_t cardsLaid() const;
    bool showMore();
    // What each card of the shown tab's lazy column shows, by its key, as the tab last listed it.
    std::map<std::string, Doc>& _cardItems() { return _cardItemsByKey; }
    // Runs once the tab's rows are in the page.
    void _whenPlaced(std::function<void()> then) { _placed.push_back(std::move(then)); }

    // --- what the tabs put on their cards (record actions) ---

    // A filled add button for the toolbar; an empty element without the breeding right.
    QWidget* _add(const QString& label, std::function<void()> action);
    // A record card's buttons: the extra ones, "📎 Dokumente (n)", and with the
    // breeding right "✏️ Bearbeiten" and (when `del`) "🗑".
    std::vector<QWidget*> _acts(const breeding::BrData& data, const std::string& kind, const std::string& id,
                                std::function<void()> edit, std::vector<QWidget*> extra = {}, bool del = true);
    // A table of the tab as PDF, saved or printed.
    QCoro::Task<> _print(QString title, QStringList header, std::vector<QStringList> rows);
    // The dog's page over the breeding screen; nothing for a dog no longer in the register.
    void _openDog(const std::string& dogId);

    // --- card pieces shared by the tabs ---

    // One record card: [leading] title [trailing], the lines, then the actions.
    static QFrame* _item(const std::vector<QWidget*>& actions, const std::vector<QWidget*>& lines, QWidget* trailing,
                         const QString& title, QWidget* leading = nullptr);
    static QPushButton* _act(const QString& label, std::function<void()> action, bool danger = false, QWidget* parent = nullptr);
    static QWidget* _bar(const std::vector<QWidget*>& buttons);
    static QLabel* _empty(const QString& text);
    static QLabel* _muted(const QString& text, QWidget* parent = nullptr);
    // A record card's bold, wrapped title.
    static QLabel* _itemTitle(const QString& title, QWidget* card);
    static QPushButton* _printBtn(std::function<void()> action);
    // DD.MM.YYYY of an ISO day; empty stays empty, other text unchanged.
    static QString _fd(const std::string& day);

    // The overview's heats section as last worked out, for its day and heat length; dropped
    // when care, the dogs or the settings change (it is the one part that reads all of care).
    struct HeatsKept {
        std::string day;
        int heatDays = 0;
        breeding::BrOverviewSection section;
    };
    std::optional<HeatsKept>& _overviewHeats() { return _heats; }

    // The tab's content as last built.
    QWidget* content() const { return _content; }
    QWidget* banner() const { return _banner; }
    QPushButton* chip(const std::string& tab) const;

private:
    void _buildChips();
    void _update(const Changes& what);
    // `afresh`: every row made anew (the language may have changed).
    void _refresh(bool afresh);
    void _runPlaced();

    DogRepository& _repo;
    std::string _tab;
    std::string _dogFilter;
    std::string _litterFilter;
    QWidget* _banner = nullptr;
    QWidget* _chipRow = nullptr;
    std::vector<std::pair<std::string, QPushButton*>> _chips;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QWidget* _tabBox = nullptr;  // the tab's rows, inside the content
    KeptRows::Kept _kept;
    std::optional<HeatsKept> _heats;
    std::map<std::string, Doc> _cardItemsByKey;
    std::vector<std::function<void()>> _placed;
    int _rebuilds = 0;
    int _rowsMade = 0;
    std::string _builtTab;
    int _keepScroll = 0;  // where the list stood before a rebuild of the same tab
};

}  // namespace zelvori::screens
