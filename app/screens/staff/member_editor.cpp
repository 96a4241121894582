/*
 * Builds the dialog that edits one member and hands the result back as a draft. The dialog works
 * on its own copy, _draft: the role list, chips, photo and day buttons write to it as they are
 * used, while the text fields and plain switches are read only when draft() is called. _refresh()
 * redraws whatever depends on the photo, the two days and the first-aid flag, so code that changes
 * one of these calls it afterwards. The pick methods are coroutines that may outlive the dialog
 * and check for that after their wait. editMemberDialog() creates the dialog, waits for it, reads
 * the draft and disposes of it.
 */
#include "screens/staff/member_editor.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/flow_layout.h"
#include "core/ui/icons.h"
#include "core/ui/pickers.h"
#include "core/ui/theme.h"
#include "data/clock.h"
#include "screens/staff/member_card.h"
#include "screens/staff/staff_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

namespace {

// Empty or malformed text gives an invalid date instead of an error, for example "2024-02-30". The
// pick methods test for that and choose their own start day.
QDate memberEditorDay(const std::string& text) { return QDate::fromString(QString::fromStdString(text), Qt::ISODate); }

QLineEdit* memberEditorField(QVBoxLayout* col, const QString& label, const char* name, QWidget* parent) {
    col->addWidget(mutedLine(label, 12, parent));
    auto* f = new QLineEdit(parent);
    f->setObjectName(QLatin1String(name));
    col->addWidget(f);
    return f;
}

// The state is set before a caller can connect to the switch, so filling in the form does not fire
// a toggled handler.
QCheckBox* memberEditorSwitch(QVBoxLayout* col, const QString& label, const char* name, bool on, QWidget* parent) {
    auto* s = new QCheckBox(label, parent);
    s->setObjectName(QLatin1String(name));
    s->setChecked(on);
    col->addWidget(s);
    return s;
}

// A day button with its clearing cross beside it.
QWidget* memberEditorDayRow(const char* icon, const char* name, QPushButton*& button, QPushButton*& clear, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    // The text stays empty here, because _refresh() writes it together with the chosen day. Both
    // buttons go back through the reference parameters.
    button = styledButton(QString(), kOutlined, row);
    button->setObjectName(QLatin1String(name));
    button->setIcon(zelvIcon(icon, ZelvColors::of(parent).text, 18));
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 12px;"));
    h->addWidget(button, 1);
    clear = new QPushButton(row);
    // The cross takes its name from the day button, so "memberBirth" gets "memberBirthClear".
    clear->setObjectName(QLatin1String(name) + QStringLiteral("Clear"));
    clear->setIcon(zelvIcon("close", ZelvColors::of(parent).text, 18));
    clear->setFlat(true);
    clear->setFixedSize(32, 32);
    h->addWidget(clear);
    return row;
}

}  // namespace

