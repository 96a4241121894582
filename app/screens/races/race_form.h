#pragma once
// Creates a race or edits its master data. Only managers may save; a status
// change is logged, and the first move away from a pre-start status freezes
// the start team.

#include "core/doc.h"

#include <QDate>
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

class RaceFormScreen : public QWidget {
    Q_OBJECT
public:
    // Without `raceId` the form creates a race.
    RaceFormScreen(DogRepository& repo, std::optional<std::string> raceId, QWidget* parent = nullptr);

    QString title() const;
    // The text input of a key ("name", "distance", …), the date and time fields included.
    QLineEdit* input(const std::string& key) const;
    // A date field's day, as the date picker sets it (kept as ISO, shown in the member's form).
    void setDay(const std::string& key, const QDate& day);
    QPlainTextEdit* notesInput() const { return _notes; }
    QComboBox* countryBox() const { return _country; }
    QComboBox* typeBox() const { return _type; }
    QComboBox* statusBox() const { return _status; }
    // The "Pflichtfeld" text under name or start date ("" when none).
    QString errorText(const std::string& key) const;
    bool countryOtherShown() const;
    QPushButton* saveButton() const { return _saveButton; }
    // Shown in place of the fields when the race is gone.
    QLabel* notFound() const { return _notFound; }
    // Statuses the status choice lets the user pick.
    QStringList pickableStatuses() const;

    void selectCountry(const std::string& code);
    void selectStatus(const std::string& status);
    void selectType(const std::string& type);

    QCoro::Task<> _save();
    QCoro::Task<bool> _confirmFinalized();
    QCoro::Task<> _pickDate(std::string key);
    QCoro::Task<> _pickTime();

signals:
    // The form is done (after a save or by the back arrow); the owner removes it.
    void closed();

private:
    QLineEdit* _line(const std::string& key, const QString& label, QWidget* parent, QWidget** row);
    QLineEdit* _picker(const std::string& key, const QString& label, bool time, QWidget* parent, QWidget** row);
    void _showNotFound();
    bool _validate();
    bool _manager() const;

    QPointer<DogRepository> _repo;
    std::optional<std::string> _raceId;
    Doc _r;                  // the race as the form opened
    QString _openDistance;   // the distance text the form opened with
    std::map<std::string, QLineEdit*> _lines;
    std::map<std::string, QLabel*> _errors;
    QPlainTextEdit* _notes = nullptr;
    QComboBox* _country = nullptr;
    QComboBox* _type = nullptr;
    QComboBox* _status = nullptr;
    QWidget* _otherRow = nullptr;
    QWidget* _body = nullptr;
    QLabel* _notFound = nullptr;
    QLabel* _title = nullptr;
    QPushButton* _saveButton = nullptr;
    bool _saving = false;
};

}  // namespace zelvori::screens
