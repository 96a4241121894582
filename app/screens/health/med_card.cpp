/*
 * Builds the card for one medication entry and runs the take-back dialog behind its correct
 * button. medCard first asks health::medCardModel how the entry stands today, then turns the
 * answer into a flat list of widgets from top to bottom and hands that list to healthCard. The
 * buttons write through the repository and leave the card itself as it is; nothing here redraws
 * it. Their handlers run after medCard has returned, so they hold a guarded pointer to the
 * repository and copies of the ids and days, not references to the arguments.
 */
#include "screens/health/med_card.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "health/care_rules.h"
#include "health/med_gives.h"
#include "health/medcard.h"
#include "screens/health/care_cards.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// Shared by the button for today and the late buttons; late tells giveMed which of the two it was.
// A false result is shown to the user as a give that already exists. ctx is needed for that toast
// alone, so a window that is gone does not stop the write.
void giveOn(QPointer<DogRepository> r, QPointer<QWidget> ctx, bool privileged, std::string careId, std::string day,
            bool late) {
    if (!r) return;
    const bool done = r->giveMed(privileged, careId, day, r->membership().name, r->uid(), late);
    if (!done && ctx) showToast(ctx, zelvori::tr("dash.already_given", "Diese Gabe ist heute schon bestätigt."));
}

}  // namespace

