/*
 * Builds the guest dog form, the deletion of all guests and the check box section that picks
 * guests for a tour. The two coroutines suspend while a dialog is open, so afterwards they look at
 * the repository through a `QPointer` and read the role again before they write. Adding, patching
 * and deleting go through the repository's "guests" collection, and a denied user gets a toast.
 * `GuestChecks` works on its own set of guests and never touches the repository: a tick goes out
 * through the callback, and the host's `setSelected` brings the new choice back and redraws the
 * rows.
 */
#include "screens/guests/guests_ui.h"

#include "core/settings.h"
#include "core/ui/layout_util.h"
#include "core/ui/colors.h"
#include "core/ui/dialog.h"
#include "core/ui/theme.h"
#include "data/dog_repository.h"
#include "guests/guests.h"
#include "screens/common/patch_guard.h"

#include "core/roles.h"
#include "core/ui/icons.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {


// The label starts without text. The save handler in `showGuestForm` sets the message and shows or
// hides the label on each attempt.
QLabel* fieldError(QWidget* parent) {
    auto* l = fieldMessage({}, parent);
    l->setParent(parent);
    return l;
}

// Guest dogs are the managers' to change: deleting one rewrites saved line-ups.
bool mayChangeGuests(QWidget* context, const DogRepository& repo) {
    // The role is read from the repository on each call, so a second call after a dialog sees a
    // role that changed while it was open.
    if (isManager(repo.membership().role)) return true;
    showToast(context, zelvori::tr("sync.rej_denied", "Keine Berechtigung"));
    return false;
}

}  // namespace

// Both ways of deleting ask through here. The fixed object name tells this question apart from the
// form, which is a `ZelvDialog` too.
QCoro::Task<bool> _confirmGuestDelete(QWidget* context, QString title, QString text) {
    return confirmDeleteAs(context, std::move(title), std::move(text), QStringLiteral("guestDeleteConfirm"));
}

