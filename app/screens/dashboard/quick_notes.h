#pragma once
// Quick notes: a member's short personal reminders on the dashboard. The
// board shows the member's own eight newest notes as sticky cards; the
// dialog creates a note or edits one.

#include "core/ui/dialog.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace zelvori {
class DogRepository;
}

namespace zelvori::screens {

// The note dialog: without an id a new note, with one an edit starting from `text`.
class QuickNoteDialog : public ZelvDialog {
    Q_OBJECT
public:
    QuickNoteDialog(DogRepository& repo, std::optional<std::string> id, const QString& text, QWidget* parent = nullptr);
    QPlainTextEdit* field() const { return _field; }
    QPushButton* saveButton() const { return _save; }
    QPushButton* cancelButton() const { return _cancel; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _onSave();
    void _keepToLimit();
    void _fitLines();

    QPointer<DogRepository> _repo;
    std::optional<std::string> _id;
    QString _original;
    QPlainTextEdit* _field = nullptr;
    QPushButton* _save = nullptr;
    QPushButton* _cancel = nullptr;
    bool _limiting = false;
};

// Opens the dialog over `context`; completes when it closes.
QCoro::Task<> editQuickNote(QWidget* context, DogRepository& repo, std::optional<std::string> id = std::nullopt,
                            QString text = {});

// The notes board; takes no space without notes. Dialogs open over
// `dialogHost`, which outlives the board's rebuilds.
class PostIts : public QWidget {
    Q_OBJECT
public:
    PostIts(DogRepository& repo, QWidget* dialogHost, QWidget* parent = nullptr);
    static constexpr int kCardWidth = 220;
    int shownCount() const { return _shown; }

private:
    int _shown = 0;
};

}  // namespace zelvori::screens