MedCorrectionDialog::MedCorrectionDialog(QWidget* parent) : ZelvDialog(parent) {
    setObjectName(QStringLiteral("medCorrectionDialog"));
    setTitle(zelvori::tr("med.correct_title", "Gabe zurücknehmen"));
    setScrollable(true);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    auto* hint = new QLabel(zelvori::tr("med.correct_hint",
                                        "Der ursprüngliche Eintrag bleibt erhalten. Die Korrektur wird mit Name, Zeit und Grund gespeichert."));
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of(parent).muted.name()));
    col->addWidget(hint);
    col->addWidget(new QLabel(zelvori::tr("med.correct_reason", "Grund (Pflicht, mind. 3 Zeichen)")));
    _reason = new QLineEdit;
    _reason->setObjectName(QStringLiteral("reasonField"));
    // The field cuts typed and pasted text at this length, so the counter cannot pass 300/300.
    _reason->setMaxLength(kMaxReason);
    col->addWidget(_reason);
    _counter = new QLabel;
    _counter->setAlignment(Qt::AlignRight);
    col->addWidget(_counter);
    setContent(body);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    _ok = styledButton(zelvori::tr("med.correct", "Korrigieren"), kFilled);
    _ok->setObjectName(QStringLiteral("correctButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_ok, &QPushButton::clicked, this, &QDialog::accept);
    addAction(cancel);
    addAction(_ok);
    // Connected only now that _ok and _counter exist, since _update uses both without a null
    // check.
    connect(_reason, &QLineEdit::textChanged, this, &MedCorrectionDialog::_update);
    _reason->setFocus();
    // textChanged does not fire for the text a field starts with, so this call sets the button's
    // first state and shows 0/300.
    _update();
}

// The rule for a valid reason sees UTF-8, while the counter shows UTF-16 units: "Müde" counts as
// 4/300 here although it is five bytes long.
void MedCorrectionDialog::_update() {
    _ok->setEnabled(health::validCorrectionReason(_reason->text().toStdString()));
    _counter->setText(QStringLiteral("%1/%2").arg(_reason->text().size()).arg(kMaxReason));
}

QCoro::Task<std::optional<QString>> askMedCorrection(QWidget* context) {
    QPointer<MedCorrectionDialog> d = new MedCorrectionDialog(context);
    d->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog deletes itself on close, so its field may be gone when the wait ends. Each edit
    // is therefore copied into a string that this coroutine and the connection own together. It
    // starts empty, as the field does.
    auto typed = std::make_shared<QString>();
    QObject::connect(d->reasonField(), &QLineEdit::textChanged, d, [typed](const QString& t) { *typed = t; });
    const int result = co_await ZelvDialog::openAndWait(d);
    // Any way of closing other than the confirm button counts as a cancel, even with text already
    // typed.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return *typed;
}

QFrame* medCard(DogRepository& repo, const std::string& careId, const Doc& care, const std::vector<Doc>& log) {
    // One reading of the clock serves both the model and today, so a card built around midnight
    // cannot show one day and record another. The give button keeps that day for as long as the
    // card exists.
    const QDateTime now = zelvori::now();
    const std::string today = isoDay(now);
    const Role role = repo.membership().role;
    const auto m = health::medCardModel(careId, care, log, now, role, repo.pendingGiveKeys());
    const auto& pal = ZelvColors::of();
    QPointer<DogRepository> r = &repo;

    QList<QWidget*> kids;
    auto* title = cardLine(m.title, true);
    title->setObjectName(QStringLiteral("cardTitle"));
    kids << title;
    auto* status = cardLine(m.statusLine, false, pal.muted);
    status->setObjectName(QStringLiteral("cardDetail"));
    kids << status;
    if (!m.note.isEmpty()) kids << cardLine(m.note);
    // A medication saved with a restriction keeps the dog red until it is lifted here.
    const DocList events = repo.forDog("careEvents", textOf(care, "dogId"));
    // Added before the check for dueToday, so a restriction also shows on days without a give.
    for (auto* w : restrictionBlock(repo, careId, care, events)) kids << w;
    const bool restricted = restrictionActive(careId, care, events);

    // A due day shows either the way to confirm the give (a button, or a hint why not) or the give
    // already made, with its sync state and take-back. On other days this whole part is left out,
    // while take-backs and overdue days still follow.
    if (m.dueToday) {
        if (!m.todayGive) {
            if (m.mayGiveNow) {
                auto* b = styledButton(zelvori::tr("btn.given", "✓ Gegeben"), kFilled);
                b->setObjectName(QStringLiteral("giveButton"));
                const bool privileged = m.privileged;
                // The button is also the context of the connection, so the handler goes when the
                // button does. The toast is tied to the window, which does not depend on this card
                // staying in place.
                QObject::connect(b, &QPushButton::clicked, b, [r, b, privileged, careId, today] {
                    giveOn(r, b->window(), privileged, careId, today, false);
                });
                kids << b;
            } else {
                auto* hint = cardLine(m.hint, false, pal.muted);
                hint->setObjectName(QStringLiteral("giveHint"));
                kids << hint;
            }
        } else {
            auto* given = cardLine(m.givenLine, false, kGreen());
            given->setObjectName(QStringLiteral("givenLine"));
            kids << given;
            if (m.notSynced) {
                auto* l = cardLine("⏳ " + zelvori::tr("med.not_synced", "noch nicht synchronisiert"), false, kAmber());
                l->setObjectName(QStringLiteral("syncLine"));
                kids << l;
            } else {
                // The server time stays empty without a store, an id or stored meta data.
                // syncedLater then has only the give itself to judge by, and no line is added when
                // it returns nothing.
                std::optional<std::string> server;
                const std::string giveId = textOf(*m.todayGive, "_id");
                if (repo.store() && !giveId.empty())
                    if (auto meta = repo.store()->meta("medLog", giveId)) server = meta->ut;
                if (const auto at = health::syncedLater(*m.todayGive, server)) {
                    auto* l = cardLine(zelvori::tr("med.synced_at", "synchronisiert um") + " " + health::hm(*at), false, pal.muted);
                    l->setObjectName(QStringLiteral("syncLine"));
                    kids << l;
                }
            }
            const std::string giveId = textOf(*m.todayGive, "_id");
            // The correction addresses the give by its id, so a give without one gets no button.
            if (m.mayCorrect && !giveId.empty()) {
                auto* b = styledButton("↩ " + zelvori::tr("med.correct", "Korrigieren"), kOutlined);
                b->setObjectName(QStringLiteral("correctButton"));
                QObject::connect(b, &QPushButton::clicked, b, [r, b, giveId] {
                    // This coroutine captures nothing and takes all it needs by value. Parameters
                    // are copied into the coroutine's own frame, whereas captures would die with
                    // the closure at the end of the click, while the dialog is still open.
                    auto run = [](QPointer<DogRepository> r, QPointer<QWidget> ctx, std::string giveId) -> QCoro::Task<> {
                        const auto reason = co_await askMedCorrection(ctx);
                        // The repository can disappear while the dialog is open, so it is checked
                        // again after the wait.
                        if (!reason || !r) co_return;
                        r->correctMedGive(r->membership().name, giveId, reason->toStdString(), r->uid());
                    };
                    // The task has already started, and dropping its object does not stop it.
                    [[maybe_unused]] auto t = run(r, b->window(), giveId);
                });
                kids << b;
            }
        }
    }
    for (const auto& line : m.correctionLines) {
        auto* l = cardLine(line, false, pal.muted);
        l->setObjectName(QStringLiteral("voidedLine"));
        kids << l;
    }
    if (!m.overdue.empty()) {
        auto* box = new QFrame;
        box->setObjectName(QStringLiteral("overdueBox"));
        QColor tint = m.critical ? kRed() : kAmber();
        // The property keeps the full colour, so it must be set before the alpha is lowered. The
        // style sheet needs HexArgb to carry the 15 percent, which gives an alpha byte of 26 in
        // hex; the plain name would lose it.
        box->setProperty("tint", tint);
        tint.setAlphaF(0.15);
        box->setStyleSheet(QStringLiteral("#overdueBox { background: %1; border-radius: 8px; }").arg(tint.name(QColor::HexArgb)));
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(8, 6, 8, 6);
        auto* head = cardLine("⚠️ " + QString::number(m.overdue.size()) + " " +
                                  zelvori::trCount("med.overdue_n", static_cast<long long>(m.overdue.size()), "Gabe(n) überfällig"),
                              true);
        head->setObjectName(QStringLiteral("overdueTitle"));
        col->addWidget(head);
        // The title counts all overdue days, but at most five get a row: with 8 overdue it says 8
        // and the model's first five are listed.
        for (std::size_t i = 0; i < m.overdue.size() && i < 5; ++i) {
            const std::string day = m.overdue[i];
            auto* row = new QHBoxLayout;
            auto* l = new QLabel(QString::fromStdString(health::formatDe(day)));
            l->setObjectName(QStringLiteral("overdueDay"));
            row->addWidget(l);
            if (m.privileged) {
                auto* b = styledButton(zelvori::tr("med.given_late", "Nachträglich gegeben"), kTextButton);
                b->setObjectName(QStringLiteral("lateButton"));
                // Passing true is right because this button is built for privileged users only.
                // The day is the overdue one, not today.
                QObject::connect(b, &QPushButton::clicked, b, [r, b, careId, day] {
                    giveOn(r, b->window(), true, careId, day, true);
                });
                row->addWidget(b);
            }
            row->addStretch(1);
            col->addLayout(row);
        }
        kids << box;
    }
    auto* card = healthCard(kids, !m.active, restricted ? std::optional<QColor>(kRed()) : std::nullopt);
    card->setProperty("careId", QString::fromStdString(careId));
    return card;
}

}  // namespace zelvori::screens
