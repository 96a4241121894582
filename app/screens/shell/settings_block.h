#pragma once
// The settings section of the account view: this machine's settings and the
// kennel configuration form shared by all members.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zelvori {

class Session;

class SettingsBlock : public QWidget {
    Q_OBJECT
public:
    explicit SettingsBlock(Session& session, QWidget* parent = nullptr);
    ~SettingsBlock() override;

    QLineEdit* input(const std::string& key) const;
    QLabel* message() const { return _message; }
    QPushButton* saveButton() const { return _save; }
    QPushButton* locateButton() const { return _locate; }
    bool busy() const { return _busy; }

    void save();
    void locate();

private:
    struct Text;
    void _buildDevice(QVBoxLayout* outer);
    void _refreshDevice();
    QLabel* _heading(const char* key, const char* fallback);
    template <typename T>
    QWidget* _segmented(const QString& name, std::vector<std::pair<Text, T>> options, std::function<T()> current,
                        std::function<void(const T&)> choose);
    void _buildCfg(QVBoxLayout* col);
    void _setBusy(bool on);
    Session& _session;
    QWidget* _device = nullptr;
    // What follows a settings change in the device part: texts, chosen chips, shown rows.
    std::vector<std::function<void()>> _refreshers;
    std::map<std::string, QLineEdit*> _inputs;
    QLabel* _message = nullptr;
    QPushButton* _save = nullptr;
    QPushButton* _locate = nullptr;
    bool _busy = false;
    int _locateRun = 0;
};

}  // namespace zelvori
