/*
 * Builds the cards for one care entry or one observation from stored documents and writes the
 * follow-up when a button on them is pressed. Each builder gathers labels and buttons in display
 * order, and healthCard puts them in a frame. Closing an injury or lifting a restriction adds a
 * "careEvents" document and leaves the entry as it was saved, so its state is worked out from the
 * entry together with its events. An observation carries its own state and is patched in place.
 * Cards show the state and role at the time they were built, so a change shows only once the card
 * is built again.
 */
#include "screens/health/care_cards.h"

#include "core/ids.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/layout_util.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "data/dog_repository.h"
#include "health/care_rules.h"
#include "health/record.h"
#include "screens/common/patch_guard.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// The Maximum policy stops the layout from stretching the button beyond its size hint. The name
// goes through Latin-1, so it should stay plain ASCII.
QPushButton* cardButton(const QString& label, const char* name) {
    auto* b = styledButton(label, kOutlined);
    b->setObjectName(QString::fromLatin1(name));
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return b;
}

}  // namespace

QColor levelColor(long long level) {
    if (level <= 0) return kGreen();
    if (level == 1) return kAmber();
    return kRed();
}

// The layout takes over the children as the card's own widgets, so callers pass them without a
// parent and must not put them into a second card.
QFrame* healthCard(const QList<QWidget*>& children, bool dim, std::optional<QColor> border, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("healthCard"));
    const auto& pal = ZelvColors::of(parent);
    const QColor line = border.value_or(pal.border);
    // The outline and, further down, the dim state are kept as properties, so they can be read
    // from the card without parsing its style sheet.
    card->setProperty("outline", line);
    // The selector names the object because a bare QFrame rule would also reach the labels, as
    // QLabel derives from QFrame. Renaming the card without changing the selector would lose
    // border and background.
    card->setStyleSheet(QStringLiteral("#healthCard { border: 1px solid %1; border-radius: 12px; background: %2; }")
                            .arg(line.name(), pal.surface.name()));
    auto* col = new QVBoxLayout(card);
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);
    // Text spans the card so wrapped lines get their full height; buttons keep their size.
    for (auto* w : children) {
        if (qobject_cast<QLabel*>(w) || qobject_cast<QFrame*>(w)) col->addWidget(w);
        else col->addWidget(w, 0, Qt::AlignLeft);
    }
    if (dim) {
        // The effect belongs to the card and fades everything in it, but it disables nothing: the
        // reopen button on a resolved observation still takes clicks.
        auto* fx = new QGraphicsOpacityEffect(card);
        fx->setOpacity(0.75);
        card->setGraphicsEffect(fx);
    }
    card->setProperty("dim", dim);
    return card;
}

// The label has no parent until a layout takes it. Without bold or colour it gets no style sheet
// and keeps the look it inherits.
QLabel* cardLine(const QString& text, bool bold, std::optional<QColor> color) {
    auto* l = new QLabel(text);
    l->setWordWrap(true);
    QString css;
    if (bold) css += QStringLiteral("font-weight: bold;");
    if (color) css += QStringLiteral("color: %1;").arg(color->name());
    if (!css.isEmpty()) l->setStyleSheet(css);
    return l;
}

// The cards ask this while they are being built and leave the action buttons out for other roles,
// so a role change needs new cards.
bool actingRole(const DogRepository& repo) {
    const Role r = repo.membership().role;
    return r == Role::admin || r == Role::kennelmanager || r == Role::vet;
}

