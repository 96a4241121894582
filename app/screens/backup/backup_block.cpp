/*
 * Shows the backups stored on this device and lets a manager create, export, remove and restore
 * them. A click starts a coroutine that checks the role, works on the store or repository and ends
 * in _reload, which reads the store again and redraws the cards. Both ways to restore, from a card
 * and from a file, meet in _askRestore, which validates, asks, saves a safety copy and only then
 * writes. The block may be destroyed while a dialog is open, so after such a wait the code checks
 * a QPointer to itself before it touches a member.
 */
#include "screens/backup/backup_block.h"

#include "backup/backup.h"
#include "core/json_input.h"
#include "core/platform.h"
#include "core/roles.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "data/kennel_id.h"
#include "data/session.h"
#include "core/lang_forms.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace zelvori::screens {

using backup::BackupMeta;

namespace {

// A missing key, a value that is no number or counts that are no object all give 0, so a backup
// with an incomplete header can still be described.
long long countOf(const Doc& counts, const char* key) {
    if (!counts.is_object()) return 0;
    auto it = counts.find(key);
    return it != counts.end() && it->is_number() ? it->get<long long>() : 0;
}

// Prints the clock time as the value carries it, without a change of zone; _askRestore converts to
// local time before it calls this.
QString stamp(const QDateTime& time) { return showDay(time.date()) + time.toString(QStringLiteral(" HH:mm")); }

QLabel* heading(const QString& text) {
    auto* l = new QLabel(text);
    QFont f = l->font();
    // Scaled from the label's own font so that headings follow the zoom: a body size of 10.5 pt
    // gives 12 pt.
    f.setPointSizeF(f.pointSizeF() * 16.0 / 14.0);
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

QLabel* small(const QString& text, const QColor& color) {
    auto* l = new QLabel(text);
    // Hint size: 12 where body text is 14.
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * 12.0 / 14.0);
    l->setFont(f);
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return l;
}

// The whole file as a backup; none when it is not UTF-8 or not JSON.
std::optional<backup::Backup> decodeBackup(const QByteArray& bytes) {
    // Stateless makes a character cut off at the end of the data an error; otherwise the decoder
    // would wait for more bytes and a truncated file could pass.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this assignment to a QString, so hasError() says something only
    // after it.
    const QString text = utf8.decode(bytes);
    if (utf8.hasError()) return std::nullopt;
    return backup::readBackup(text.toStdString());
}

// A dialog with a text and Abbrechen / a main button; true when confirmed.
QCoro::Task<bool> ask(QWidget* context, QString name, QString title, QString text, QString confirm, bool enabled) {
    // The dialog deletes itself on close, hence the QPointer; after the wait only the result is
    // used. The texts are taken by value because a coroutine keeps its own copies, while
    // references could end before it resumes.
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(name);
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(title);
    auto* body = new QLabel(text);
    body->setObjectName(QStringLiteral("dialogText"));
    body->setWordWrap(true);
    d->setContent(body);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* ok = styledButton(confirm, kFilled);
    ok->setObjectName(QStringLiteral("confirmButton"));
    ok->setEnabled(enabled);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    QObject::connect(ok, &QPushButton::clicked, d, &QDialog::accept);
    d->addAction(cancel);
    d->addAction(ok);
    const int result = co_await ZelvDialog::openAndWait(d);
    // Only the main button accepts. Cancelling or closing the dialog counts as no.
    co_return result == QDialog::Accepted;
}

}  // namespace

QString backupCountsLine(const Doc& counts) {
    const auto dogs = countOf(counts, "dogs"), runs = countOf(counts, "trainings"), tasks = countOf(counts, "tasks");
    // Each arg() fills the lowest marker still open, so the calls must keep the order of number
    // and word. With 12 dogs, 340 trainings, 57 care entries and no tasks key, the fallback texts
    // give "12 Hunde · 340 Trainings · 57 Gesundheit · 0 Aufgaben".
    return QStringLiteral("%1 %2 · %3 %4 · %5 %6 · %7 %8")
        .arg(dogs)
        .arg(zelvori::trCount("bk.count_dogs", dogs, "Hunde"))
        .arg(runs)
        .arg(zelvori::trCount("bk.count_runs", runs, "Trainings"))
        .arg(countOf(counts, "care"))
        .arg(zelvori::tr("bk.count_care", "Gesundheit"))
        .arg(tasks)
        .arg(zelvori::trCount("bk.count_tasks", tasks, "Aufgaben"));
}

