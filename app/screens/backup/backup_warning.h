#pragma once
// The dashboard row that starts the daily automatic backup and shows when no
// backup file was exported for more than 14 days. Tapping it runs the
// dashboard's callback, which opens the page with the backup block.

#include "screens/backup/backup_block.h"

#include <QFrame>
#include <QMetaObject>
#include <QPointer>
#include <functional>

class QMouseEvent;

namespace zelvori::screens {

class BackupWarning : public QFrame {
    Q_OBJECT
public:
    BackupWarning(Session& session, std::function<void()> onTap, QWidget* parent = nullptr);
    BackupWarning(RepoSource repo, std::function<void()> onTap, QWidget* parent = nullptr);

    bool overdue() const { return _overdue; }
    bool autoAttempted() const { return _autoAttempted; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _build();
    void _hook();
    void _check();

    RepoSource _repo;
    std::function<void()> _onTap;
    QPointer<DogRepository> _hooked;
    QMetaObject::Connection _connection;
    bool _overdue = false;
    bool _autoAttempted = false;
};

}  // namespace zelvori::screens
