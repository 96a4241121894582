#pragma once
// The card of one medication entry on a dog's medication tab: schedule,
// today's give and who made it, take-backs, overdue days, and the actions
// to give now, give late and take today's give back.

#include "core/doc.h"
#include "core/ui/dialog.h"

#include <QFrame>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// "Gabe zurücknehmen": closes Accepted with the reason as typed.
class MedCorrectionDialog : public ZelvDialog {
    Q_OBJECT
public:
    static constexpr int kMaxReason = 300;
    explicit MedCorrectionDialog(QWidget* parent = nullptr);
    QLineEdit* reasonField() const { return _reason; }
    QPushButton* confirmButton() const { return _ok; }
    QLabel* counter() const { return _counter; }

private:
    void _update();
    QLineEdit* _reason = nullptr;
    QPushButton* _ok = nullptr;
    QLabel* _counter = nullptr;
};

// The reason typed, none when cancelled.
QCoro::Task<std::optional<QString>> askMedCorrection(QWidget* context);

// log: all of the dog's medLog documents, newest first, each with "_id".
QFrame* medCard(DogRepository& repo, const std::string& careId, const Doc& care, const std::vector<Doc>& log);

}  // namespace zelvori::screens
