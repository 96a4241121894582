/*
 * Two dialogs write a dog's health records: one sets or resets the manual operational status, the
 * other reports an observation. The free functions at the end open them and wait until they are
 * closed. The status dialog reads the dog's current result once on opening; its texts, its release
 * question and the stored record all build on that. Saving and resetting are coroutines that may
 * stop at a question, so they check afterwards that the dialog is still there, and both write
 * through _add before closing. The observation dialog writes directly and shows its toast on the
 * parent.
 */
#include "screens/health/status_dialogs.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/layout_util.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "screens/breeding/br_controls.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

QLabel* line(const QString& text, bool bold = false) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    if (bold) l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

// An empty string when the result has no block lines, since front() must not be called on an empty
// list.
QString firstLine(const health::AmpelResult& r) {
    const QStringList lines = r.blockLines();
    return lines.isEmpty() ? QString() : lines.front();
}

}  // namespace

// Falls back to the e-mail address when the membership has no name, so a report still shows who
// made it.
std::string myName(const DogRepository& repo) {
    return repo.membership().name.empty() ? repo.email() : repo.membership().name;
}

ManualStatusDialog::ManualStatusDialog(DogRepository& repo, std::string dogId, QWidget* parent)
    : ZelvDialog(parent), _repo(repo), _dogId(std::move(dogId)) {
    setObjectName(QStringLiteral("manualStatusDialog"));
    setTitle(zelvori::tr("amp.dlg_title", "Einsatzstatus"));
    setScrollable(true);
    // Read once: changes made in the repository while the dialog is open reach neither the
    // displayed warnings nor the level that saveDecision compares with.
    _result = repo.ampelFor(_dogId);
    const auto it = repo.dogs().find(_dogId);
    _name = it == repo.dogs().end() ? std::string() : str(it->second, "name");
    // The choice starts at the status in force, so saving without touching the buttons confirms
    // that level with a new reason.
    _level = health::ampelIndex(_result.level);

    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    // Marks get their leading space only when there are some, so the line does not end in a blank
    // without them.
    const QString marks = _result.marks();
    col->addWidget(line(zelvori::tr("ux.aktueller_einsatzstatus_36", "Aktueller Einsatzstatus: {p1}{p2}",
                                    Doc{{"p1", firstLine(_result).toStdString()},
                                        {"p2", marks.isEmpty() ? std::string() : " " + marks.toStdString()}}),
                        true));
    col->addWidget(line(zelvori::tr("ux.automatischer_gesundheitssta_37", "Automatischer Gesundheitsstatus: {p1}",
                                    Doc{{"p1", health::ampelStatusWord(_result.autoLevel).toStdString()}})));
    col->addWidget(line(zelvori::tr("amp.warn_active", "Aktive Warnungen"), true));
    if (_result.texts.isEmpty())
        col->addWidget(line(zelvori::tr("amp.no_warn", "Keine offenen Warnungen erfasst.")));
    for (const auto& t : _result.texts) col->addWidget(line("• " + t));
    col->addWidget(line(zelvori::tr("amp.choose", "Neuer Einsatzstatus"), true));
    _options = new QButtonGroup(this);
    const QString labels[] = {zelvori::tr("amp.opt_green", "🟢 Einsatzbereit"),
                              zelvori::tr("amp.opt_yellow", "🟡 Eingeschränkt einsetzbar"),
                              zelvori::tr("amp.opt_red", "🔴 Gesperrt")};
    // The button id is the level itself: 0 green, 1 yellow, 2 red. A higher number is stricter,
    // which the comparison in saveDecision relies on. The starting level has to lie in this range,
    // because button() returns null for an unknown id.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QRadioButton(labels[i]);
        b->setObjectName(QStringLiteral("level%1").arg(i));
        _options->addButton(b, i);
        col->addWidget(b);
    }
    _options->button(_level)->setChecked(true);
    // idClicked is sent for clicks by the user, not for setChecked; code that checks a button must
    // therefore set _level too, as setLevel does.
    connect(_options, &QButtonGroup::idClicked, this, [this](int id) { _level = id; });
    col->addWidget(line(zelvori::tr("amp.reason_ph", "Begründung der Entscheidung (Pflicht)")));
    _reason = new QPlainTextEdit;
    _reason->setObjectName(QStringLiteral("reasonField"));
    fitTextLines(_reason, 2);
    col->addWidget(_reason);
    _error = fieldMessage(QStringLiteral("statusError"), parent);
    col->addWidget(_error);
    setContent(body);

    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(cancel);
    // Resetting is offered only while something other than the automatic rating determines the
    // status.
    if (_result.source != "auto") {
        _reset = styledButton(zelvori::tr("amp.reset_auto", "Auf automatisch zurücksetzen"), kTextButton);
        _reset->setObjectName(QStringLiteral("resetButton"));
        // The task is dropped on purpose: the coroutine goes on by itself after the click handler
        // returns and guards its own access to the dialog.
        connect(_reset, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = resetToAuto(); });
        addAction(_reset);
    }
    _saveButton = styledButton(zelvori::tr("amp.save_btn", "Entscheidung speichern"), kFilled);
    _saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(_saveButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = saveDecision(); });
    addAction(_saveButton);
}

