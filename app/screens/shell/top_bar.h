#pragma once
// The bar above the shell and its work mode: logo, wordmark, kennel name on
// the left; sync badge, language menu and theme toggle on the right.

#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QLabel;

namespace zelvori {

class DogRepository;

// The product name in two colours with the tagline below on wide windows.
class BrandMark : public QWidget {
    Q_OBJECT
public:
    explicit BrandMark(QWidget* parent = nullptr);
    void setShowSubtitle(bool on);
    bool subtitleShown() const;
    QLabel* subtitle() const { return _subtitle; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {48, QWidget::minimumSizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _fit(int width);
    QLabel* _name = nullptr;
    QLabel* _subtitle = nullptr;
};

// The chip with the synchronisation state; follows the repository.
class SyncBadgeChip : public QToolButton {
    Q_OBJECT
public:
    explicit SyncBadgeChip(DogRepository* repo, QWidget* parent = nullptr);
    void refresh();

private:
    void _tap();
    QPointer<DogRepository> _repo;
};

// "Sync-Hinweise": the error text and the notices, with "Gelesen".
void showSyncNotices(QWidget* context, DogRepository* repo);

// `text` laid out in `width` px with `font`: at most `lines` lines, the last
// one cut with "…" when the text needs more.
QString elidedLines(const QString& text, const QFont& font, int width, int lines);

class TopBar : public QFrame {
    Q_OBJECT
public:
    // `repo` may be null: then neither kennel name nor sync badge show.
    explicit TopBar(DogRepository* repo, QWidget* parent = nullptr);
    ~TopBar() override;
    // The window width decides about the tagline (700) and the kennel name (600).
    void setWindowWidth(int width);

    BrandMark* brand() const { return _brand; }
    QLabel* kennelName() const { return _kennel; }
    SyncBadgeChip* badge() const { return _badge; }
    QToolButton* langButton() const { return _lang; }
    QToolButton* themeButton() const { return _theme; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _refreshKennel();
    void _refreshLang();
    QPointer<DogRepository> _repo;
    BrandMark* _brand = nullptr;
    QLabel* _kennel = nullptr;
    SyncBadgeChip* _badge = nullptr;
    QToolButton* _lang = nullptr;
    QToolButton* _theme = nullptr;
    int _width = 1024;
    int _settingsListener = 0;
};

}  // namespace zelvori