// Rounds up to whole KB: 1 byte and 1024 bytes give 1, 1025 bytes give 2, and 0 stays 0.
QString backupSizeText(qint64 bytes) { return zelvori::tr("bk.size_kb", "{n} KB", Doc{{"n", (bytes + 1023) / 1024}}); }

BackupBlock::BackupBlock(Session& session, QWidget* parent)
    : BackupBlock(RepoSource([s = QPointer<Session>(&session)]() -> DogRepository* { return s ? s->repo() : nullptr; }), parent) {}

BackupBlock::BackupBlock(RepoSource repo, QWidget* parent) : QWidget(parent), _repo(std::move(repo)) {
    setObjectName(QStringLiteral("backupBlock"));
    // The widgets must exist first, because _reload ends in _rebuild, which fills them.
    _build();
    _reload();
}

QString BackupBlock::status() const { return _status->text(); }

// Null when there is no source, no repository or no manager role. It is asked anew for each action
// instead of being stored, since the login or the role can change while the block is open.
DogRepository* BackupBlock::_managerRepo() const {
    DogRepository* repo = _repo ? _repo() : nullptr;
    return repo && isManager(repo->membership().role) ? repo : nullptr;
}

void BackupBlock::_build() {
    const ZelvColors& c = ZelvColors::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    _lock = new QLabel(QStringLiteral("🔒 ") +
                       zelvori::tr("bk.admin_only", "Nur Admin und Kennel Manager dürfen Backups erstellen und wiederherstellen."));
    _lock->setObjectName(QStringLiteral("lockLine"));
    _lock->setWordWrap(true);
    outer->addWidget(_lock);

    // Holds all but the lock line, so that _rebuild can switch between the two with a single
    // visibility flag each.
    _main = new QWidget;
    outer->addWidget(_main);
    auto* col = new QVBoxLayout(_main);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    col->addWidget(heading(zelvori::tr("section.backup_title", "Datensicherung")));

    auto* lastRow = new QHBoxLayout;
    lastRow->addWidget(new QLabel(zelvori::tr("bk.last_file", "Letzte Backup-Datei") + QStringLiteral(": ")));
    _lastValue = new QLabel;
    _lastValue->setObjectName(QStringLiteral("lastFileValue"));
    lastRow->addWidget(_lastValue);
    lastRow->addStretch(1);
    col->addLayout(lastRow);

    _label = new QLineEdit;
    _label->setObjectName(QStringLiteral("labelField"));
    _label->setPlaceholderText(zelvori::tr("bk.label", "Name (optional)"));
    _label->setToolTip(_label->placeholderText());
    col->addWidget(_label);

    auto* buttons = new QHBoxLayout;
    _createButton = styledButton(QStringLiteral("💾 ") + zelvori::tr("bk.create", "Backup jetzt erstellen"), kFilled);
    _createButton->setObjectName(QStringLiteral("createButton"));
    auto* download = styledButton(QStringLiteral("⬇ ") + zelvori::tr("bk.download", "Backup-Datei speichern"), kOutlined);
    download->setObjectName(QStringLiteral("downloadButton"));
    auto* fromFile = styledButton(QStringLiteral("↺ ") + zelvori::tr("bk.restore_file", "Aus Datei wiederherstellen"), kOutlined);
    fromFile->setObjectName(QStringLiteral("restoreFileButton"));
    buttons->addWidget(_createButton);
    buttons->addWidget(download);
    buttons->addWidget(fromFile);
    buttons->addStretch(1);
    col->addLayout(buttons);
    // The returned tasks are dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited.
    connect(_createButton, &QPushButton::clicked, this, [this] { _create(); });
    connect(download, &QPushButton::clicked, this, [this] { _download(); });
    connect(fromFile, &QPushButton::clicked, this, [this] { _fromFile(); });

    _status = new QLabel;
    _status->setObjectName(QStringLiteral("statusLabel"));
    _status->setWordWrap(true);
    _status->hide();
    col->addWidget(_status);

    col->addWidget(small(zelvori::tr("bk.hint", "Ein Backup auf diesem Gerät schützt vor Fehlern, nicht vor Geräteverlust. "
                                                "Zusätzlich regelmäßig die Datei sichern (z. B. per E-Mail oder Cloud)."),
                         c.muted));

    col->addWidget(heading(zelvori::tr("bk.list_title", "Gespeicherte Backups auf diesem Gerät")));
    _none = new QLabel(zelvori::tr("bk.none", "Noch keine Backups."));
    _none->setObjectName(QStringLiteral("noneLabel"));
    _none->setStyleSheet(QStringLiteral("color: %1;").arg(c.muted.name()));
    col->addWidget(_none);
    // The cards get a container and layout of their own, so that _rebuild can empty it without
    // touching the controls above.
    _cards = new QWidget;
    _cardsLayout = new QVBoxLayout(_cards);
    _cardsLayout->setContentsMargins(0, 0, 0, 0);
    _cardsLayout->setSpacing(8);
    col->addWidget(_cards);
}