// Builds the form from top to bottom. In self mode the id, name, role, breeding and active widgets
// are not created and their pointers stay null, so code that uses them has to test for that first,
// as draft() does.
MemberEditor::MemberEditor(staff::EditorMode mode, staff::MemberDraft draft, std::vector<Role> roles, PhotoPicker photoPicker,
                           QWidget* parent)
    : ZelvDialog(parent), _mode(mode), _draft(std::move(draft)), _roles(std::move(roles)), _pickPhoto(std::move(photoPicker)) {
    setObjectName(QStringLiteral("memberEditor"));
    setMinimumWidth(460);
    setMaximumWidth(460);
    setScrollable(true);
    setTitle(mode == staff::EditorMode::create ? zelvori::tr("mem.add_title", "Mitglied eintragen")
             : mode == staff::EditorMode::self ? zelvori::tr("mem.my_data", "Meine Angaben")
                                               : zelvori::tr("mem.edit_title", "Mitglied bearbeiten"));
    const bool access = mode != staff::EditorMode::self;
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);

    if (access) {
        _uid = memberEditorField(col, zelvori::tr("ui.benutzer_id_aus_konto_75", "Benutzer-ID (aus „Konto“ der Person)"), "memberUid", content);
        _uid->setText(qs(_draft.uid));
        // The id can be typed only for a new member. For an existing one it is the document's own
        // id, shown just for reading.
        _uid->setReadOnly(mode != staff::EditorMode::create);
        _name = memberEditorField(col, zelvori::tr("field.name", "Name"), "memberNameField", content);
        _name->setText(qs(_draft.name));
    }
    _contact = memberEditorField(col, zelvori::tr("ui.telefon_kontakt_fur_no_76", "Telefon / Kontakt (für Notfall)"), "memberContact", content);
    // The hint guides an on-screen keyboard and does not check the text, so draft() can return
    // anything typed here.
    _contact->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    _contact->setText(qs(_draft.contact));
    _email = memberEditorField(col, zelvori::tr("mem.email", "E-Mail"), "memberEmail", content);
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _email->setText(qs(_draft.email));

    if (access) {
        col->addWidget(mutedLine(zelvori::tr("set.role", "Rolle"), 12, content));
        _role = new QComboBox(content);
        _role->setObjectName(QStringLiteral("memberRole"));
        _role->setFocusPolicy(Qt::StrongFocus);
        // With no match the index stays -1, which a combo box shows as an empty choice.
        int current = -1;
        for (size_t i = 0; i < _roles.size(); ++i) {
            _role->addItem(roleLabel(_roles[i]), QString::fromStdString(roleName(_roles[i])));
            if (_roles[i] == _draft.role) current = static_cast<int>(i);
        }
        // A role the viewer may not give shows as no choice; saving keeps it.
        _role->setCurrentIndex(current);
        // The activated signal comes only from a choice by the user, not from setCurrentIndex().
        // Listening to currentIndexChanged instead would also react to changes made by code.
        connect(_role, &QComboBox::activated, this, [this](int i) {
            if (i >= 0 && i < static_cast<int>(_roles.size())) _draft.role = _roles[static_cast<size_t>(i)];
        });
        col->addWidget(_role);
        _breeding = memberEditorSwitch(col, zelvori::tr("ui.zusatzrecht_zucht_77", "Zusatzrecht Zucht"), "memberBreeding", _draft.breeding, content);
        _active = memberEditorSwitch(col, zelvori::tr("mem.active", "Aktiv"), "memberActive", _draft.active, content);
    }

    // Photo row.
    auto* photoRow = new QHBoxLayout;
    photoRow->setSpacing(8);
    _avatar = new MemberAvatar(Doc(_draft.photo), 30, content);
    photoRow->addWidget(_avatar);
    _photoButton = styledButton(QString(), kOutlined, content);
    _photoButton->setObjectName(QStringLiteral("memberPhoto"));
    _photoButton->setIcon(zelvIcon("camera", ZelvColors::of(this).text, 18));
    // The task starts at the call and carries on after its handle is dropped, so the slot returns
    // at the first wait and the window stays responsive.
    connect(_photoButton, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pickPhoto(); });
    photoRow->addWidget(_photoButton);
    _photoDelete = new QPushButton(content);
    _photoDelete->setObjectName(QStringLiteral("memberPhotoDelete"));
    _photoDelete->setIcon(zelvIcon("delete", ZelvColors::of(this).text, 18));
    _photoDelete->setFlat(true);
    _photoDelete->setFixedSize(32, 32);
    // An empty string is the draft's mark for no photo. The refresh then takes the picture out of
    // the avatar and hides this button.
    connect(_photoDelete, &QPushButton::clicked, this, [this] {
        _draft.photo.clear();
        _refresh();
    });
    photoRow->addWidget(_photoDelete);
    photoRow->addStretch(1);
    col->addSpacing(6);
    col->addLayout(photoRow);

    col->addWidget(memberEditorDayRow("cake", "memberBirth", _birth, _birthClear, content));
    connect(_birth, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pickBirth(); });
    // Clearing goes through the same setter as picking, with no day, so the text and the cross are
    // updated in one place.
    connect(_birthClear, &QPushButton::clicked, this, [this] { setBirth(std::nullopt); });

    col->addSpacing(6);
    col->addWidget(mutedLine(zelvori::tr("mem.languages", "Sprachen"), 12, content));
    auto* langBox = new QWidget(content);
    auto* langFlow = new FlowLayout(langBox, 6);
    for (const auto& [code, name] : staff::memberLanguages()) {
        auto* chip = styledButton(name, kChip, langBox);
        chip->setObjectName(QStringLiteral("lang_") + qs(code));
        chip->setCheckable(true);
        chip->setChecked(_draft.languages.count(code) > 0);
        // The handler needs its own copy of the code, since the loop variable is gone when a chip
        // is clicked. It is connected after setChecked(), so the initial state does not write back
        // into the draft.
        connect(chip, &QPushButton::toggled, this, [this, c = code](bool on) {
            if (on)
                _draft.languages.insert(c);
            else
                _draft.languages.erase(c);
        });
        langFlow->addWidget(chip);
        _languageChips[code] = chip;
    }
    col->addWidget(langBox);

    col->addSpacing(8);
    auto* qual = new QLabel(zelvori::tr("mem.qual", "Qualifikationen"), content);
    QFont qf = qual->font();
    qf.setBold(true);
    qual->setFont(qf);
    col->addWidget(qual);
    col->addWidget(mutedLine(zelvori::tr("mem.license", "Führerschein-Klasse"), 12, content));
    auto* licBox = new QWidget(content);
    auto* licFlow = new FlowLayout(licBox, 6);
    for (const auto& cls : staff::licenseClassList()) {
        auto* chip = styledButton(qs(cls), kChip, licBox);
        chip->setObjectName(QStringLiteral("lic_") + qs(cls));
        chip->setCheckable(true);
        chip->setChecked(_draft.licenses.count(cls) > 0);
        // Works like the language chips: each toggle changes the draft's set directly, so draft()
        // need not look at the chips.
        connect(chip, &QPushButton::toggled, this, [this, c = cls](bool on) {
            if (on)
                _draft.licenses.insert(c);
            else
                _draft.licenses.erase(c);
        });
        licFlow->addWidget(chip);
        _licenseChips[cls] = chip;
    }
    col->addWidget(licBox);
    _trailer = memberEditorSwitch(col, zelvori::tr("mem.trailer", "Mit Anhänger"), "memberTrailer", _draft.trailer, content);
    _firstAid = memberEditorSwitch(col, zelvori::tr("mem.first_aid", "Erste-Hilfe-Kurs"), "memberFirstAid", _draft.firstAid, content);
    // Unlike the trailer switch, this one needs a handler, because the row with the expiry day
    // appears and disappears with it.
    connect(_firstAid, &QCheckBox::toggled, this, [this](bool on) {
        _draft.firstAid = on;
        _refresh();
    });
    _untilRow = memberEditorDayRow("date_range", "memberValidUntil", _until, _untilClear, content);
    connect(_until, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto t = pickValidUntil(); });
    connect(_untilClear, &QPushButton::clicked, this, [this] { setValidUntil(std::nullopt); });
    col->addWidget(_untilRow);
    setContent(content);

    _cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    _cancel->setObjectName(QStringLiteral("memberCancel"));
    connect(_cancel, &QPushButton::clicked, this, &QDialog::reject);
    addAction(_cancel);
    _save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    _save->setObjectName(QStringLiteral("memberSave"));
    // Saving only closes the dialog as accepted. Nothing is checked here; the caller decides what
    // to do with the draft.
    connect(_save, &QPushButton::clicked, this, &QDialog::accept);
    addAction(_save);
    // This has to come last, as it touches the avatar, the photo buttons and both day rows, and
    // gives the day buttons their first text.
    _refresh();
}

