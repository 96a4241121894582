#pragma once
// The main view of a signed-in member: the top bar and either the tabs with
// their pages (rail from 800 px, bottom bar below) or the field-staff work mode.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFont;
class QToolButton;

namespace zelvori {

// The rail's buttons: their width, the side padding of their label and the
// label's largest and smallest size (px).
inline constexpr int kRailWidth = 88;
inline constexpr int kRailPadding = 4;
inline constexpr int kRailLabelPx = 12;
inline constexpr int kRailLabelMinPx = 9;

struct RailLabel {
    QString text;  // with a line break where it takes two lines
    int px = kRailLabelPx;
};
// The label as it fits `width` in bold (the chosen tab): on one line, else on
// two lines split at a blank, each at the largest size that fits, down to the
// smallest size.
RailLabel fitRailLabel(const QString& label, const QFont& font, int width);

class DogRepository;
class PageStack;
class Session;
class TopBar;

class HomeShell : public QWidget {
    Q_OBJECT
public:
    explicit HomeShell(Session& session, QWidget* parent = nullptr);
    ~HomeShell() override;

    // --- state as the last build left it
    const std::string& tab() const { return _tab; }
    int index() const { return _index; }
    std::optional<bool> workChoice() const { return _work; }
    bool inWorkMode() const { return _inWork; }
    const std::vector<std::string>& tabKeys() const { return _keys; }
    bool wide() const { return _wide; }
    TopBar* topBar() const { return _topBar; }
    PageStack* pages() const { return _pages; }
    QWidget* tabPage() const { return _page; }
    QToolButton* tabButton(const std::string& key) const;

    // Chooses a destination of the rail or bar.
    void selectTab(const std::string& key);
    // Builds everything below the pages anew (settings, state, session changes).
    void rebuild();
    // Replaces the chime (tests count it); the default plays the notification sound.
    void setChime(std::function<void()> chime) { _chime = std::move(chime); }

    static constexpr int kWideWidth = 800;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _build();
    void _scheduleRebuild();
    void _onSettings();
    // The session replaced or dropped its repository: let go of the old one at once.
    void _followSession();
    // The member's name and contact, as the body shows them.
    std::string _memberShown() const;
    void _watch(DogRepository* repo);
    void _onRepo();
    void _refreshLeaveBadges();
    void _listenLinks();
    void _onLink(const std::string& link);
    QWidget* _tabBody(const std::string& key);
    QWidget* _buildTabs();
    QWidget* _buildWork();
    QToolButton* _navButton(const std::string& key, const std::string& icon, const QString& label, bool rail);
    QIcon _tabIcon(const std::string& key, const std::string& icon, bool selected) const;

    Session& _session;
    QPointer<DogRepository> _repo;  // the one watched for messages and leave
    PageStack* _pages = nullptr;
    TopBar* _topBar = nullptr;
    QWidget* _page = nullptr;
    std::string _tab = "home";
    int _index = 0;
    std::optional<bool> _work;
    bool _inWork = false;
    bool _wide = true;
    bool _rebuildPending = false;
    std::vector<std::string> _keys;
    std::vector<std::pair<std::string, std::string>> _tabIcons;  // key -> icon name of the last build
    std::vector<std::pair<std::string, QPointer<QToolButton>>> _buttons;
    std::optional<std::set<std::string>> _seenMessages;
    std::function<void()> _chime;
    bool _keepPage = false;
    std::string _pageKey;         // the tab (or "work:") whose page `_page` is
    QPointer<QWidget> _kept;      // the page a settings rebuild reuses
    bool _linksListening = false;
    std::string _builtMember;  // _memberShown() when the body was built
};

}  // namespace zelvori
