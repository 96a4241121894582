#pragma once
// The page that brings a dog list from a CSV file into the register: pick a
// file, see what each row would do, confirm. Nothing is written before.

#include "dogs/dog_import.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class Session;
}

namespace zelvori::screens {

class DogImportScreen : public QWidget {
    Q_OBJECT
public:
    explicit DogImportScreen(DogRepository* repo, QWidget* parent = nullptr);
    explicit DogImportScreen(Session& session, QWidget* parent = nullptr);

    // Asks for a file and reads it (nothing changes when none is chosen).
    QCoro::Task<> _pick();
    // Reads a chosen file; refuses files beyond the import limit.
    void loadFile(const QString& path);
    // Builds the plan (or the error) from the file's bytes.
    void loadBytes(const QByteArray& bytes);
    // Creates the planned dogs, reports and closes the page.
    QCoro::Task<> _go();

    static QString _stateText(dogs::ImportState state);
    static QString _warnText(const std::string& code) { return dogs::importWarnText(code); }
    // Headers of the columns the last file gives nothing from.
    const std::vector<std::string>& ignoredColumns() const { return _ignored; }
    QLabel* ignoredLabel() const { return _ignoredLabel; }

    const std::optional<std::vector<dogs::PlanEntry>>& plan() const { return _plan; }
    const std::optional<QString>& error() const { return _error; }
    bool busy() const { return _busy; }
    QPushButton* pickButton() const { return _pickButton; }
    QPushButton* goButton() const { return _goButton; }
    QLabel* errorLabel() const { return _errorLabel; }
    QLabel* summaryLabel() const { return _summary; }
    // Title and subtitle of each preview card, in plan order.
    std::vector<std::pair<QString, QString>> cardTexts() const;

signals:
    void finished();

private:
    void refresh();
    void closePage();

    QPointer<DogRepository> _repo;
    std::optional<std::vector<dogs::PlanEntry>> _plan;
    std::optional<QString> _error;
    std::vector<std::string> _ignored;
    bool _busy = false;

    QPushButton* _pickButton = nullptr;
    QLabel* _errorLabel = nullptr;
    QWidget* _preview = nullptr;
    QLabel* _summary = nullptr;
    QLabel* _ignoredLabel = nullptr;
    QVBoxLayout* _cards = nullptr;
    QPushButton* _goButton = nullptr;
};

}  // namespace zelvori::screens