QCoro::Task<> showGuestForm(QWidget* context, DogRepository* repo, std::optional<std::string> id) {
    if (!repo) co_return;
    // The caller may destroy the repository or the widget while the form is open. These pointers
    // turn null then, which the raw parameters would not.
    QPointer<DogRepository> guard(repo);
    QPointer<QWidget> ctx(context);
    Doc existing = Doc::object();
    if (id) {
        const auto& g = repo->collection("guests");
        // An id that the collection does not hold leaves the empty object in place, and the form
        // still opens under its edit title.
        if (auto it = g.find(*id); it != g.end()) existing = it->second;
    }

    QPointer<ZelvDialog> d = new ZelvDialog(context);
    d->setObjectName(QStringLiteral("guestForm"));
    d->setAttribute(Qt::WA_DeleteOnClose);
    d->setTitle(id ? zelvori::tr("guest.form_edit", "Leihhund bearbeiten") : zelvori::tr("guest.form_new", "Neuer Leihhund"));
    auto* body = new QWidget;
    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* note = new QLabel(zelvori::tr("guest.note", "Leihhunde erscheinen nur in Touren. Sie haben keine Gesundheits-, Zucht-, Renn- oder Trainingsdaten."));
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: %1; font-size: small;").arg(ZelvColors::of().muted.name()));
    lay->addWidget(note);
    lay->addWidget(new QLabel(zelvori::tr("field.name", "Name")));
    auto* name = new QLineEdit(qs(str(existing, "name")));
    name->setObjectName(QStringLiteral("guestName"));
    name->setMaxLength(guests::kMaxGuestName);
    lay->addWidget(name);
    auto* nameErr = fieldError(body);
    nameErr->setObjectName(QStringLiteral("guestNameError"));
    lay->addWidget(nameErr);
    lay->addWidget(new QLabel(zelvori::tr("guest.owner", "Besitzer / externer Guide")));
    auto* owner = new QLineEdit(qs(str(existing, "owner")));
    owner->setObjectName(QStringLiteral("guestOwner"));
    owner->setMaxLength(guests::kMaxGuestOwner);
    owner->setPlaceholderText(zelvori::tr("guest.owner_hint", "z. B. Jana Berger"));
    lay->addWidget(owner);
    auto* ownerErr = fieldError(body);
    ownerErr->setObjectName(QStringLiteral("guestOwnerError"));
    lay->addWidget(ownerErr);
    d->setContent(body);

    // `QDialog::Rejected` is 0 and `Accepted` is 1, so 2 lets the awaiting code tell deletion from
    // both.
    constexpr int kDelete = 2;
    if (id) {
        auto* del = styledButton(zelvori::tr("btn.delete", "Löschen"), kTextButton);
        del->setObjectName(QStringLiteral("guestDelete"));
        del->setStyleSheet(QStringLiteral("color: %1;").arg(ZelvColors::of().danger.name()));
        // Only closes the form with the delete code. The role check and the question follow after
        // the wait, once the form has closed.
        QObject::connect(del, &QPushButton::clicked, d, [dd = d.data()] { dd->done(kDelete); });
        d->addAction(del);
    }
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    QObject::connect(cancel, &QPushButton::clicked, d, &QDialog::reject);
    d->addAction(cancel);
    auto* save = styledButton(zelvori::tr("guest.save", "Leihhund speichern"), kFilled);
    save->setObjectName(QStringLiteral("guestSave"));
    // Checks both fields on every click so that both messages can show at once. A name of three
    // spaces trims to empty, so "Name fehlt" appears and the dialog stays open; filling the field
    // and saving again hides the message.
    QObject::connect(save, &QPushButton::clicked, d, [dd = d.data(), name, owner, nameErr, ownerErr] {
        const QString n = name->text().trimmed();
        const QString o = owner->text().trimmed();
        nameErr->setText(zelvori::tr("man.349", "Name fehlt"));
        nameErr->setVisible(n.isEmpty());
        ownerErr->setText(zelvori::tr("guest.owner_missing", "Besitzer fehlt"));
        ownerErr->setVisible(o.isEmpty());
        if (!n.isEmpty() && !o.isEmpty()) dd->accept();
    });
    d->addAction(save);

    // Read the fields before the dialog closes and deletes them.
    QString nameText, ownerText;
    // `accepted` is emitted only for `accept()`, so cancelling or deleting leaves both texts
    // empty. That does no harm, as they are used only for an accepted form.
    QObject::connect(d, &QDialog::accepted, d, [&nameText, &ownerText, name, owner] {
        nameText = name->text().trimmed();
        ownerText = owner->text().trimmed();
    });
    const int result = co_await ZelvDialog::openAndWait(d);
    if (!guard) co_return;
    // The result is tested first, so cancelling brings no toast. As the role is checked only here,
    // anyone can open the form and read it.
    if ((result == QDialog::Accepted || result == kDelete) && !mayChangeGuests(ctx, *guard)) co_return;
    if (result == QDialog::Accepted) {
        Doc fields = Doc::object();
        fields["name"] = nameText.toStdString();
        fields["owner"] = ownerText.toStdString();
        // An edit sends just name and owner; `createdBy` is set only when a guest is added.
        if (id) {
            patchIfStored(ctx, *guard, "guests", *id, fields);
        } else {
            fields["createdBy"] = guard->uid();
            guard->add("guests", fields);
        }
    } else if (result == kDelete && id) {
        const bool yes = co_await _confirmGuestDelete(ctx, zelvori::tr("guest.delete_one", "Diesen Leihhund löschen?"),
                                                      zelvori::tr("ux.s085", "Kennelhunde und abgeschlossene Touren bleiben unberührt."));
        // The question was a second wait, so repository, widget and role are all checked again.
        // `id` was passed by value and lives in the coroutine, so it is still valid here.
        if (yes && guard && ctx && mayChangeGuests(ctx, *guard)) guests::deleteGuests(*guard, {*id});
    }
}

QCoro::Task<> bulkDeleteGuests(QWidget* context, DogRepository* repo) {
    if (!repo) co_return;
    QPointer<DogRepository> guard(repo);
    QPointer<QWidget> ctx(context);
    const std::size_t n = repo->collection("guests").size();
    if (n == 0) co_return;
    // Checked before the question, unlike in the form, so a user without the role sees the toast
    // and no dialog. With no guests the function has already returned, without a toast.
    if (!mayChangeGuests(context, *repo)) co_return;
    const bool yes = co_await _confirmGuestDelete(
        context, zelvori::trCount("guest.delete_all", static_cast<long long>(n), "Alle {n} Leihhunde löschen?"),
        zelvori::tr("ux.s086", "Es werden nur Leihhunde gelöscht. Kennelhunde, Gesundheits- und Zuchtdaten und "
                               "abgeschlossene Touren bleiben unberührt."));
    // The order matters: a cancelled question ends here without a toast, and `guard` is tested
    // before it is dereferenced.
    if (!yes || !guard || !mayChangeGuests(ctx, *guard)) co_return;
    std::vector<std::string> ids;
    // Collects the ids after the answer, from the collection as it stands then. The deletion
    // starts only when the walk over the map is done.
    for (const auto& [id, doc] : guard->collection("guests")) ids.push_back(id);
    guests::deleteGuests(*guard, ids);
}

