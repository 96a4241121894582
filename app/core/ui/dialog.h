#pragma once
// The application dialog and the standard interactions built on it: a notice,
// the delete question and the short message bar.

#include <QDialog>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class QKeyEvent;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class QHBoxLayout;

namespace zelvori {

// Spacing of one dialog: whether it is compact and the insets it uses.
struct ZelvDialogLook {
    bool compact = false;
    bool showTitle = true;
    QMargins content;
    QMargins actions;
    QMargins outer;
    int titlePixelSize = 20;
};

// The window a dialog opened over `w` measures itself against: the page's
// window, also when the dialog opens over another dialog.
const QWidget* zelvHostWindow(const QWidget* w);

// Compact while an on-screen keyboard leaves less than 300 px of the window.
bool zelvDialogCompact(int windowHeight, int keyboardInset);
// Windows lower than this get the tight dialog look.
inline constexpr int kLowWindowHeight = 480;
// The look for a window of `windowHeight` with `keyboardInset` covered; the
// optional insets are the caller's.
ZelvDialogLook zelvDialogLook(int windowHeight, int keyboardInset, std::optional<QMargins> content = {},
                              std::optional<QMargins> actions = {}, std::optional<QMargins> outer = {});

// The height the on-screen keyboard covers (0 on a desktop without one). The
// engine or a test sets it; open dialogs re-check their form.
void setKeyboardInset(int height);
int keyboardInset();

class ZelvDialogWatch;

class ZelvDialog : public QDialog {
    Q_OBJECT
    friend class ZelvDialogWatch;

public:
    explicit ZelvDialog(QWidget* parent = nullptr);

    void setTitle(const QString& title);
    void setContent(QWidget* content);
    // Buttons are laid out at the end, in the order added.
    void addAction(QPushButton* button);
    void setContentInsets(const QMargins& m) { _contentInsets = m; relayout(); }
    void setActionsInsets(const QMargins& m) { _actionsInsets = m; relayout(); }
    void setOuterInsets(const QMargins& m) { _outerInsets = m; relayout(); }
    void setScrollable(bool on);
    // Scrolls a scrollable content so that `child` is in view once the layout
    // has placed it (a message shown below a long form, say).
    void scrollIntoView(QWidget* child);

    // Applies the compact rule for the current window and keyboard.
    virtual void relayout();
    const ZelvDialogLook& look() const { return _look; }
    QLabel* titleLabel() const { return _title; }
    QWidget* content() const { return _content; }

    // Opens the dialog window-modal and completes with its result code when
    // it closes (Rejected when it is destroyed first). No nested event loop.
    static QCoro::Task<int> openAndWait(QDialog* dialog);

    // What Enter presses: the caller's default button, else the last filled
    // button of the actions; none when neither is shown.
    QPushButton* primaryAction() const;

protected:
    void showEvent(QShowEvent* event) override;
    // Enter on a focused button presses that button; in a one-line field (or
    // on a state button, which it never toggles) it presses the primary action.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int _windowHeight() const;
    void _fitScrollWidth();
    int _contentNeed() const;
    void _contentChanged();
    void _followContent();
    QLabel* _title = nullptr;
    QWidget* _content = nullptr;
    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _body = nullptr;
    QWidget* _contentBox = nullptr;
    QWidget* _actionsBox = nullptr;
    QHBoxLayout* _actionsLayout = nullptr;
    bool _scrollable = false;
    bool _followQueued = false;
    // The content's height when last measured while shown; -1 before.
    int _contentHeight = -1;
    int _openHeight = 0;
    std::optional<QMargins> _contentInsets, _actionsInsets, _outerInsets;
    ZelvDialogLook _look;
};

// Rejects every dialog open over `window` (dialogs over its dialogs too): what
// they were opened for is gone.
void closeDialogsOver(const QWidget* window);

// A plain notice with one "Schließen" button.
QCoro::Task<> noticeOver(QWidget* context, QString text);
// "Wirklich löschen?" with Abbrechen/Löschen; true only for "Löschen".
QCoro::Task<bool> confirmDelete(QWidget* context, std::optional<QString> text = std::nullopt);
// The same question under its own title ("Notiz löschen?"); `objectName` names the dialog for tests.
// `confirmLabel` and `confirmName` replace "Löschen" and "deleteButton" when given.
QCoro::Task<bool> confirmDeleteAs(QWidget* context, QString title, std::optional<QString> text = std::nullopt,
                                  QString objectName = {}, QString confirmLabel = {}, QString confirmName = {});

// A short message bar at the bottom of `host`'s window; the one shown before
// disappears at once. Nothing happens without a host.
inline constexpr int kToastMs = 2000;
inline constexpr int kDefaultBarMs = 4000;
void showToast(QWidget* host, const QString& text, int durationMs = kToastMs);
// The message bar on screen, if any.
QLabel* currentToast();

}  // namespace zelvori
