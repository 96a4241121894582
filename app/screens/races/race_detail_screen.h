#pragma once
// One race: the head card with its key facts and start-team warnings, print,
// edit and delete, ten tab chips and the chosen tab below them. The screen
// owns what the tabs share: the current view, the pool search text, the one
// armed two-tap reset, the result tab's picked track, and the operations
// `_patch`, `_editOk`, `_card` and `_title`.

#include "core/doc.h"
#include "data/doc_list.h"
#include "races/race_stats.h"
#include "training/tour_members.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <string>
#include <utility>
#include <vector>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

class QVBoxLayout;

namespace zelvori {
class DogRepository;
struct Changes;
struct ZelvColors;
}

namespace zelvori::screens {

class LazyCardColumn;

class RaceDetailScreen : public QWidget {
    Q_OBJECT
public:
    RaceDetailScreen(DogRepository& repo, std::string raceId, QWidget* parent = nullptr);

    // The tab chips: key and label, the same for every race and role.
    static std::vector<std::pair<std::string, QString>> _tabs();

    const std::string& raceId() const { return _raceId; }
    DogRepository* repo() const;
    // The race as the repository holds it now; none when it is gone.
    const Doc* _race() const;
    bool mgr() const;

    // --- state the tabs share ---
    const std::string& view() const { return _view; }
    void setView(const std::string& view);
    QString poolSearch() const { return _poolSearch; }
    void setPoolSearch(const QString& text) {
        _poolSearch = text;
        _poolPlaced.clear();
    }
    // "poolReset" or "teamReset" while that reset waits for its second tap.
    const std::optional<std::string>& armed() const { return _armed; }
    void setArmed(std::optional<std::string> which);
    bool trackChanged() const { return _trackChanged; }
    const std::optional<Doc>& pickedTrack() const { return _pickedTrack; }
    void setPickedTrack(bool changed, std::optional<Doc> track);
    bool cardOpen(const std::string& key) const { return _openCards.count(key) > 0; }
    void setCardOpen(const std::string& key, bool open);

    // --- operations the tabs share ---
    // Writes top-level fields of this race in one patch. Nothing is written for
    // a member who is not a manager or when the race is gone; both say so.
    // True when written.
    bool _patch(const Doc& fields);
    // Whether a change may go ahead: at once for a race that is not finalized,
    // else after the question.
    QCoro::Task<bool> _editOk();
    // The usual way to change the race: asks `_editOk`, then computes the
    // fields from the race as it stands after the answer and patches them.
    // `compute` gives null to write nothing.
    QCoro::Task<bool> _change(std::function<Doc(const Doc& race)> compute);
    // A card around `children` (a left-aligned column), outlined in `border` when given.
    QFrame* _card(const std::vector<QWidget*>& children, std::optional<QColor> border = std::nullopt);
    // An empty card inside `parent`, its column ready for children made inside it.
    QFrame* _cardFrame(QWidget* parent);
    QLabel* _title(const QString& text);
    // A widget that lives across rebuilds under `key` (typed text, focus, cursor
    // survive); made by `make` the first time. Unclaimed ones go at the next rebuild.
    QWidget* _keep(const std::string& key, const std::function<QWidget*()>& make);
    // A row that lives across rebuilds while `sig` (what it shows) stays the
    // same; made anew by `make` when it differs. Unclaimed ones go at the next rebuild.
    QWidget* _row(const std::string& key, const std::string& sig, const std::function<QWidget*()>& make);
    // Puts `items` into `col` in this order; the widgets it held before that are
    // not among them and belong to no kept widget or row go.
    void _place(QVBoxLayout* col, const std::vector<QWidget*>& items);
    void _discard(QWidget* w);
    // A log author: `byName`, else the member list's or the directory's name for `by`, else "–".
    QString authorOf(const Doc& event) const;

    void rebuild();
    // How often the content was built, for tests.
    int rebuilds() const { return _rebuilds; }
    // The cards of the shown tab's long list made so far, and the next batch
    // of them (false when all are made), for tests.
    std::size_t cardsLaid() const;
    bool showMore();
    void setMembers(MemberNames members);
    void setDirectory(DirectoryNames directory);

