#pragma once
// The kennel's messages: the compose card, the inbox (which marks what it
// shows as read) and the sent list with each message's delivery status. The
// member directory is read and the own entry's name written in the cloud.

#include "core/doc.h"
#include "training/tour_members.h"
#include "work/messages.h"

#include <QPointer>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class FirebaseRest;
class SearchPickerField;
}  // namespace zelvori

namespace zelvori::screens {

class MessagesScreen : public QWidget {
    Q_OBJECT
public:
    // With `compose` the message field takes the focus once shown. `rest`
    // reaches the directory; null: the repository's client.
    MessagesScreen(DogRepository& repo, bool compose, FirebaseRest* rest = nullptr, QWidget* parent = nullptr);

    void setTab(const std::string& tab);
    const std::string& tab() const { return _tab; }
    void setRecipient(const std::string& to);
    const std::string& recipient() const { return _to; }
    void setDog(std::optional<std::string> dogId);
    // Sends what the form holds; blanks send nothing.
    void send();
    void rebuild();
    // Completes when the directory is loaded (or could not be).
    QCoro::Task<> loadDirectory();

    const std::optional<work::Directory>& directory() const { return _dir; }
    const std::set<std::string>& fresh() const { return _fresh; }
    const std::vector<std::string>& shownIds() const { return _shown; }
    QWidget* card(const std::string& id) const;
    QPlainTextEdit* textField() const { return _text; }
    SearchPickerField* recipientPicker() const { return _toPicker; }
    SearchPickerField* dogPicker() const { return _dogPicker; }
    QPushButton* sendButton() const { return _send; }
    QPushButton* inChip() const { return _inChip; }
    QPushButton* outChip() const { return _outChip; }
    QLabel* legend() const { return _legend; }
    QLabel* emptyLabel() const { return _empty; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _composeCard();
    QWidget* _card(const std::string& id, const Doc& message);
    void _refreshRecipients();
    void _markRead();
    QCoro::Task<> _askRemove(std::string id);
    std::string _myName() const;
    FirebaseRest* _client() const;

    DogRepository& _repo;
    FirebaseRest* _rest = nullptr;
    bool _compose = false;
    bool _shownOnce = false;
    std::string _tab = "in";
    std::string _to = "all";
    std::optional<std::string> _dogId;
    std::optional<work::Directory> _dir;  // none until loaded
    MemberNames _members;                 // managers: the member list, for names
    std::vector<std::pair<std::string, QString>> _extraRecipients;  // reply targets the directory lacks
    std::set<std::string> _fresh;
    std::set<std::string> _toMark;
    bool _markQueued = false;

    QScrollArea* _scroll = nullptr;
    QVBoxLayout* _column = nullptr;
    QWidget* _list = nullptr;
    SearchPickerField* _toPicker = nullptr;
    SearchPickerField* _dogPicker = nullptr;
    QPlainTextEdit* _text = nullptr;
    QPushButton* _send = nullptr;
    QPushButton* _inChip = nullptr;
    QPushButton* _outChip = nullptr;
    QLabel* _legend = nullptr;
    QLabel* _empty = nullptr;
    std::vector<std::string> _shown;
    std::vector<std::pair<std::string, QWidget*>> _cards;
};

}  // namespace zelvori::screens
