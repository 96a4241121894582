/*
 * Warns a kennel manager when the last backup file is too old, and tries one automatic backup per
 * row on the way. Construction builds the row, hides it, subscribes to the repository and runs a
 * first check; each later change signal of the repository runs the check again. The check keeps
 * its result in _overdue, and visibility follows that flag.
 */
#include "screens/backup/backup_warning.h"

#include "backup/backup.h"
#include "backup/backup_store.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace zelvori::screens {

BackupWarning::BackupWarning(Session& session, std::function<void()> onTap, QWidget* parent)
    // The session's repository as the warning is made: a new one comes with a new page (the shell builds it).
    : BackupWarning(RepoSource([r = QPointer<DogRepository>(session.repo())]() -> DogRepository* { return r.data(); }),
                    std::move(onTap), parent) {}

BackupWarning::BackupWarning(RepoSource repo, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), _repo(std::move(repo)), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("backupWarning"));
    _build();
    // For a manager, _check touches visibility when _overdue flips, and that starts as false. A
    // first check that finds nothing overdue would otherwise leave the row on show.
    setVisible(false);
    _hook();
    _check();
}

void BackupWarning::_build() {
    const ZelvColors& c = ZelvColors::of(this);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    auto* icon = new QLabel(QStringLiteral("⚠️"));
    // 18 where body text is 14.
    QFont f = icon->font();
    f.setPointSizeF(f.pointSizeF() * 18.0 / 14.0);
    icon->setFont(f);
    row->addWidget(icon);
    auto* title = new QLabel(zelvori::tr("bk.warn_overdue", "Seit über 14 Tagen keine Backup-Datei gespeichert"));
    title->setObjectName(QStringLiteral("warningTitle"));
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(c.warn.name()));
    row->addWidget(title, 1);
    auto* chevron = new QLabel(QStringLiteral("›"));
    QFont cf = chevron->font();
    cf.setPointSizeF(f.pointSizeF());
    chevron->setFont(cf);
    chevron->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    row->addWidget(chevron);
}

void BackupWarning::_hook() {
    DogRepository* repo = _repo ? _repo() : nullptr;
    // Connecting the same repository twice would run _check twice per change.
    if (repo == _hooked) return;
    disconnect(_connection);
    _hooked = repo;
    if (repo) _connection = connect(repo, &DogRepository::changed, this, [this] { _check(); });
}

void BackupWarning::_check() {
    DogRepository* repo = _repo ? _repo() : nullptr;
    if (!repo || !isManager(repo->membership().role)) {
        // Clearing the flag along with the row lets a later overdue result count as a change and
        // show it again.
        _overdue = false;
        setVisible(false);
        return;
    }
    const bool hasDogs = !repo->dogs().empty();
    if (hasDogs && !_autoAttempted) {
        // Set before the call, so a change signal raised during the backup does not start another
        // one.
        _autoAttempted = true;
        backup::autoBackup(repo, now());
    }
    const QDateTime created = backup::parseInstant(repo->kennelCreated());
    const bool overdue = backup::backupOverdue(backup::openBackupStore().lastFile(), now(), hasDogs,
                                               created.isValid() ? std::optional<QDateTime>(created) : std::nullopt);
    if (overdue != _overdue) {
        _overdue = overdue;
        setVisible(overdue);
    }
}

void BackupWarning::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the row and released outside does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) _onTap();
    QFrame::mouseReleaseEvent(event);
}

}  // namespace zelvori::screens
