#pragma once
// The notice on the use of the system: accepted once before the shell opens,
// shown read-only later in a dialog.

#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>
#include <vector>

class QCheckBox;
class QPushButton;

namespace zelvori {

// The section ids in order.
const std::vector<const char*>& noticeSectionIds();
// The intro and the eight sections, as widgets (parent `parent`).
std::vector<QWidget*> noticeSections(QWidget* parent);

// A dialog with the sections and "OK"; records nothing.
QCoro::Task<> showSafetyNotice(QWidget* context);

class SafetyNoticeScreen : public QWidget {
    Q_OBJECT
public:
    using AcceptFn = std::function<QCoro::Task<>()>;
    explicit SafetyNoticeScreen(AcceptFn accept, QWidget* parent = nullptr);

    bool ticked() const { return _ticked; }
    bool busy() const { return _busy; }
    QCoro::Task<> _accept();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _refresh();
    AcceptFn _acceptFn;
    bool _ticked = false;
    bool _busy = false;
    QCheckBox* _check = nullptr;
    QPushButton* _continue = nullptr;
};

// The terms-of-use and privacy pages of the product website.
QString noticeWebsite(const char* path);

}  // namespace zelvori
