#pragma once
// The dialog in which a member asks for leave or reports sick.

#include "core/doc.h"
#include "core/ui/dialog.h"

#include <QDate>
#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// The pickers' range.
inline const QDate kLeaveFirstDay{2020, 1, 1};
inline const QDate kLeaveLastDay{2100, 1, 1};

class LeaveRequestDialog : public ZelvDialog {
    Q_OBJECT
public:
    // `presetFrom` is a day (ISO or dd.mm.yyyy); today when it does not read.
    LeaveRequestDialog(DogRepository& repo, const Doc& presetFrom, QWidget* parent = nullptr);

    const std::string& kind() const { return _kind; }
    QDate firstDay() const { return _from; }
    std::optional<QDate> lastDay() const { return _to; }
    void setKind(const std::string& kind);
    void setFirstDay(QDate day);
    void setLastDay(QDate day);

    QComboBox* kindBox() const { return _kindBox; }
    QPushButton* fromButton() const { return _fromButton; }
    QPushButton* toButton() const { return _toButton; }
    QPlainTextEdit* noteField() const { return _note; }
    QLabel* hintLabel() const { return _hint; }
    // Hidden until a send fails.
    QLabel* errorLabel() const { return _error; }
    QPushButton* sendButton() const { return _send; }

    // Checks the input; sends the request and closes, or shows why not and stays open.
    bool send();
    QCoro::Task<> pickFirst();
    QCoro::Task<> pickLast();

private:
    void _refresh();

    QPointer<DogRepository> _repo;
    std::string _kind = "vacation";
    QDate _from;
    std::optional<QDate> _to;
    QComboBox* _kindBox = nullptr;
    QPushButton* _fromButton = nullptr;
    QPushButton* _toButton = nullptr;
    QPlainTextEdit* _note = nullptr;
    QLabel* _hint = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _send = nullptr;
};

// Opens the dialog over `context`; after a sent request a short notice, when
// `context` still shows.
QCoro::Task<> requestLeaveDialog(QWidget* context, DogRepository& repo, Doc presetFrom = Doc());

}  // namespace zelvori::screens