// Runs at once up to openAndWait and resumes when the dialog has finished. The title is taken by
// value, as a coroutine's reference parameters could dangle after a suspension.
QCoro::Task<std::optional<QString>> askReason(QWidget* context, QString title) {
    // The dialog deletes itself on closing, so it is held through a QPointer, which then turns
    // null instead of dangling.
    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("reasonDialog"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(title);
    d->setScrollable(true);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->addWidget(new QLabel(zelvori::tr("dp.reason", "Begründung (Pflicht)")));
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(QStringLiteral("reasonField"));
    fitTextLines(edit, 2);
    col->addWidget(edit);
    auto* error = fieldMessage(QStringLiteral("reasonError"), context, zelvori::tr("man.359", "Pflichtfeld"));
    col->addWidget(error);
    d->setContent(body);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    save->setObjectName(QStringLiteral("saveButton"));
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    // The reason is mandatory: an empty one keeps the dialog open and says so.
    QObject::connect(save, &QPushButton::clicked, d, [d, edit, error] {
        // Blanks and line breaks alone count as empty: a text of two spaces and a newline trims to
        // nothing, and the dialog stays open.
        if (edit->toPlainText().trimmed().isEmpty()) {
            error->show();
            edit->setFocus();
            d->scrollIntoView(error);
            return;
        }
        d->accept();
    });
    d->addAction(cancel);
    d->addAction(save);
    edit->setFocus();
    // Kept outside the dialog, which may be gone when the wait resumes.
    auto typed = std::make_shared<QString>();
    // Each edit copies the whole text, so on accept the string holds the same text that the save
    // button has just checked. Handler and coroutine share its ownership.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, typed] { *typed = edit->toPlainText(); });
    const int result = co_await ZelvDialog::openAndWait(d);
    // Every result other than Accepted gives no reason, which callers must keep apart from an
    // empty text.
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return typed->trimmed();
}

namespace {

// Takes the first match, which is the newest only because callers pass the events newest first.
// The pointer leads into `events` and is valid only while that list stays unchanged; null means
// the entry was not lifted.
const Doc* newestLift(const std::string& careId, const DocList& events) {
    for (const auto& [id, e] : events)
        if (textOf(e, "careId") == careId && textOf(e, "kind") == "lifted") return &e;
    return nullptr;
}

}  // namespace

// Lifting leaves the stored flag on, so the flag alone is not enough to tell. A single "lifted"
// event for the entry ends the restriction for good.
bool restrictionActive(const std::string& careId, const Doc& care, const DocList& events) {
    return boolean(care, "restriction") && !newestLift(careId, events);
}

// The widgets come back without a parent, and the caller has to place them in a card. The list is
// empty without a restriction, holds one line when it was lifted or the role may not act, and line
// plus button otherwise.
QList<QWidget*> restrictionBlock(DogRepository& repo, const std::string& careId, const Doc& care, const DocList& events) {
    QList<QWidget*> kids;
    if (!boolean(care, "restriction")) return kids;
    const Doc* lifted = newestLift(careId, events);
    if (lifted) {
        QString line = "✓ " + zelvori::tr("restr.lifted", "Einschränkung aufgehoben");
        // Name and reason are each left out when empty. With the name "Vet" and the reason
        // "healed" the line ends in "aufgehoben Vet – healed"; without a name it ends in
        // "aufgehoben – healed".
        if (!textOf(*lifted, "byName").empty()) line += " " + qtextOf(*lifted, "byName");
        if (!textOf(*lifted, "reason").empty()) line += " – " + qtextOf(*lifted, "reason");
        auto* l = cardLine(line, false, kGreen());
        l->setObjectName(QStringLiteral("liftedLine"));
        kids << l;
        return kids;
    }
    auto* l = cardLine("⛔ " + zelvori::tr("amp.restriction", "Tierärztliche Einschränkung"), false, kRed());
    l->setObjectName(QStringLiteral("restrictionLine"));
    kids << l;
    if (!actingRole(repo)) return kids;
    // The click comes long after this call, so the handler gets copies of the ids and a guarded
    // pointer to the repository, not references to the arguments.
    QPointer<DogRepository> r = &repo;
    const std::string dogId = textOf(care, "dogId");
    const std::string myName = repo.membership().name;
    auto* b = cardButton(zelvori::tr("restr.lift", "Einschränkung aufheben"), "liftButton");
    QObject::connect(b, &QPushButton::clicked, b, [r, b, dogId, careId, myName] {
        // The inner lambda captures nothing on purpose. Parameters are copied into the coroutine's
        // frame and live through the wait, while captures would stay in the lambda object, which
        // is gone as soon as the click handler returns.
        auto run = [](QPointer<DogRepository> r, QPointer<QWidget> ctx, std::string dogId, std::string careId,
                      std::string myName) -> QCoro::Task<> {
            const auto reason = co_await askReason(ctx, zelvori::tr("restr.lift_title", "Tierärztliche Einschränkung aufheben"));
            // The repository is tested only after the wait, as it may have gone while the dialog
            // was open.
            if (!reason || reason->isEmpty() || !r) co_return;
            Doc ev = Doc::object();
            ev["dogId"] = dogId;
            ev["careId"] = careId;
            ev["kind"] = "lifted";
            ev["reason"] = reason->toStdString();
            ev["by"] = r->uid();
            ev["byName"] = myName;
            r->add("careEvents", ev);
        };
        // Dropping the task does not stop it; the coroutine runs on to its end. The window serves
        // as the dialog's context because the button may be replaced along with its card during
        // the wait.
        [[maybe_unused]] auto t = run(r, b->window(), dogId, careId, myName);
    });
    kids << b;
    return kids;
}

QFrame* careCard(DogRepository& repo, const std::string& careId, const Doc& care, const DocList& events) {
    const std::string type = textOf(care, "type");
    const std::string today = isoDay(zelvori::now());
    // These point into `events` and keep its order, so front() is the newest event when the list
    // is passed newest first.
    std::vector<const Doc*> resolved, lifted;
    for (const auto& [id, e] : events) {
        if (textOf(e, "careId") != careId) continue;
        if (textOf(e, "kind") == "resolved") resolved.push_back(&e);
        if (textOf(e, "kind") == "lifted") lifted.push_back(&e);
    }
    // Compared with the stored type value, not the translated label. Only injuries get a closed
    // line or a button for closing.
    const bool injury = type == "Verletzung";
    const bool openInjury = injury && resolved.empty();
    // Any entry saved with a restriction turns the light red, so every one of them can be lifted.
    const bool restriction = boolean(care, "restriction");
    const bool activeRestriction = restriction && lifted.empty();
    const bool acting = actingRole(repo);
    const auto& pal = ZelvColors::of();

    QList<QWidget*> kids;
    QString title = health::careTypeSign(type) + " " + health::careCardTypeLabel(type);
    if (const QString med = health::medLabelOf(care); !med.isEmpty()) title += " (" + med + ")";
    auto* titleLabel = cardLine(title, true);
    titleLabel->setObjectName(QStringLiteral("cardTitle"));
    kids << titleLabel;

    // Collecting the parts first avoids stray separators. A date with time 08:00 and the dose "1
    // Tbl." gives "<date> 08:00 · 1 Tbl."; a time without a date is not shown.
    QStringList parts;
    const std::string date = textOf(care, "date");
    if (!date.empty()) {
        QString d = QString::fromStdString(health::formatDe(date));
        if (!textOf(care, "time").empty()) d += " " + qtextOf(care, "time");
        parts << d;
    }
    if (!textOf(care, "dose").empty()) parts << qtextOf(care, "dose");
    if (!textOf(care, "byName").empty()) parts << "👤 " + qtextOf(care, "byName");
    if (const QString u = health::urgencyPart(textOf(care, "urgency")); !u.isEmpty()) parts << u;
    // Only an injury that is still open counts its days, up to the day on which the card is built.
    if (openInjury && !date.empty())
        if (const QString o = health::openDaysPart(date, today); !o.isEmpty()) parts << o;
    if (!parts.isEmpty()) {
        auto* detail = cardLine(parts.join(" · "), false, pal.muted);
        detail->setObjectName(QStringLiteral("cardDetail"));
        kids << detail;
    }
    if (!textOf(care, "note").empty()) kids << cardLine(qtextOf(care, "note"));

    QPointer<DogRepository> r = &repo;
    const std::string dogId = textOf(care, "dogId");
    const std::string myName = repo.membership().name;
    if (injury) {
        if (!resolved.empty()) {
            QString line = "✓ " + zelvori::tr("health.resolved", "abgeschlossen");
            if (!textOf(*resolved.front(), "byName").empty()) line += " " + qtextOf(*resolved.front(), "byName");
            auto* l = cardLine(line, false, kGreen());
            l->setObjectName(QStringLiteral("closedLine"));
            kids << l;
        } else if (acting) {
            auto* b = cardButton("✓ " + zelvori::tr("health.resolve", "Abschließen"), "resolveButton");
            // Closing asks for nothing and finishes within the click, so a plain handler with
            // captures will do here, unlike the one for lifting.
            QObject::connect(b, &QPushButton::clicked, b, [r, dogId, careId, myName] {
                if (!r) return;
                Doc ev = Doc::object();
                ev["dogId"] = dogId;
                ev["careId"] = careId;
                ev["kind"] = "resolved";
                ev["by"] = r->uid();
                ev["byName"] = myName;
                r->add("careEvents", ev);
            });
            kids << b;
        }
    }
    for (auto* w : restrictionBlock(repo, careId, care, events)) kids << w;
    // Closing an injury does not lift its restriction. An injury that is closed but still
    // restricted gets a red outline and is faded at the same time.
    const bool red = openInjury || activeRestriction;
    auto* card = healthCard(kids, !resolved.empty(), red ? std::optional<QColor>(kRed()) : std::nullopt);
    card->setProperty("careId", QString::fromStdString(careId));
    return card;
}

// `ask` comes from the caller and supplies the note for resolving. When it is empty, the resolve
// button does nothing.
QFrame* obsCard(DogRepository& repo, const std::string& obsId, const Doc& obs, AskFn ask) {
    const bool resolved = boolean(obs, "resolved");
    const QDateTime moment = health::localMoment(textOf(obs, "at"));
    // A valid `at` wins over `date` and also supplies the clock time. With only `date`, the card
    // shows the day alone.
    const std::string day = moment.isValid() ? isoDay(moment) : textOf(obs, "date");
    // One of the three signs is enough. The result only picks the outline colour, and only while
    // the observation is open.
    const bool serious =
        textOf(obs, "severity") == "problem" || boolean(obs, "critical") || textOf(obs, "urgency") == "dringend";
    const auto& pal = ZelvColors::of();
    const bool acting = actingRole(repo);
    const std::string today = isoDay(zelvori::now());

    QList<QWidget*> kids;
    auto* title = cardLine("⚠️ " + zelvori::tr("care.beobachtung", "Beobachtung"), true);
    title->setObjectName(QStringLiteral("cardTitle"));
    kids << title;
    QStringList parts;
    if (!day.empty()) {
        QString d = QString::fromStdString(health::formatDe(day));
        if (moment.isValid()) d += " " + health::hm(moment);
        parts << d;
    }
    if (!textOf(obs, "reportedByName").empty()) parts << "👤 " + qtextOf(obs, "reportedByName");
    if (const QString u = health::urgencyPart(textOf(obs, "urgency")); !u.isEmpty()) parts << u;
    if (!resolved && !day.empty())
        if (const QString o = health::openDaysPart(day, today); !o.isEmpty()) parts << o;
    if (!parts.isEmpty()) {
        auto* detail = cardLine(parts.join(" · "), false, pal.muted);
        detail->setObjectName(QStringLiteral("cardDetail"));
        kids << detail;
    }
    if (!textOf(obs, "text").empty()) kids << cardLine(qtextOf(obs, "text"));

    QPointer<DogRepository> r = &repo;
    if (resolved) {
        QString line = "✓ " + zelvori::tr("health.resolved", "abgeschlossen");
        if (!textOf(obs, "resolvedNote").empty()) line += " – " + qtextOf(obs, "resolvedNote");
        auto* l = cardLine(line, false, kGreen());
        l->setObjectName(QStringLiteral("closedLine"));
        kids << l;
        if (acting) {
            auto* b = cardButton(zelvori::tr("health.reopen", "Wieder öffnen"), "reopenButton");
            QObject::connect(b, &QPushButton::clicked, b, [r, obsId] {
                if (!r) return;
                // The patch names just the flag. An earlier note does not appear on the open card,
                // because the closed line is built for resolved observations only.
                Doc patch = Doc::object();
                patch["resolved"] = false;
                r->patch("observations", obsId, patch);
            });
            kids << b;
        }
    } else if (acting) {
        auto* b = cardButton("✓ " + zelvori::tr("health.resolve", "Abschließen"), "resolveButton");
        QObject::connect(b, &QPushButton::clicked, b, [b, r, obsId, ask] {
            // Takes everything as parameters for the same reason as the coroutine for lifting:
            // they must live through the wait for the note.
            auto run = [](QPointer<QWidget> host, QPointer<DogRepository> r, std::string obsId, AskFn ask) -> QCoro::Task<> {
                if (!ask) co_return;
                const auto note = co_await ask(zelvori::tr("obs.resolve_note", "Notiz zur Lösung"));
                // Only a missing note cancels. An empty one is accepted, unlike an empty reason
                // for lifting, and the closed line then ends without a dash.
                if (!note || !r) co_return;
                Doc patch = Doc::object();
                patch["resolved"] = true;
                patch["resolvedBy"] = r->uid();
                patch["resolvedAt"] = isoInstant(zelvori::now());
                patch["resolvedNote"] = note->trimmed().toStdString();
                patchIfStored(host, *r, "observations", obsId, patch);
            };
            [[maybe_unused]] auto t = run(b->window(), r, obsId, ask);
        });
        kids << b;
    }
    std::optional<QColor> border;
    // An open observation is red when serious and amber otherwise. A resolved one leaves the
    // border unset, and healthCard falls back to the palette's outline.
    if (!resolved) border = serious ? kRed() : kAmber();
    auto* card = healthCard(kids, resolved, border);
    card->setProperty("obsId", QString::fromStdString(obsId));
    return card;
}

}  // namespace zelvori::screens