    // --- the tabs, each in its own file ---
    std::vector<QWidget*> _pool(const Doc& race, const ZelvColors& colors);
    std::vector<QWidget*> _team(const Doc& race, const ZelvColors& colors);
    std::vector<QWidget*> _readiness(const Doc& race, const ZelvColors& colors);
    // The cards are made inside `parent`, the column they go to.
    QWidget* _poolCard(const std::string& dogId, QWidget* parent = nullptr);
    // A start-team list row: the dog's light, name and start mark, and its position chooser.
    QWidget* _teamRow(const std::string& dogId, QWidget* parent);
    QString _teamRowName(const std::string& dogId, health::Ampel level) const;
    QWidget* _readinessCard(const std::string& dogId, const Doc& entry, const ZelvColors& colors, bool manager,
                            QWidget* parent = nullptr);
    // The race statistics block of a dog; an empty widget for a dog not in the register.
    QWidget* _dogStats(const std::string& dogId, const ZelvColors& colors, QWidget* parent = nullptr);
    // What the statistics block of the dog shows, for the rows' signatures:
    // changes whenever the dog's figures, light or open history do.
    std::string _dogStatsSig(const std::string& dogId);
    // Writes `team` over the race and logs the team it replaced. False when nothing was written.
    bool _setTeam(const Doc& race, const Doc& team);
    // The dog in a slot of the drawn line-up: row 0 lead, 1 swing, 2.. the pair
    // rows while they exist, any later row the wheel.
    static std::string _graphicGet(const Doc& team, int rowIndex, bool left);
    QCoro::Task<> _graphicTap(int rowIndex, bool left);

    // --- checkpoints, rest rules, depots, the race day and the vet log ---
    std::vector<QWidget*> _checkpoints(const Doc& race, const ZelvColors& colors);
    // Adds a checkpoint, or edits `cp` (an entry of the race's list).
    QCoro::Task<> _cpForm(std::optional<Doc> cp = std::nullopt);
    QCoro::Task<> _cpDelete(std::string checkpointId);
    QWidget* _cpEventsView(const Doc& race, const std::string& checkpointId);
    std::vector<QWidget*> _rest(const Doc& race, const ZelvColors& colors);
    QCoro::Task<> _restForm();
    void _restRemove(const std::string& ruleId);
    std::vector<QWidget*> _depots(const Doc& race, const ZelvColors& colors);
    QCoro::Task<> _depotForm();
    QCoro::Task<> _depotRemove(std::string depotId);
    std::vector<QWidget*> _raceDay(const Doc& race, const ZelvColors& colors);
    QWidget* _dayButtons(const ZelvColors& colors);
    std::vector<QWidget*> _vetlog(const Doc& race, const ZelvColors& colors);
    QCoro::Task<> _vetForm();
    // The start team's dogs in team order without those dropped.
    std::vector<std::string> _activeIds(const Doc& race) const;
    // The race's stays and team rests, oldest first, each copy with `_id`.
    DocList _cpEvents() const;
    DocList _restLog() const;
    QCoro::Task<> _checkIn(std::string checkpointId);
    QCoro::Task<> _checkOut(std::string eventId);
    QCoro::Task<> _dogDrop();
    void _restStart();
    void _restEnd();
    // True when the note was written (it is not for blanks or a race gone).
    bool _addNote(const QString& text);

    // --- route, result and the hand-off to the run analysis ---
    std::vector<QWidget*> _route(const Doc& race, const ZelvColors& colors);
    QFrame* _routeCard(const Doc& route);
    void _waypointToCheckpoint(const Doc& waypoint);
    QCoro::Task<> _importGpx();
    std::vector<QWidget*> _result(const Doc& race);
    QWidget* _trackBlock(const Doc& shown);
    QCoro::Task<> _pickTrack();
    // The form's values after the overwrite question, from the race as it stands then.
    QCoro::Task<> _saveResult(Doc values);
    void _openAnalysis(const Doc& race);

    QCoro::Task<> _print();
    QCoro::Task<> _delete();
    void _edit();