QPushButton* MemberEditor::languageChip(const std::string& code) const {
    const auto it = _languageChips.find(code);
    return it == _languageChips.end() ? nullptr : it->second;
}

QPushButton* MemberEditor::licenseChip(const std::string& cls) const {
    const auto it = _licenseChips.find(cls);
    return it == _licenseChips.end() ? nullptr : it->second;
}

// Starts from _draft, which already holds the role, photo, days, chips, and lays the typed fields
// and switches over it. Where self mode has no widget, the value given to the constructor stays.
// _draft itself is not changed, so this can be called at any time.
staff::MemberDraft MemberEditor::draft() const {
    staff::MemberDraft d = _draft;
    // Only the id loses its outer spaces, so " abc " becomes "abc". The name, contact and mail are
    // returned as typed.
    if (_uid) d.uid = _uid->text().trimmed().toStdString();
    if (_name) d.name = _name->text().toStdString();
    d.contact = _contact->text().toStdString();
    d.email = _email->text().toStdString();
    if (_breeding) d.breeding = _breeding->isChecked();
    if (_active) d.active = _active->isChecked();
    d.trailer = _trailer->isChecked();
    d.firstAid = _firstAid->isChecked();
    return d;
}

// Reads only _draft and leaves the text fields alone, so calling it while the user is typing loses
// nothing.
void MemberEditor::_refresh() {
    const bool hasPhoto = !_draft.photo.empty();
    _avatar->setPhoto(Doc(_draft.photo));
    _photoButton->setText(hasPhoto ? zelvori::tr("mem.photo_change", "Foto ändern") : zelvori::tr("mem.photo", "Foto auswählen"));
    _photoDelete->setVisible(hasPhoto);
    const QString birth = zelvori::tr("mem.birth", "Geburtsdatum");
    // Without a day the button shows just its caption; with one, the caption, a colon and the
    // formatted day.
    _birth->setText(_draft.birthDate.empty() ? birth : birth + QStringLiteral(": ") + staff::memberDay(_draft.birthDate));
    _birthClear->setVisible(!_draft.birthDate.empty());
    const QString until = zelvori::tr("mem.valid_until", "Gültig bis");
    _until->setText(_draft.firstAidUntil.empty() ? until : until + QStringLiteral(": ") + staff::memberDay(_draft.firstAidUntil));
    _untilClear->setVisible(!_draft.firstAidUntil.empty());
    // Turning first aid off only hides the row. The day stays in the draft and is shown again when
    // the switch is turned back on.
    _untilRow->setVisible(_draft.firstAid);
}