void ManualStatusDialog::setLevel(int level) {
    // Values out of range go to the nearest end: -1 becomes 0 and 5 becomes 2, so the button
    // looked up next exists.
    _level = std::clamp(level, 0, 2);
    _options->button(_level)->setChecked(true);
}

// Asks for isHidden and not isVisible, so a message that was set is also returned while the dialog
// itself is not on screen.
QString ManualStatusDialog::errorText() const { return _error->isHidden() ? QString() : _error->text(); }

// Adds a new record for each decision and leaves earlier ones as they are. Without a level the
// field gets an empty Doc, which is how a reset differs from level 0, green. The warnings and the
// automatic level are stored as they stood when the dialog opened, which is what the user saw when
// deciding.
void ManualStatusDialog::_add(std::optional<int> level, const std::string& note) {
    Doc warnings = Doc::array();
    for (const auto& r : _result.reasons) warnings.push_back(Doc{{"key", r.key()}, {"lvl", r.lvl}});
    Doc d = Doc::object();
    d["dogId"] = _dogId;
    d["level"] = level ? Doc(*level) : Doc();
    d["note"] = note;
    d["warnings"] = warnings;
    d["healthLevel"] = health::ampelIndex(_result.autoLevel);
    d["by"] = _repo.uid();
    _repo.add("opStatus", d);
}

QCoro::Task<> ManualStatusDialog::saveDecision() {
    // Becomes null if the dialog is deleted while the question below is open.
    QPointer<ManualStatusDialog> self = this;
    const QString reason = _reason->toPlainText().trimmed();
    // Blanks at the ends do not count: "  ab " is trimmed to two characters and refused. The
    // dialog stays open with the message, and nothing is written.
    if (reason.size() < 3) {
        _error->setText(zelvori::tr("ux.s054", "Bitte eine Begründung eingeben (mindestens 3 Zeichen)."));
        _error->show();
        co_return;
    }
    _error->hide();
    // Level and reason are copied before the question, so what gets stored is what the user was
    // asked about, even if the fields change meanwhile.
    const int level = _level;
    // Asks only when the choice is milder than the automatic rating. With automatic red (2) and
    // yellow (1) chosen, 1 < 2 brings the question; with automatic yellow and red chosen, or with
    // equal levels, it is saved at once.
    if (level < health::ampelIndex(_result.autoLevel)) {
        Doc params = Doc::object();
        params["p1"] = _name;
        const QString question = zelvori::tr(
            "ux.freigabe_trotz_bestehender_w_39",
            "{p1}: Freigabe trotz bestehender Warnung. Dies ist KEINE tierärztliche Freigabe und ändert keine "
            "Gesundheitsdaten. Die Entscheidung wird mit Person, Datum, Uhrzeit und Begründung dauerhaft "
            "protokolliert. Wirklich freigeben?",
            params);
        const QString yesLabel = zelvori::tr("ui.freigeben_54", "Freigeben");
        const bool yes = co_await brConfirm(this, question, yesLabel);
        // The dialog may have been closed or deleted during the question. The null test has to
        // come before isVisible, and a closed dialog must not write any more.
        if (!yes || !self || !self->isVisible()) co_return;
    }
    self->_add(level, reason.toStdString());
    self->accept();
}

