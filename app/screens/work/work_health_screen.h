#pragma once
// The staff health report: anyone on shift records what they noticed about
// one or more dogs with an urgency. Each report becomes an observation per
// dog; an urgent one also alerts the kennel with a message. Below the form
// the recent reports. The form keeps its inputs while the repository changes;
// the urgent card, the dogs' lights and the list follow each change.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogMultiPicker;
class DogRepository;
class Session;
}  // namespace zelvori

namespace zelvori::screens {

class WorkHealthScreen : public QWidget {
    Q_OBJECT
public:
    explicit WorkHealthScreen(Session& session, QWidget* parent = nullptr);

    static constexpr int kMaxText = 600;

    // The form's inputs, as a user sets them.
    void toggleDog(const std::string& id, bool on);
    void setKind(const std::string& kind);
    void setUrgency(const std::string& urgency);
    void _save();
    void cancel();
    void refresh();

    // --- for tests
    const std::vector<std::string>& selected() const { return _selected; }
    std::string kind() const;
    const std::string& urgency() const { return _urgency; }
    DogMultiPicker* picker() const { return _picker; }
    QComboBox* kindBox() const { return _kindBox; }
    QPlainTextEdit* textField() const { return _text; }
    QPushButton* urgencyButton(const std::string& urgency) const;
    QPushButton* saveButton() const { return _saveBtn; }
    QPushButton* cancelButton() const { return _cancelBtn; }
    QLabel* errorLabel() const { return _error; }
    QLabel* successLabel() const { return _success; }
    QWidget* urgentBox() const { return _urgentBox; }
    QWidget* recentBox() const { return _recentBox; }

private:
    void _follow(DogRepository* repo);
    void _fillRecent();
    void _fillUrgent();
    void _setLines(const QString& error, const QString& success);

    QPointer<Session> _session;
    QPointer<DogRepository> _repo;
    std::vector<std::string> _selected;  // in the order of selection
    std::string _urgency = "normal";

    QWidget* _urgentBox = nullptr;
    DogMultiPicker* _picker = nullptr;
    QComboBox* _kindBox = nullptr;
    QPlainTextEdit* _text = nullptr;
    QButtonGroup* _urgencies = nullptr;
    QLabel* _error = nullptr;
    QLabel* _success = nullptr;
    QPushButton* _saveBtn = nullptr;
    QPushButton* _cancelBtn = nullptr;
    QWidget* _recentBox = nullptr;
};

}  // namespace zelvori::screens
