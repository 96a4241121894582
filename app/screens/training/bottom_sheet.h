#pragma once
// A modal panel at the bottom of the window over a dimmed view: the choices
// of the line-up editors. Esc or a click beside the panel closes it without
// a result.

#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QVBoxLayout;

namespace zelvori::screens {

// Something a coroutine waits for (a sheet, a page): it signals once, also
// when the watched widget is destroyed, and lives in the coroutine's frame.
class Waiter : public QObject {
    Q_OBJECT
public:
    // Ends the wait when `w` is destroyed.
    void watch(QObject* w);
    void end(std::optional<std::string> value = std::nullopt);
    std::optional<std::string> result;
    bool ended = false;

signals:
    void done();
};

class BottomSheet : public QWidget {
    Q_OBJECT
public:
    // Covers the window of `context`. With a fraction the panel takes that
    // share of the window's height, else the height its content asks for.
    explicit BottomSheet(QWidget* context, std::optional<double> heightFraction = std::nullopt);
    ~BottomSheet() override;

    QWidget* panel() const { return _panel; }
    QVBoxLayout* body() const { return _body; }

    // Ends the sheet with a result (none: dismissed); the sheet goes away.
    void finish(std::optional<std::string> result);

    // Shows the sheet and completes with its result; none when it was
    // dismissed or destroyed first.
    static QCoro::Task<std::optional<std::string>> open(BottomSheet* sheet);

    // The sheet open over `window` (tests), or null.
    static BottomSheet* openOver(QWidget* window);

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _place();
    std::optional<double> _fraction;
    QWidget* _panel = nullptr;
    QVBoxLayout* _body = nullptr;
    std::optional<std::string> _result;
    bool _done = false;
};

}  // namespace zelvori::screens