    QWidget* content() const;
    QToolButton* printButton() const { return _printButton; }
    QToolButton* editButton() const { return _editButton; }
    QToolButton* deleteButton() const { return _deleteButton; }
    QString titleText() const;

signals:
    void titleChanged(const QString& title);

private:
    QCoro::Task<> _loadNames();
    QWidget* _head(const Doc& race, const ZelvColors& colors);
    QStringList _headWarnings(const Doc& race) const;
    std::vector<QWidget*> _body(const Doc& race, const ZelvColors& colors);
    std::vector<QWidget*> _overview(const Doc& race);
    // Team changes: from the race as it stands when written; `ask` puts the
    // finished-race question first.
    QCoro::Task<> _teamEdit(bool ask, std::function<Doc(const Doc& team)> op);
    QCoro::Task<> _teamReset();
    // Makes the start team's rows anew, so a chooser shows the stored place again.
    void _redrawTeamRows();
    QCoro::Task<> _poolTick(std::string dogId, bool ticked);
    QCoro::Task<> _poolReset();
    void _setReadiness(const std::string& dogId, const std::function<void(Doc& entry)>& change);
    void _update(const Changes& what);
    // The column of a tab's dog cards under the kept key `key`: the cards are
    // made as the view nears them and kept while their signature in
    // `_cardSigs` stays the same.
    LazyCardColumn* _cardColumn(const std::string& key);
    // Whether the change reaches what is shown now; `dogs` are the dogs whose
    // figures it changed (null: any dog's).
    bool _shows(const Changes& what, const std::set<std::string>* dogs) const;

    // A dog's race figures, worked out once per change of that dog (and day).
    struct DogFacts {
        std::optional<races::DogRaceStats> stats;  // none: not in the register; no history pointers
        std::vector<std::string> historyIds;       // start records, newest start first
        long long version = 0;
    };
    const DogFacts& _factsOf(const std::string& dogId);
    // The version of the dog's figures, without working them out; a new one
    // once its change (or a new day) drops them.
    long long _factsStamp(const std::string& dogId);
    void _factsToday();
    // Drops the figures the change may have made wrong; the dogs they were
    // for, or null when it drops all.
    std::optional<std::set<std::string>> _forgetFacts(const Changes& what);

    QPointer<DogRepository> _repo;
    std::string _raceId;
    std::string _view = "overview";
    QString _poolSearch;
    std::optional<std::string> _armed;
    bool _trackChanged = false;
    std::optional<Doc> _pickedTrack;
    int _resultFormGen = 0;  // a new result form after every track choice
    std::set<std::string> _openCards;
    std::map<std::string, QPointer<QWidget>> _kept;
    int _keptEpoch = -1;  // the settings the kept widgets were made with
    std::set<std::string> _claimed;
    MemberNames _members;
    DirectoryNames _directory;
    std::map<std::string, DogFacts> _facts;
    // Collection -> document id -> the dogs whose figures read it, so a
    // removed or moved document still finds them.
    std::map<std::string, std::map<std::string, std::set<std::string>>> _factReaders;
    std::string _factsDay;
    long long _factsVersion = 0;
    std::map<std::string, long long> _factStamps;  // dog -> version of its figures
    struct Row {
        QPointer<QWidget> widget;
        std::string sig;
        int epoch = 0;                  // the settings it was made with
        std::vector<std::string> kept;  // kept widgets inside it
    };
    std::map<std::string, Row> _rows;
    std::set<std::string> _rowsClaimed;
    std::map<std::string, Doc> _cardSigs;  // card key -> what its card shows, this build
    QPointer<LazyCardColumn> _column;      // the shown tab's card column
    std::set<std::string> _remakeCards;    // cards to make anew at the next build
    // Dogs ticked in or out of the pool in the listing shown, and whether they
    // were listed among the members: their rows stay where they were until the
    // listing is made anew (another search, the tab chosen again).
    std::map<std::string, bool> _poolPlaced;
    std::vector<std::string> _claimOrder;  // kept keys claimed in this build, in order
    std::set<std::string> _shownDogs;      // dogs whose light or figures are shown
    std::set<std::string> _historyRaces;   // races named in the open histories
    int _rebuilds = 0;
    bool _onNotice = false;  // rebuilding for a change notice
    QWidget* _content = nullptr;
    QVBoxLayout* _col = nullptr;

    QLabel* _barTitle = nullptr;
    QToolButton* _printButton = nullptr;
    QToolButton* _editButton = nullptr;
    QToolButton* _deleteButton = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _keeper = nullptr;  // holds kept widgets between rebuilds
};

}  // namespace zelvori::screens