GuestChecks::GuestChecks(DocMap guests, std::set<std::string> selected, Changed onChange, QWidget* parent)
    : QFrame(parent), _guests(std::move(guests)), _selected(std::move(selected)), _onChange(std::move(onChange)) {
    setObjectName(QStringLiteral("guestChecks"));
    setProperty("card", true);
    const ZelvColors& c = ZelvColors::of(parent);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 6, 8, 6);
    col->setSpacing(4);
    _header = styledButton(QString(), kTextButton);
    _header->setObjectName(QStringLiteral("guestChecksHeader"));
    _header->setStyleSheet(QStringLiteral("QPushButton { text-align: left; color: %1; }").arg(c.text.name()));
    connect(_header, &QPushButton::clicked, this, [this] { setExpanded(!_expanded); });
    col->addWidget(_header);
    _body = new QWidget;
    auto* inner = new QVBoxLayout(_body);
    inner->setContentsMargins(4, 0, 4, 4);
    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("guestChecksSearch"));
    _search->setPlaceholderText(zelvori::tr("btn.search", "Suchen"));
    _search->addAction(zelvIcon("search", c.muted, 18), QLineEdit::LeadingPosition);
    connect(_search, &QLineEdit::textChanged, this, [this] { _rebuild(); });
    inner->addWidget(_search);
    col->addWidget(_body);
    // Must come last, because `_rebuild` uses the header, the body and the search field.
    _rebuild();
}

QString GuestChecks::headerText() const {
    QString t = zelvori::tr("guest.run_label", "Leihhunde (nur Touren)");
    // Counts the whole selection, not the rows shown, so a search does not change the number.
    if (!_selected.empty()) t += QStringLiteral(" · ") + QString::number(_selected.size());
    return t;
}

void GuestChecks::setSelected(std::set<std::string> selected) {
    _selected = std::move(selected);
    _rebuild();
}

void GuestChecks::setGuests(DocMap guests) {
    _guests = std::move(guests);
    _rebuild();
}

void GuestChecks::setExpanded(bool on) {
    _expanded = on;
    _rebuild();
}

// Runs after every change of guests, selection, search text or expansion. Only the rows are
// replaced; the search field stays, so the user can go on typing while the list changes. The rows
// are built even when the section is closed, which keeps `rowIds` up to date.
void GuestChecks::_rebuild() {
    setVisible(!_guests.empty());
    _header->setText((_expanded ? QStringLiteral("▾ ") : QStringLiteral("▸ ")) + headerText());
    _body->setVisible(_expanded);
    if (_rows) {
        _rows->hide();
        // The rebuild can run inside the `toggled` signal of a box in these rows, by way of the
        // callback and `setSelected`. Deleting at once would destroy the sender in the middle of
        // its signal, so the old rows are hidden now and deleted by the event loop.
        _rows->deleteLater();
    }
    _rows = new QWidget;
    auto* col = new QVBoxLayout(_rows);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    _rowIds.clear();
    for (const auto& [id, g] : guests::guestCheckRows(_guests, _selected, _search->text().toStdString())) {
        auto* box = new QCheckBox(QStringLiteral("🎫 ") + qs(str(g, "name")) + QStringLiteral(" · ") + qs(str(g, "owner")));
        box->setObjectName(QStringLiteral("guestCheck"));
        box->setProperty("id", qs(id));
        // Set before the signal is connected. Otherwise each ticked box would report a change
        // while being built, and a host that answers with `setSelected` would start another
        // rebuild.
        box->setChecked(_selected.count(id) > 0);
        // The id is copied into the handler, as the loop variable is gone by the time of a click.
        connect(box, &QCheckBox::toggled, this, [this, id = id](bool on) {
            // Works on a copy: with "g1" and "h5" selected, ticking "h0" hands over all three,
            // while `_selected` keeps two until the host sets the new set.
            std::set<std::string> next = _selected;
            if (on) next.insert(id);
            else next.erase(id);
            if (_onChange) _onChange(std::move(next));
        });
        col->addWidget(box);
        _rowIds.push_back(id);
    }
    _body->layout()->addWidget(_rows);
}

}  // namespace zelvori::screens
