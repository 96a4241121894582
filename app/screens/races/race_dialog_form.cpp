/*
 * Builds a form dialog with a cancel and a save button around one column of inputs. `line`,
 * `choice` and `check` append to that column in the order they are called and hand back the input,
 * which the dialog owns, so the pointer is good only while the dialog lives. Save merely accepts
 * the dialog: it checks and stores nothing, so the values have to be read from the inputs.
 */
#include "screens/races/race_dialog_form.h"

#include "core/settings.h"
#include "core/ui/colors.h"
#include "core/ui/theme.h"
#include "screens/races/race_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelvori::screens {

RaceFormDialog::RaceFormDialog(QWidget* context, const QString& title, const char* objectName, bool redSave)
    : ZelvDialog(context) {
    setObjectName(QString::fromLatin1(objectName));
    setTitle(title);
    setScrollable(true);
    setMinimumWidth(360);
    auto* body = new QWidget;
    _col = new QVBoxLayout(body);
    _col->setContentsMargins(0, 0, 0, 0);
    _col->setSpacing(6);
    setContent(body);
    auto* cancel = styledButton(zelvori::tr("btn.cancel", "Abbrechen"), kTextButton);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    _save = styledButton(zelvori::tr("btn.save", "Speichern"), kFilled);
    _save->setObjectName(QStringLiteral("saveButton"));
    if (redSave) {
        const QColor danger = ZelvColors::of(context).danger;
        _save->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-color: %1; color: white; }").arg(danger.name()));
    }
    // With both flags off, neither button is pressed by Enter in a text field, which would
    // otherwise close a half-filled form.
    for (QPushButton* b : {cancel, _save}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(_save, &QPushButton::clicked, this, &QDialog::accept);
    addAction(cancel);
    addAction(_save);
}

QLineEdit* RaceFormDialog::line(const QString& label, const QString& initial, const char* name) {
    _col->addWidget(raceui::muted(label, "fieldCaption", true));
    auto* e = new QLineEdit(initial);
    e->setObjectName(QString::fromLatin1(name));
    _col->addWidget(e);
    return e;
}

QComboBox* RaceFormDialog::choice(const QString& label, const std::vector<std::pair<std::string, QString>>& items,
                                  const std::string& initial, const char* name) {
    _col->addWidget(raceui::muted(label, "fieldCaption", true));
    auto* box = new QComboBox;
    box->setObjectName(QString::fromLatin1(name));
    raceui::guardWheel(box);
    for (const auto& [value, text] : items) box->addItem(text, qs(value));
    // A value not among the items gives -1 from `findData`, which becomes 0, so the first item is
    // chosen and should be a sensible default. With no items the box stays without a selection.
    box->setCurrentIndex(std::max(0, box->findData(qs(initial))));
    _col->addWidget(box);
    return box;
}

QCheckBox* RaceFormDialog::check(const QString& label, bool on, const char* name) {
    auto* box = new QCheckBox(label);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(on);
    _col->addWidget(box);
    return box;
}

// A null box and a box without a selection both give an empty string, the same as an item whose
// value is empty.
std::string choiceValue(const QComboBox* box) { return box ? box->currentData().toString().toStdString() : std::string(); }

}  // namespace zelvori::screens