QCoro::Task<> MemberEditor::pickPhoto() {
    if (!_pickPhoto) co_return;
    // The dialog can be destroyed while the file choice is open. The guarded pointer turns null
    // then, and no member may be touched after that.
    QPointer<MemberEditor> self(this);
    // The copy lives in the coroutine's frame, so the function object lasts through the wait even
    // if the dialog goes away.
    auto picker = _pickPhoto;
    const std::optional<std::string> photo = co_await picker();
    // Nothing chosen or unreadable: the photo stays as it was.
    if (!self || !photo) co_return;
    _draft.photo = *photo;
    _refresh();
}

// Opens the calendar on the stored day, or on 1 January 1990 when there is none, and allows days
// from 1930 up to today. Closing it without a choice leaves the draft as it was.
QCoro::Task<> MemberEditor::pickBirth() {
    QPointer<MemberEditor> self(this);
    const QDate today = zelvori::now().date();
    QDate start = memberEditorDay(_draft.birthDate);
    if (!start.isValid()) start = QDate(1990, 1, 1);
    const auto day = co_await pickCalendarDay(this, start, QDate(1930, 1, 1), today, QStringLiteral("birthPicker"));
    if (!self || !day) co_return;
    setBirth(*day);
}

QCoro::Task<> MemberEditor::pickValidUntil() {
    QPointer<MemberEditor> self(this);
    const QDate today = zelvori::now().date();
    QDate start = memberEditorDay(_draft.firstAidUntil);
    if (!start.isValid()) start = today;
    // The limits move with the current year: during 2025 they run from 1 January 2020 to 1 January
    // 2035, so a certificate that has already expired can be entered too.
    const auto day = co_await pickCalendarDay(this, start, QDate(today.year() - 5, 1, 1), QDate(today.year() + 10, 1, 1),
                                              QStringLiteral("validUntilPicker"));
    if (!self || !day) co_return;
    setValidUntil(*day);
}

// No day and an invalid day both store an empty string, which means not set. A valid one is stored
// in ISO form, such as "1985-03-09", the form memberEditorDay() reads back.
void MemberEditor::setBirth(std::optional<QDate> day) {
    _draft.birthDate = day && day->isValid() ? day->toString(Qt::ISODate).toStdString() : std::string();
    _refresh();
}

void MemberEditor::setValidUntil(std::optional<QDate> day) {
    _draft.firstAidUntil = day && day->isValid() ? day->toString(Qt::ISODate).toStdString() : std::string();
    _refresh();
}

QCoro::Task<std::optional<staff::MemberDraft>> editMemberDialog(QWidget* context, staff::EditorMode mode, staff::MemberDraft draft,
                                                                std::vector<Role> roles, MemberEditor::PhotoPicker pickPhoto) {
    // The dialog is a child of the context widget and is destroyed with it, possibly during the
    // wait. The guarded pointer makes that end as no result.
    QPointer<MemberEditor> d = new MemberEditor(mode, std::move(draft), std::move(roles), std::move(pickPhoto), context);
    const int result = co_await ZelvDialog::openAndWait(d);
    if (!d) co_return std::nullopt;
    std::optional<staff::MemberDraft> out;
    // The draft is read before the dialog is released, as the text still sits in its widgets. Any
    // other result than accepted returns none and drops the edits.
    if (result == QDialog::Accepted) out = d->draft();
    // Deletion waits for the event loop, since this code may be resumed from within one of the
    // dialog's own signals.
    d->deleteLater();
    co_return out;
}

}  // namespace zelvori::screens
