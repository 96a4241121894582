#pragma once
// The dialog that records a new absence of a member or changes, extends one;
// after saving it lists the member's plans and tasks inside the absence.

#include "core/doc.h"
#include "core/ui/dialog.h"

#include <QDate>
#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// The pickers' range.
inline const QDate kAbsenceFirstDay{2020, 1, 1};
inline const QDate kAbsenceLastDay{2100, 1, 1};

class AbsenceEditor : public ZelvDialog {
    Q_OBJECT
public:
    // With `id` it edits that absence (extends it with `extend`); the presets
    // propose kind and start of a new one.
    AbsenceEditor(DogRepository& repo, std::string name, std::string uid, bool extend, std::optional<std::string> id,
                  std::optional<std::string> presetFrom, std::optional<std::string> presetKind, QWidget* parent = nullptr);

    const std::string& kind() const { return _kind; }
    QDate start() const { return _start; }
    std::optional<QDate> end() const { return _end; }
    // The stored absence being edited; none for a new one.
    const std::optional<Doc>& record() const { return _record; }
    const std::optional<std::string>& id() const { return _id; }

    void setKind(const std::string& kind);
    void setStart(QDate day);
    // A chosen end (none: open end) re-opens an absence that was ended early.
    void setEnd(std::optional<QDate> day);

    QComboBox* kindBox() const { return _kindBox; }
    QPushButton* startButton() const { return _startButton; }
    QPushButton* endButton() const { return _endButton; }
    QPushButton* openEndButton() const { return _openEnd; }
    QPlainTextEdit* reasonField() const { return _reason; }
    QPushButton* saveButton() const { return _save; }

    // Checks the input, saves and closes; an end before the start (or a
    // member who may not record absences) keeps it open with a notice.
    QCoro::Task<> save();
    QCoro::Task<> pickStart();
    QCoro::Task<> pickEnd();

    // What was saved: uid's absence from..to (to "" = open end) and its early end.
    struct Saved {
        std::string id;
        std::string from;
        std::string to;
        std::optional<std::string> endedOn;
    };
    const std::optional<Saved>& saved() const { return _saved; }

private:
    void _refresh();

    QPointer<DogRepository> _repo;
    std::string _name;
    std::string _uid;
    bool _extend = false;
    std::optional<std::string> _id;
    std::optional<Doc> _record;
    std::string _kind;
    QDate _start;
    std::optional<QDate> _end;
    bool _endChosen = false;
    bool _busy = false;
    std::optional<Saved> _saved;

    QComboBox* _kindBox = nullptr;
    QPushButton* _startButton = nullptr;
    QPushButton* _endButton = nullptr;
    QPushButton* _openEnd = nullptr;
    QPlainTextEdit* _reason = nullptr;
    QPushButton* _save = nullptr;
};

// Opens the editor over `context`; after a save the follow-up (the conflict
// list or a short notice) while `context` still shows. Completes after that,
// or after cancelling.
QCoro::Task<> editAbsence(QWidget* context, DogRepository& repo, std::string name, std::string uid, bool extend = false,
                          std::optional<std::string> id = std::nullopt, std::optional<std::string> presetFrom = std::nullopt,
                          std::optional<std::string> presetKind = std::nullopt);

}  // namespace zelvori::screens
