/*
 * Shows and edits the document entries of one owner, and deletes a breeding record after a
 * question. The document dialog keeps its form values in a shared state and rebuilds its whole
 * body from the repository after a change, so the list is current and the input survives. Both
 * flows are coroutines that pause while a dialog is open. The repository or the widget may
 * disappear meanwhile, so guarded pointers are tested again after each wait that is followed by
 * more work.
 */
#include "screens/breeding/breeding_dialogs.h"

#include "breeding/br_delete.h"
#include "breeding/br_docs.h"
#include "breeding/breeding.h"
#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "screens/breeding/br_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace zelvori::screens {

namespace {

// What the add form holds between redraws.
struct BrDocsState {
    // Kind and id together name the owner; the same id under another kind is a different owner.
    std::string kind;
    std::string id;
    bool canEdit = false;
    // Both inputs belong to the state, not to the form. Each new body gets raw pointers to them,
    // so typed text outlives a redraw, and the state must live as long as the fields that use it.
    std::unique_ptr<BrTextInput> title = std::make_unique<BrTextInput>();
    std::unique_ptr<BrTextInput> url = std::make_unique<BrTextInput>();
    // The default, and also the value taken when the choice reports an empty id.
    std::string cat = "other";
    // Starts as today's date when the dialog opens and is empty once the user clears the field.
    std::string date;
};

QLabel* brDocsLabel(const QString& text, QWidget* parent, const char* name) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setWordWrap(true);
    // Titles and places are typed by users: shown as they are, never as markup or a link.
    l->setTextFormat(Qt::PlainText);
    l->setTextInteractionFlags(Qt::NoTextInteraction);
    l->setOpenExternalLinks(false);
    return l;
}

// Asks, then removes one document. The parameters are taken by value because they must live in the
// coroutine across the wait, when the clicked button may already be gone.
QCoro::Task<> brDocDelete(QPointer<QWidget> context, QPointer<DogRepository> repo, std::string docId, BrModal::Redraw redraw) {
    if (!context || !repo) co_return;
    const bool yes = co_await brConfirm(context, zelvori::tr("ux.wirklich_loeschen_198", "Wirklich löschen?"),
                                        zelvori::tr("ux.loeschen_199", "Löschen"));
    // The repository may have closed or the right may have been withdrawn while the question was
    // open, so both are checked after the answer.
    if (!yes || !repo || !breeding::brCanEdit(repo->membership())) co_return;
    repo->removeDoc("brDocs", docId);
    // The removal holds even if the dialog was closed meanwhile; only the redraw needs it to
    // exist.
    if (context) redraw();
}

