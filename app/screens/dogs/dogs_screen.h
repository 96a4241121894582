#pragma once
// The dog tab: search, display menu, the dashboard's filter banner, count
// line, print and manager actions, and the dog (or guest) rows. From 900 px
// on the selected dog's profile stands beside the list.

#include "core/doc.h"
#include "core/roles.h"
#include "data/doc_list.h"
#include "health/health.h"

#include <QAbstractListModel>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
struct Changes;
}

namespace zelvori::screens {

// The label of a display choice ("cur", "all", "Verstorben", a status value).
QString _statusLabel(const std::string& value, bool manager);
// Colour of the status dot: a yellow or red light wins, else the status.
QColor statusDotColor(const std::string& status, std::optional<health::Ampel> level);

// Rows of the list; the traffic light and picture of a dog are worked out
// only when its row is drawn.
class DogRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles {
        IdRole = Qt::UserRole + 1,
        SubtitleRole,
        DotColorRole,   // QColor
        StatusTextRole,
        NeedsVetRole,
        GuestRole,      // bool: a guest row
        SelectedRole,
        PictureRole,    // QImage, null without photo
        InitialRole,
    };
    explicit DogRowsModel(DogRepository* repo, QObject* parent = nullptr);

    // Rows that stay keep their place and what was worked out for them; rows
    // whose document changed are drawn again, the others are inserted or removed.
    void setDogs(DocList dogs, const std::optional<std::string>& selected, bool wide);
    void setGuests(DocList guests);
    // The traffic lights of these dogs changed: their rows are drawn again.
    void lightsChanged(const std::set<std::string, std::less<>>* dogIds);
    bool guestMode() const { return _guests; }
    const std::string& idAt(int row) const { return _rows[row].first; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    struct Lazy {
        bool done = false;
        std::optional<health::Ampel> level;
        QImage picture;
        QString subtitle;
    };
    const Lazy& lazy(int row) const;
    void _setRows(DocList rows, bool guests);

    QPointer<DogRepository> _repo;
    DocList _rows;
    bool _guests = false;
    bool _wide = false;
    std::optional<std::string> _selected;
    mutable std::vector<Lazy> _lazy;
};

class DogsScreen : public QWidget {
    Q_OBJECT
public:
    // `membership` none: no dog list at all.
    DogsScreen(DogRepository* repo, std::optional<Membership> membership, QWidget* parent = nullptr);
    DogsScreen(Session& session, QWidget* parent = nullptr);
    ~DogsScreen() override;

    static constexpr int kWideFrom = 900;
    static constexpr int kListPaneWidth = 380;
    // The list pane's width beside the profile: kListPaneWidth at the normal text size, more at larger ones.
    static int listPaneWidth();

    // --- state (_DogsScreenState)
    const QString& query() const { return _query; }
    const std::string& statusChoice() const { return _statusChoice; }
    bool leadersOnly() const { return _leadersOnly; }
    const std::optional<std::string>& selectedDog() const { return _selected; }
    bool wide() const { return _wide; }
    bool guestMode() const;

    // A choice of the display menu (as the user makes it).
    void choose(const std::string& value);
    // A tap on the dog row of `dogId`.
    void tapDog(const std::string& dogId);
    // Builds everything anew from the repository and the filter.
    void rebuild();

    // --- parts, for the shell and tests
    QLineEdit* searchField() const { return _search; }
    QLabel* countLine() const { return _count; }
    QWidget* filterBanner() const { return _banner; }
    QLabel* bannerText() const { return _bannerText; }
    QToolButton* menuButton() const { return _menu; }
    QListView* list() const { return _list; }
    DogRowsModel* rows() const { return _model; }
    QLabel* emptyText() const { return _empty; }
    QWidget* profilePane() const { return _profilePane; }
    QPushButton* printButton() const { return _printList; }
    QPushButton* printHealthButton() const { return _printHealth; }
    QPushButton* importButton() const { return _import; }
    QPushButton* newGuestButton() const { return _newGuest; }
    QPushButton* deleteGuestsButton() const { return _deleteGuests; }
    QPushButton* healthMultiButton() const { return _healthMulti; }
    QPushButton* newDogButton() const { return _newDog; }
    QLabel* noAccessText() const { return _noAccess; }

    // Milliseconds of the last rebuild (filtering, counts and the row model).
    double lastRebuildMs() const { return _lastRebuildMs; }
    int rebuilds() const { return _rebuilds; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int _headerHeight() const;
    void _fitHeader();
    bool manager() const;
    void buildUi();
    void retext();
    void updateMenu();
    void updateProfile();
    void printList();
    void printHealth();
    health::Ampel levelOf(const std::string& dogId) const;
    std::optional<health::Ampel> _levelFor(const std::string& dogId) const;
    void _update(const Changes& what);

    QPointer<DogRepository> _repo;
    std::optional<Membership> _membership;

    QString _query;
    std::string _statusChoice = "cur";
    bool _leadersOnly = false;
    std::optional<std::string> _selected;
    bool _wide = false;
    std::optional<std::string> _profileFor;  // dog shown in the profile pane
    bool _profileBuilt = false;
    double _lastRebuildMs = 0;
    int _rebuilds = 0;
    int _guestCount = 0;

    QLabel* _noAccess = nullptr;
    QWidget* _listPane = nullptr;
    QScrollArea* _headerScroll = nullptr;
    QLineEdit* _search = nullptr;
    QPushButton* _healthMulti = nullptr;
    QWidget* _banner = nullptr;
    QLabel* _bannerIcon = nullptr;
    QLabel* _bannerText = nullptr;
    QToolButton* _menu = nullptr;
    QLabel* _count = nullptr;
    QPushButton* _printList = nullptr;
    QPushButton* _printHealth = nullptr;
    QPushButton* _newGuest = nullptr;
    QPushButton* _import = nullptr;
    QPushButton* _deleteGuests = nullptr;
    QStackedWidget* _listStack = nullptr;
    QListView* _list = nullptr;
    DogRowsModel* _model = nullptr;
    QLabel* _empty = nullptr;
    QWidget* _divider = nullptr;
    QWidget* _profilePane = nullptr;
    QVBoxLayout* _profileLayout = nullptr;
    QWidget* _profile = nullptr;
    QPushButton* _newDog = nullptr;
    QMetaObject::Connection _filterConn;
};

// Registers "DogsScreen" with the shell's screen registry.
void registerDogsScreens();

}  // namespace zelvori::screens