// Needs no reason from the user and ignores the reason field; a fixed note goes into the record
// instead. The question is asked whatever the automatic level is.
QCoro::Task<> ManualStatusDialog::resetToAuto() {
    QPointer<ManualStatusDialog> self = this;
    Doc params = Doc::object();
    params["p1"] = _name;
    const QString question = zelvori::tr(
        "ux.wird_wieder_nach_dem_automat_38", "{p1} wird wieder nach dem automatischen Gesundheitsstatus eingestuft. Fortfahren?",
        params);
    const bool yes = co_await brConfirm(this, question, QStringLiteral("OK"));
    // The same check as in saveDecision after its question: without it, an answer given after the
    // dialog was closed would still write the reset.
    if (!yes || !self || !self->isVisible()) co_return;
    self->_add(std::nullopt, "auf automatisch zurückgesetzt");
    self->accept();
}

ObservationDialog::ObservationDialog(DogRepository& repo, std::string dogId, QWidget* parent)
    : ZelvDialog(parent), _repo(repo), _dogId(std::move(dogId)) {
    setObjectName(QStringLiteral("observationDialog"));
    setTitle(zelvori::tr("ui.auffalligkeit_melden_41", "Auffälligkeit melden"));
    setScrollable(true);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->addWidget(new QLabel(zelvori::tr("ui.was_ist_aufgefallen_51", "Was ist aufgefallen?")));
    _text = new QPlainTextEdit;
    _text->setObjectName(QStringLiteral("obsText"));
    fitTextLines(_text, 3);
    col->addWidget(_text);
    auto* seg = new QHBoxLayout;
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    _note = styledButton(zelvori::tr("ui.hinweis_52", "Hinweis"), kChip);
    _note->setObjectName(QStringLiteral("severityNote"));
    _problem = styledButton(zelvori::tr("ui.problem_53", "Problem"), kChip);
    _problem->setObjectName(QStringLiteral("severityProblem"));
    // In the exclusive group one chip replaces the other, and the note chip is checked below from
    // the start. One of the two is therefore selected at any time, and severity() needs to look at
    // the problem chip alone.
    for (auto* b : {_note, _problem}) {
        b->setCheckable(true);
        group->addButton(b);
        seg->addWidget(b);
    }
    _note->setChecked(true);
    seg->addStretch(1);
    col->addLayout(seg);
    setContent(body);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    _send = styledButton(zelvori::tr("eq.send", "Melden"), kFilled);
    _send->setObjectName(QStringLiteral("sendButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_send, &QPushButton::clicked, this, &ObservationDialog::report);
    addAction(cancel);
    addAction(_send);
    _text->setFocus();
}

std::string ObservationDialog::severity() const { return _problem->isChecked() ? "problem" : "note"; }

void ObservationDialog::report() {
    const QString t = _text->toPlainText().trimmed();
    // Text made only of blanks counts as empty: the click does nothing and the dialog stays open.
    if (t.isEmpty()) return;
    // The toast belongs on the parent, as this dialog is closing by then. The guarded pointer
    // covers a dialog without a parent and a parent that goes away during the write or the
    // closing.
    QPointer<QWidget> host = parentWidget();
    Doc d = Doc::object();
    d["dogId"] = _dogId;
    d["text"] = t.toStdString();
    d["severity"] = severity();
    d["reportedBy"] = _repo.uid();
    d["byName"] = myName(_repo);
    // A new report starts as unresolved.
    d["resolved"] = false;
    _repo.add("observations", d);
    accept();
    if (host) showToast(host, zelvori::tr("toast.report_saved", "Meldung gespeichert"));
}

// Without a repository it returns at once and shows nothing. The dialog keeps a reference to the
// repository, which must therefore outlive it.
QCoro::Task<> manualStatusDialog(QWidget* context, DogRepository* repo, std::string dogId) {
    if (!repo) co_return;
    QPointer<ManualStatusDialog> d = new ManualStatusDialog(*repo, dogId, context);
    // The dialog deletes itself after closing, so it is held through a QPointer and not touched
    // after the wait.
    d->setAttribute(Qt::WA_DeleteOnClose);
    co_await ZelvDialog::openAndWait(d);
}

// Works like manualStatusDialog, with the same rule on the repository's lifetime. The task ends
// when the dialog closes, whether a report was sent or not.
QCoro::Task<> observationDialog(QWidget* context, DogRepository* repo, std::string dogId) {
    if (!repo) co_return;
    QPointer<ObservationDialog> d = new ObservationDialog(*repo, dogId, context);
    d->setAttribute(Qt::WA_DeleteOnClose);
    co_await ZelvDialog::openAndWait(d);
}

}  // namespace zelvori::screens