// Builds a new body for each redraw: the hint, one row per document and, with the breeding right,
// the add form. Without a repository it stops after the hint.
QWidget* brDocsBody(const std::shared_ptr<BrDocsState>& state, const QPointer<DogRepository>& repo, QWidget* context,
                    const BrModal::Redraw& redraw) {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("brDocsBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto* hint = brDocsLabel(zelvori::tr("br.doc_hint", "Hier wird nur der Nachweis (Titel, Datum, Ablageort/Link) geführt. "
                                                       "Die Datei selbst liegt dort, wo du sie speicherst."),
                             body, "docHint");
    QFont small = hint->font();
    small.setPixelSize(12);
    hint->setFont(small);
    col->addWidget(hint);
    if (!repo) return body;

    // Read anew on each call, which is how added and removed documents reach the list.
    const breeding::BrData data = breeding::brDataOf(*repo);
    const auto docs = breeding::brDocsOf(data, state->kind, state->id);
    if (docs.empty()) col->addWidget(brDocsLabel(zelvori::tr("br.hc.none", "Keine Einträge."), body, "docNone"));
    const QColor muted = ZelvColors::of(context).muted;
    for (const auto& [docId, doc] : docs) {
        auto* row = new QFrame(body);
        row->setObjectName(QStringLiteral("docRow"));
        row->setProperty("docId", QString::fromStdString(docId));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        const Doc* title = field(*doc, "title");
        auto* t = brDocsLabel(QString::fromStdString(title ? asText(*title) : std::string()), row, "docTitle");
        QFont bold = t->font();
        bold.setWeight(QFont::DemiBold);
        t->setFont(bold);
        texts->addWidget(t);
        auto* line = brDocsLabel(breeding::brDocLine(*doc), row, "docLine");
        line->setStyleSheet(QStringLiteral("color: %1;").arg(muted.name()));
        texts->addWidget(line);
        h->addLayout(texts, 1);
        if (state->canEdit) {
            auto* del = new QToolButton(row);
            del->setObjectName(QStringLiteral("docDelete"));
            del->setText(QStringLiteral("×"));
            del->setAutoRaise(true);
            // The handler needs its own copy of the id, because docs is gone when the button is
            // clicked.
            const std::string id = docId;
            QPointer<QWidget> ctx = context;
            QObject::connect(del, &QToolButton::clicked, del, [ctx, repo, id, redraw] {
                // The task object is dropped at once; a QCoro task starts right away and carries
                // on without it.
                [[maybe_unused]] auto t = brDocDelete(ctx, repo, id, redraw);
            });
            h->addWidget(del, 0, Qt::AlignTop);
        }
        col->addWidget(row);
    }

    if (!state->canEdit) return body;
    auto* form = new QWidget(body);
    form->setObjectName(QStringLiteral("docForm"));
    auto* f = new QVBoxLayout(form);
    f->setContentsMargins(0, 8, 0, 0);
    f->setSpacing(0);
    f->addWidget(brLabel(zelvori::tr("ux.dokument_200", "+ Dokument")));
    auto* title = brText(state->title.get(), zelvori::tr("ux.titel_201", "Titel"));
    title->setObjectName(QStringLiteral("docTitleField"));
    f->addWidget(title);
    // The form's callbacks do not keep the state alive. The body function in brDocsDialog owns it,
    // and once it is released the callbacks do nothing.
    std::weak_ptr<BrDocsState> weak = state;
    auto* cat = brSelect(zelvori::tr("ux.kategorie_202", "Kategorie"), state->cat, breeding::brDocCats(),
                         [weak](const std::string& v) {
                             if (auto s = weak.lock()) s->cat = v.empty() ? std::string("other") : v;
                         });
    cat->setObjectName(QStringLiteral("docCatField"));
    f->addWidget(cat);
    auto* date = new BrDateField(zelvori::tr("repx.date", "Datum"), state->date,
                                 [weak](const std::string& v) {
                                     if (auto s = weak.lock()) s->date = v;
                                 },
                                 true);
    date->setObjectName(QStringLiteral("docDateField"));
    auto* dateBox = new QWidget(form);
    auto* dateCol = new QVBoxLayout(dateBox);
    dateCol->setContentsMargins(0, 0, 0, 10);
    dateCol->addWidget(date);
    f->addWidget(dateBox);
    auto* url = brText(state->url.get(), zelvori::tr("ux.ablageort_link_203", "Ablageort / Link"));
    url->setObjectName(QStringLiteral("docUrlField"));
    f->addWidget(url);
    auto* add = styledButton(zelvori::tr("br.doc_add", "+ Dokument"), kOutlined, form);
    add->setObjectName(QStringLiteral("docAdd"));
    QPointer<QWidget> ctx = context;
    QObject::connect(add, &QPushButton::clicked, add, [weak, repo, ctx, redraw] {
        auto s = weak.lock();
        // A click does nothing unless state, repository and dialog all still exist.
        if (!s || !repo || !ctx) return;
        const auto doc = breeding::brDocNew(s->kind, s->id,
                                            {s->title->text().toStdString(), s->cat, s->date, s->url->text().toStdString()});
        // Without a usable title there is no document: a title of three blanks ends here with the
        // toast, and the form stays as typed.
        if (!doc) {
            brToast(ctx, zelvori::tr("ux.s116", "Bitte einen Titel eintragen."));
            return;
        }
        // If the document is not added, the input is kept and nothing is redrawn.
        if (!breeding::brAdd(*repo, "brDocs", *doc)) return;
        // Title and place are cleared for the next entry, while category and date stay, so several
        // papers of one kind can be entered in a row. This must come before the redraw, which
        // builds the new form around the same inputs.
        s->title->setText(QString());
        s->url->setText(QString());
        redraw();
    });
    f->addWidget(add, 0, Qt::AlignLeft);
    col->addWidget(form);
    return body;
}

}  // namespace

// Completes only when the dialog closes. The breeding right is read once, at opening, and decides
// whether the form and delete buttons are built; brDocDelete reads it again before removing.
QCoro::Task<> brDocsDialog(QWidget* context, DogRepository* repo, std::string ownerKind, std::string ownerId) {
    QPointer<DogRepository> r = repo;
    if (!r) co_return;
    auto state = std::make_shared<BrDocsState>();
    state->kind = std::move(ownerKind);
    state->id = std::move(ownerId);
    state->canEdit = breeding::brCanEdit(r->membership());
    state->date = brTodayIso();
    // Holds the state by shared pointer. This local lives in the coroutine across the wait below,
    // so the state lasts as long as the dialog is open.
    const BrModal::Body body = [state, r](QWidget* ctx, const BrModal::Redraw& redraw) {
        return brDocsBody(state, r, ctx, redraw);
    };
    co_await brModal<bool>(context, body, zelvori::tr("br.t_docs", "Dokumente"), true);
}

// Checks the right, then whether deletion is refused, then asks, and finally applies patches and
// removals together. Each early exit leaves the repository untouched.
QCoro::Task<> brDeleteItem(QWidget* context, DogRepository* repo, std::string kind, std::string id) {
    QPointer<DogRepository> r = repo;
    QPointer<QWidget> ctx = context;
    if (!r || !breeding::brCanEdit(r->membership())) co_return;
    // Refusing first spares the user a question whose "yes" could not be carried out.
    if (const auto refused = breeding::brDeleteError(breeding::brDataOf(*r), kind, id)) {
        brToast(context, *refused);
        co_return;
    }
    const bool yes = co_await brConfirm(context, zelvori::tr("ux.wirklich_loeschen_204", "Wirklich löschen?"),
                                        zelvori::tr("ux.loeschen_205", "Löschen"));
    if (!yes || !r) co_return;
    // Asked again: a pup may have been adopted on another machine while the question was open.
    const breeding::BrData data = breeding::brDataOf(*r);
    // This check and the effects below use the same data, so what is deleted is exactly what was
    // checked. If the widget is gone by now, the refusal stays silent.
    if (const auto refused = breeding::brDeleteError(data, kind, id)) {
        if (ctx) brToast(ctx, *refused);
        co_return;
    }
    const breeding::BrDeleteBatch batch = breeding::brDeleteEffects(data, kind, id);
    breeding::brApply(*r, batch.patches, batch.removals);
}

}  // namespace zelvori::screens
