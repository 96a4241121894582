#pragma once
// The dog profile: header with the dog's identity and state, role line,
// health banner, tab chips and the chosen tab (overview, training, health,
// medications, medical record, pedigree, change protocol, history). Managers
// edit and delete the dog from here. DogDetailView is the body; the dog list
// embeds it in its wide layout, DogDetailScreen is the page around it.

#include "core/doc.h"
#include "core/roles.h"
#include "dogs/dog_stats.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class HealthSection;

// Whole years of age at the death day, else at `now`: "12 Jahre"; "" when
// the birth day does not read.
QString _ageYears(const Doc& dog, const QDateTime& now);
// The tab keys offered, in order.
std::vector<std::string> dogDetailTabs(bool deceased, Role role);
// The chip label of a tab key.
QString dogTabLabel(const std::string& key);

class DogDetailView : public QWidget {
    Q_OBJECT
public:
    using OnDeleted = std::function<void()>;
    DogDetailView(DogRepository& repo, std::string dogId, OnDeleted onDeleted = {}, QWidget* parent = nullptr);

    const std::string& dogId() const { return _dogId; }
    // What the embedding screen does once the dog was deleted here.
    void setOnDeleted(OnDeleted onDeleted) { _onDeleted = std::move(onDeleted); }
    const std::string& tab() const { return _tab; }
    // Chooses a tab (as its chip does) and builds anew.
    void selectTab(const std::string& key);
    // The chips of the last build, in order.
    const std::vector<std::string>& tabs() const { return _tabs; }
    void rebuild();

    // Parts of the last build, for the embedding page and tests (null when absent).
    QLabel* missingLabel() const { return _missing; }
    QLabel* titleLabel() const { return _title; }
    QLabel* infoLabel() const { return _info; }
    // The state lines under the info line (deceased, given away, pens, senior hint).
    const QStringList& stateLines() const { return _stateLines; }
    QLabel* roleLine() const { return _roleLine; }
    QToolButton* editButton() const { return _edit; }
    QToolButton* deleteButton() const { return _deleteBtn; }
    QToolButton* ampelButton() const { return _ampel; }
    QWidget* tabContent() const { return _tabWidget; }
    const std::vector<dogs::StatBlock>& overviewBlocks() const { return _overviewBlocks; }

    // Blocks of the overview tab.
    std::vector<dogs::StatBlock> _overview(const Doc& dog) const;
    // One parent line, side "sire" or "dam".
    QString _parent(const Doc& dog, std::string_view side) const;
    // Asks, then takes the dog out of races, breeding records and pedigrees and removes it.
    QCoro::Task<> _delete(Doc dog);

private:
    void _scheduleRebuild();
    QWidget* _header(const Doc& dog, bool deceased, Role role);
    QWidget* _makeTab(const std::string& key);
    void _openPage(QWidget* page);

    QPointer<DogRepository> _repo;
    std::string _dogId;
    OnDeleted _onDeleted;
    std::string _tab = "overview";
    std::vector<std::string> _tabs;
    bool _pending = false;

    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QLabel* _missing = nullptr;
    QLabel* _title = nullptr;
    QLabel* _info = nullptr;
    QStringList _stateLines;
    QLabel* _roleLine = nullptr;
    QToolButton* _edit = nullptr;
    QToolButton* _deleteBtn = nullptr;
    QToolButton* _ampel = nullptr;
    std::vector<dogs::StatBlock> _overviewBlocks;
    // Views that follow the repository themselves live on while their tab stays.
    QPointer<HealthSection> _banner;
    QPointer<QWidget> _tabWidget;
    std::string _tabWidgetKey;
};

// The page "Hundeprofil" around a DogDetailView; it closes itself once the dog was deleted.
class DogDetailScreen : public QWidget {
    Q_OBJECT
public:
    DogDetailScreen(DogRepository& repo, std::string dogId, QWidget* parent = nullptr);
    DogDetailView* view() const { return _view; }

private:
    DogDetailView* _view = nullptr;
};

// Registers the pages "DogDetailScreen" (args {"dogId", "embedded"}) and
// "MemorialScreen", and the feature screen "MemorialScreen".
void registerDogProfileScreens();

}  // namespace zelvori::screens
