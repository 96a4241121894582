#pragma once
// The backup block: makes backups, exports them to files, lists the backups
// kept on this machine and restores from one of them or from a file. Only
// managers can use it; everyone else sees a lock line.

#include "backup/backup.h"
#include "backup/backup_store.h"
#include "core/doc.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
}  // namespace zelvori

namespace zelvori::screens {

// Gives the repository of the moment (null while there is none).
using RepoSource = std::function<DogRepository*()>;

class BackupBlock : public QWidget {
    Q_OBJECT
public:
    explicit BackupBlock(Session& session, QWidget* parent = nullptr);
    explicit BackupBlock(RepoSource repo, QWidget* parent = nullptr);

    QString status() const;
    bool busy() const { return _busy; }
    const std::vector<backup::BackupMeta>& backups() const { return _list; }

private:
    void _build();
    void _reload();
    void _rebuild();
    void _setStatus(const QString& text);
    QWidget* _card(const backup::BackupMeta& meta);
    DogRepository* _managerRepo() const;

    QCoro::Task<> _create();
    QCoro::Task<> _download();
    QCoro::Task<> _fromFile();
    QCoro::Task<> _askRestore(backup::Backup value);
    QCoro::Task<> _saveStored(backup::BackupMeta meta);
    QCoro::Task<> _removeStored(std::string id);
    QCoro::Task<> _restoreStored(std::string id);

    RepoSource _repo;
    std::optional<backup::BackupStore> _store;
    std::vector<backup::BackupMeta> _list;
    std::optional<QDateTime> _lastFile;
    bool _busy = false;

    QLabel* _lock = nullptr;
    QWidget* _main = nullptr;
    QLabel* _lastValue = nullptr;
    QLineEdit* _label = nullptr;
    QPushButton* _createButton = nullptr;
    QLabel* _status = nullptr;
    QLabel* _none = nullptr;
    QWidget* _cards = nullptr;
    QVBoxLayout* _cardsLayout = nullptr;
};

// "<dogs> Hunde · <trainings> Trainings · <care> Gesundheit · <tasks> Aufgaben".
QString backupCountsLine(const Doc& counts);
// The size in whole kilobytes, rounded up.
QString backupSizeText(qint64 bytes);

}  // namespace zelvori::screens