// Opens the store on the first call and keeps it. When listing fails the list stays empty, and the
// block shows the same text as for a device without backups.
void BackupBlock::_reload() {
    if (!_store) _store = backup::openBackupStore();
    std::vector<BackupMeta> list;
    std::optional<QDateTime> last;
    try {
        list = _store->list();
    } catch (const std::exception&) {
    }
    last = _store->lastFile();
    _list = std::move(list);
    _lastFile = last;
    _rebuild();
}

// An empty text hides the line, so it takes no space in the layout.
void BackupBlock::_setStatus(const QString& text) {
    _status->setText(text);
    _status->setVisible(!text.isEmpty());
}

void BackupBlock::_rebuild() {
    const bool allowed = _managerRepo() != nullptr;
    _lock->setVisible(!allowed);
    _main->setVisible(allowed);
    // Cards from an earlier manager login are left as they are inside the hidden part; they are
    // replaced the next time a manager is signed in and the block redraws.
    if (!allowed) return;

    const ZelvColors& c = ZelvColors::of(this);
    QString value;
    // Stays true when no file was ever saved, so "noch nie" appears in the warning colour.
    bool warn = true;
    if (!_lastFile) {
        value = zelvori::tr("bk.never", "noch nie");
    } else {
        // Counts full spans of 24 hours: 60 hours are 216000 s, divided by 86400 gives 2 days.
        // Less than one span reads "heute", and so does a time ahead of the clock.
        const qint64 days = _lastFile->secsTo(now()) / 86400;
        value = days < 1 ? zelvori::tr("bk.today", "heute") : QStringLiteral("%1 %2").arg(days).arg(zelvori::tr("bk.days", "Tage her"));
        // The limit itself is still in time; the warning colour starts one full day after it.
        warn = days > backup::kOverdueDays;
    }
    _lastValue->setText(value);
    _lastValue->setStyleSheet(QStringLiteral("font-weight: bold; color: %1;").arg((warn ? c.warn : c.accent).name()));
    _createButton->setEnabled(!_busy);

    while (QLayoutItem* item = _cardsLayout->takeAt(0)) {
        // Later: the click that led here may still be running in one of them.
        if (QWidget* w = item->widget()) {
            w->hide();
            // Taken out of the tree at once, so a search for cards by object name finds only the
            // new ones although the old ones still exist.
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt hands over the layout item, which does not own the widget, so the two are deleted
        // separately.
        delete item;
    }
    _none->setVisible(_list.empty());
    for (const auto& meta : _list) _cardsLayout->addWidget(_card(meta));
}

QWidget* BackupBlock::_card(const BackupMeta& meta) {
    const ZelvColors& c = ZelvColors::of(this);
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("backupCard"));
    // The cards share one object name; this id tells them apart.
    card->setProperty("backupId", QString::fromStdString(meta.id));
    card->setFrameShape(QFrame::StyledPanel);
    // The selector names the card because QLabel is a QFrame too: a plain QFrame rule would draw
    // the border around each text in it.
    card->setStyleSheet(QStringLiteral("QFrame#backupCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                            .arg(c.surface.name(), c.border.name()));
    auto* col = new QVBoxLayout(card);

    // A kind other than "auto" or "safety" is shown as manual.
    const QString mark = meta.kind == "auto" ? QStringLiteral("🕓") : meta.kind == "safety" ? QStringLiteral("🛟") : QStringLiteral("💾");
    const QString kind = meta.kind == "auto"     ? zelvori::tr("bk.kind_auto", "automatisch")
                         : meta.kind == "safety" ? zelvori::tr("bk.kind_safety", "Sicherheitskopie")
                                                 : zelvori::tr("bk.kind_manual", "manuell");
    // One arg() call with all texts replaces the markers in a single pass, so a percent sign
    // inside one of the texts is not taken for a marker.
    auto* title = new QLabel(QStringLiteral("%1 %2  ·  %3 · %4").arg(mark, stamp(meta.createdAt), kind, backupSizeText(meta.size)));
    title->setObjectName(QStringLiteral("cardTitle"));
    QFont tf = title->font();
    tf.setWeight(QFont::DemiBold);
    title->setFont(tf);
    col->addWidget(title);
    if (!meta.label.empty()) {
        auto* label = new QLabel(QString::fromStdString(meta.label));
        label->setObjectName(QStringLiteral("cardLabel"));
        label->setWordWrap(true);
        col->addWidget(label);
    }
    auto* counts = small(backupCountsLine(meta.counts), c.muted);
    counts->setObjectName(QStringLiteral("cardCounts"));
    col->addWidget(counts);

    auto* actions = new QHBoxLayout;
    auto* restore = styledButton(QStringLiteral("↺ ") + zelvori::tr("bk.restore", "Wiederherstellen"), kTextButton);
    restore->setObjectName(QStringLiteral("restoreButton"));
    auto* file = styledButton(QStringLiteral("⬇ ") + zelvori::tr("bk.file", "Datei"), kTextButton);
    file->setObjectName(QStringLiteral("fileButton"));
    auto* remove = styledButton(zelvori::tr("btn.remove", "Entfernen"), kTextButton);
    remove->setObjectName(QStringLiteral("removeButton"));
    actions->addWidget(restore);
    actions->addWidget(file);
    actions->addWidget(remove);
    actions->addStretch(1);
    col->addLayout(actions);
    // The handlers capture copies, since meta refers to an entry of _list, which the next _reload
    // replaces while this card may still exist.
    connect(restore, &QPushButton::clicked, this, [this, id = meta.id] { _restoreStored(id); });
    connect(file, &QPushButton::clicked, this, [this, meta] { _saveStored(meta); });
    connect(remove, &QPushButton::clicked, this, [this, id = meta.id] { _removeStored(id); });
    return card;
}

QCoro::Task<> BackupBlock::_create() {
    DogRepository* repo = _managerRepo();
    if (!repo || _busy) co_return;
    _busy = true;
    _createButton->setEnabled(false);
    try {
        _store->save(backup::backupFile(*repo, "manual", _label->text().trimmed().toStdString(), now()));
        // The name is cleared only after a successful save, so after a failure the user can try
        // again without typing it anew.
        _label->clear();
        _setStatus(zelvori::tr("bk.saved", "Backup gespeichert."));
    } catch (const std::exception&) {
        _setStatus(zelvori::tr("bk.no_storage", "Speichern auf diesem Gerät nicht möglich."));
    }
    // Must come before _reload, because _rebuild enables the create button from this flag.
    _busy = false;
    _reload();
}

QCoro::Task<> BackupBlock::_download() {
    DogRepository* repo = _managerRepo();
    if (!repo) co_return;
    QPointer<BackupBlock> self(this);
    const QDateTime moment = now();
    // The text is made before the wait, so the file holds the data as it was at the click, and the
    // same moment goes into the backup and to saveBackupFile.
    std::string text = backup::backupFile(*repo, "manual", _label->text().trimmed().toStdString(), moment).text;
    const bool saved = co_await backup::saveBackupFile(std::move(text), moment);
    if (!self) co_return;
    if (saved) {
        try {
            // A failure to note the time is ignored: the file itself is written, and the message
            // below says only that.
            _store->markFileSaved(now());
        } catch (const std::exception&) {
        }
        _setStatus(zelvori::tr("bk.file_saved", "Backup-Datei gespeichert."));
    }
    _reload();
}

// Takes meta by value, because the card and the list entry it came from can be gone by the time
// the wait ends.
QCoro::Task<> BackupBlock::_saveStored(BackupMeta meta) {
    if (!_managerRepo()) co_return;
    QPointer<BackupBlock> self(this);
    std::string text;
    try {
        text = _store->read(meta.id);
    } catch (const std::exception&) {
        // An entry that can't be read may no longer be there, so the list is read again instead of
        // leaving an outdated card.
        _reload();
        co_return;
    }
    const bool saved = co_await backup::saveBackupFile(std::move(text), meta.createdAt);
    if (!self) co_return;
    if (saved) {
        try {
            // Notes the time of this export, not the age of the backup: an old backup exported now
            // makes the last file read "heute".
            _store->markFileSaved(now());
        } catch (const std::exception&) {
        }
    }
    _reload();
}

QCoro::Task<> BackupBlock::_removeStored(std::string id) {
    if (!_managerRepo()) co_return;
    QPointer<BackupBlock> self(this);
    const bool sure = co_await confirmDelete(this);
    if (!self || !sure) co_return;
    try {
        // No message on failure; the reload below shows whether the entry is still there.
        _store->remove(id);
    } catch (const std::exception&) {
    }
    _reload();
}

QCoro::Task<> BackupBlock::_restoreStored(std::string id) {
    if (!_managerRepo()) co_return;
    std::optional<backup::Backup> value;
    try {
        // A read that throws and a text that is no backup both leave value empty and end in the
        // same message.
        value = backup::readBackup(_store->read(id));
    } catch (const std::exception&) {
    }
    if (!value) {
        _setStatus(zelvori::tr("bk.invalid", "Keine gültige Backup-Datei."));
        co_return;
    }
    co_await _askRestore(std::move(*value));
}

QCoro::Task<> BackupBlock::_fromFile() {
    if (!_managerRepo()) co_return;
    QPointer<BackupBlock> self(this);
    engine::Value filters = engine::Value::array();
    filters.push_back("JSON (*.json)");
    engine::Value args = engine::Value::object();
    args["title"] = zelvori::tr("bk.restore_file", "Aus Datei wiederherstellen").toStdString();
    args["filters"] = filters;
    args["directory"] = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
    const PlatformResult picked = co_await callPlatform(engine::kFileSelectorChannel, "openFile", args);
    if (!self) co_return;
    // A platform error or an answer that is not a text ends quietly as well, without a status
    // message.
    if (!picked.ok() || !picked.value.is_string() || picked.value.get<std::string>().empty()) co_return;  // cancelled
    QFile file(QString::fromStdString(picked.value.get<std::string>()));
    backup::Backup value{Doc()};  // no backup: refused as invalid
    if (file.open(QIODevice::ReadOnly))
        if (auto read = decodeBackup(file.readAll())) value = std::move(*read);
    co_await _askRestore(std::move(value));
}

// The backup is taken by value and lives in the coroutine's frame, so the references data and head
// below stay valid across the dialogs.
QCoro::Task<> BackupBlock::_askRestore(backup::Backup value) {
    if (auto problem = backup::validateBackup(value)) {
        _setStatus(*problem);
        co_return;
    }
    DogRepository* repo = _managerRepo();
    if (!repo) co_return;
    QPointer<BackupBlock> self(this);
    const backup::BackupData& data = value.data;
    const Doc& head = value.head;
    // This plan only supplies the numbers for the question; the one that is written is made after
    // the answers.
    const backup::RestorePlan plan = backup::planRestore(data, repo->allData());
    const auto given = head.find("counts");
    // The header's own counts are preferred; without them they are worked out from the documents.
    const Doc counts = given != head.end() && given->is_object() ? *given : backup::backupCounts(data);
    const QDateTime created = backup::parseInstant(str(head, "createdAt"));

    QStringList lines;
    // The line is left out when the header has no readable creation time.
    if (created.isValid()) lines << zelvori::tr("bk.from", "Backup vom") + QLatin1Char(' ') + stamp(created.toLocalTime());
    const QString label = QString::fromStdString(str(head, "label"));
    if (!label.isEmpty()) lines << label;
    lines << backupCountsLine(counts) << QString();
    // For example 3 documents to write, 120 identical and 7 protected log entries, in the order of
    // the three texts.
    lines << QStringLiteral("%1 %2, %3 %4, %5 %6.")
                 .arg(plan.items.size())
                 .arg(zelvori::tr("bk.will_write", "Dokumente werden ergänzt oder zurückgesetzt"))
                 .arg(plan.unchangedCount)
                 .arg(zelvori::tr("bk.same", "sind bereits identisch"))
                 .arg(plan.protectedCount)
                 .arg(zelvori::tr("bk.skip", "Protokolleinträge bleiben unverändert"));
    lines << zelvori::tr("bk.no_delete", "Es wird nichts gelöscht. Vorher wird eine Sicherheitskopie auf diesem Gerät angelegt.");

    const QString restoreText = zelvori::tr("bk.restore", "Wiederherstellen");
    const bool confirmed = co_await ask(this, QStringLiteral("restoreDialog"), restoreText, lines.join(QLatin1Char('\n')), restoreText,
                                        !plan.items.empty());
    if (!self || !confirmed) co_return;

    // A backup of another kennel would mix its documents into this one.
    const std::string owner = str(head, "kennelId");
    // A backup that names no kennel is restored without the second question.
    if (!owner.empty() && owner != kennelId()) {
        Doc params = Doc::object();
        params["kennel"] = owner;
        const bool still = co_await ask(
            this, QStringLiteral("otherKennelDialog"), restoreText,
            zelvori::tr("bk.other_kennel", "Dieses Backup stammt aus einem anderen Kennel ({kennel}). Trotzdem in diesen Kennel wiederherstellen?",
                        params),
            restoreText, true);
        if (!self || !still) co_return;
    }

    // Fetched again because the user may have signed out or lost the role while a dialog was open,
    // and the earlier pointer may no longer be valid.
    repo = _managerRepo();
    if (!repo) co_return;
    try {
        if (!_store) _store = backup::openBackupStore();
        // Saved before the first write, so the state being overwritten can be brought back. If
        // this fails, nothing is restored.
        _store->save(backup::backupFile(*repo, "safety", {}, now()));
    } catch (const std::exception&) {
        _setStatus(zelvori::tr("bk.safety_failed", "Sicherheitskopie nicht möglich, Wiederherstellung abgebrochen."));
        _reload();
        co_return;
    }

    // Planned again: while the question was open the data may have changed,
    // and an entry of a log that has appeared since must stay as it is.
    backup::RestorePlan fresh = backup::planRestore(std::move(value.data), repo->allData());
    std::size_t written = 0;
    // Has to be matched by endRestore on both the failure and the success path, each time followed
    // by _changed so that the views read the data again.
    repo->beginRestore();
    try {
        // One transaction for all: a kennel of years is hundreds of thousands of documents.
        const std::size_t count = fresh.items.size();
        // The number was taken beforehand because the items are moved away here. written is set
        // only once the call returns, so the failure message reports 0.
        repo->restoreDocs(std::move(fresh.items));
        written = count;
    } catch (const std::exception&) {
        repo->endRestore();
        repo->_changed();
        _setStatus(zelvori::trCount("bk.restore_failed", written,
                                    "Wiederherstellung nicht vollständig möglich: {n} Dokumente wiederhergestellt."));
        _reload();
        co_return;
    }
    repo->endRestore();
    repo->_changed();
    _setStatus(QStringLiteral("%1 %2").arg(written).arg(zelvori::tr("bk.restored", "Dokumente wiederhergestellt, werden synchronisiert.")));
    _reload();
}

}  // namespace zelvori::screens
