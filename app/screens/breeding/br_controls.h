#pragma once
// The controls every breeding form and tab is built from, so they look and
// behave alike: today's day, the yes/no question, the short message, the
// date field, the dialog frame with its save protocol, text and choice
// fields, the dam-and-sire block with its state, the dog choice lists and
// the status colours.

#include "breeding/br_store.h"
#include "core/ui/dialog.h"

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zelvori {
class DogRepository;
class SearchPickerField;
struct PickItem;
}

namespace zelvori::screens {

// Today's local day as "YYYY-MM-DD".
std::string brTodayIso();
// A question with "Abbrechen" and a filled yes button ("Ja" by default); true only for yes.
QCoro::Task<bool> brConfirm(QWidget* context, QString text, std::optional<QString> yes = std::nullopt);
// A short message at the bottom of the context's window. A message already
// showing runs its full time; the next one follows it.
void brToast(QWidget* context, const QString& text);

// A calendar dialog; none when cancelled. `initial` is clamped into the range.
QCoro::Task<std::optional<QDate>> brPickDay(QWidget* context, QDate initial, QDate first, QDate last);

// A framed field showing an ISO day as DD.MM.YYYY; a tap picks a day, a clear
// button (when clearable and set) empties it.
class BrDateField : public QFrame {
    Q_OBJECT
public:
    using Changed = std::function<void(const std::string&)>;
    BrDateField(const QString& label, std::string value, Changed onChanged, bool clearable, QWidget* parent = nullptr);
    void setValue(std::string value);
    const std::string& value() const { return _value; }
    QString shownText() const;
    void setRange(QDate first, QDate last) { _first = first; _last = last; }
    QToolButton* clearButton() const { return _clear; }
    // The clear button is offered (clearable and set); else the calendar symbol shows.
    bool showsClear() const { return _clearable && !_value.empty(); }
    QCoro::Task<> pick();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _refresh();
    std::string _value;
    Changed _onChanged;
    bool _clearable;
    QDate _first{1990, 1, 1}, _last{2100, 1, 1};
    QLabel* _text = nullptr;
    QToolButton* _clear = nullptr;
};

// --- status colours ---

inline const QColor kBrGreen{0x2E, 0x7D, 0x32};
inline const QColor kBrRed{0xC6, 0x28, 0x28};
inline const QColor kBrOrange{0xEF, 0x6C, 0x00};
inline const QColor kBrBlueGrey{0x60, 0x7D, 0x8B};

// Green for confirmed/done states, red for ended ones, orange for those
// waiting on a result, blue-grey for everything else.
QColor brStatusColor(const std::string& status);

// --- the dialog frame ---

// A breeding dialog: the caller's body over an error line, "Abbrechen" (or
// only "Schließen" with noSave) and "Speichern". "Speichern" asks the reader;
// a reader that calls its fail callback keeps the dialog open with that
// message, one that takes a result closes it.
class BrModal : public ZelvDialog {
    Q_OBJECT
public:
    using Redraw = std::function<void()>;
    using Body = std::function<QWidget*(QWidget* context, const Redraw& redraw)>;
    using Fail = std::function<void(const QString&)>;
    // True when it took a result.
    using Reader = std::function<bool(const Fail&)>;

    BrModal(QWidget* parent, const QString& title, Body body, bool noSave, Reader read);

    // Builds the body anew in place of the old one.
    void redraw();
    // "Speichern".
    void save();
    // The message under the body; empty when none.
    QString error() const;
    QPushButton* saveButton() const { return _save; }
    QPushButton* closeButton() const { return _close; }
    QWidget* body() const { return _bodyWidget; }

    // Opens it (deleted when closed); true when it closed with a result.
    static QCoro::Task<bool> run(QPointer<BrModal> dialog);

private:
    Body _body;
    Reader _read;
    QVBoxLayout* _col = nullptr;
    QWidget* _bodyWidget = nullptr;
    QLabel* _error = nullptr;
    QPushButton* _save = nullptr;
    QPushButton* _close = nullptr;
};

// The frame awaited: the reader's result, or none when the dialog was
// cancelled, dismissed or has no reader.
template <class T>
QCoro::Task<std::optional<T>> brModal(QWidget* context, BrModal::Body body, QString title, bool noSave = false,
                                       std::function<std::optional<T>(const BrModal::Fail&)> read = {}) {
    auto result = std::make_shared<std::optional<T>>();
    BrModal::Reader reader;
    if (read)
        reader = [read = std::move(read), result](const BrModal::Fail& fail) {
            *result = read(fail);
            return result->has_value();
        };
    QPointer<BrModal> dialog = new BrModal(context, title, std::move(body), noSave, std::move(reader));
    const bool taken = co_await BrModal::run(dialog);
    if (!taken) co_return std::nullopt;
    co_return std::move(*result);
}

// --- fields ---

// A text that outlives the fields drawn on it, so a redraw keeps what was typed.
class BrTextInput : public QObject {
    Q_OBJECT
public:
    explicit BrTextInput(QString text = {}, QObject* parent = nullptr) : QObject(parent), _text(std::move(text)) {}
    const QString& text() const { return _text; }
    void setText(const QString& text);

signals:
    void textChanged(const QString& text);

private:
    QString _text;
};

struct BrTextOpts {
    QString hint;
    std::optional<Qt::InputMethodHints> kt;  // keyboard kind
    int lines = 1;
};

// A labelled text field on `input` (a multi-line one when lines > 1).
QWidget* brText(BrTextInput* input, const QString& label, const BrTextOpts& opts = {});

// A labelled choice field; a value that is not among the choices shows nothing.
class BrSelect : public QWidget {
    Q_OBJECT
public:
    using Changed = std::function<void(const std::string&)>;
    BrSelect(const QString& label, std::string value, breeding::BrLabels choices, Changed onChanged, QWidget* parent = nullptr);
    // Shows `value` among `choices` (the list is replaced only when it differs).
    void setChoices(std::string value, breeding::BrLabels choices);
    const std::string& value() const { return _value; }
    const breeding::BrLabels& choices() const { return _choices; }
    // The label of the shown choice; empty when none.
    QString shownText() const;
    QComboBox* box() const { return _box; }
    // Picks the choice with this value as a user would.
    void choose(const std::string& value);

private:
    void _fill();
    std::string _value;
    breeding::BrLabels _choices;
    Changed _onChanged;
    QComboBox* _box = nullptr;
};
BrSelect* brSelect(const QString& label, std::string value, breeding::BrLabels choices, BrSelect::Changed onChanged);

// A bold caption with a little room above and below.
QLabel* brLabel(const QString& text);

// Picker items over brDogChoices: a dog already chosen stays choosable, dogs
// out of breeding come last, dead dogs carry " ✝".
std::vector<PickItem> brDogPickItems(const breeding::BrData& data, const breeding::BrEntries& entries,
                                     const std::string& currentId);

// --- dam and sire ---

// The sire choice of an external dog.
inline constexpr const char* kBrExtSire = "__ext";

// The state of a dam-and-sire block. Notifies after set, setDam and
// setSireSel and when the external name or kennel is typed; the
// registration number does not change what the block shows, so it does not.
class BrPairController : public QObject {
    Q_OBJECT
public:
    explicit BrPairController(std::string damId = {}, const std::optional<breeding::BrSire>& sire = std::nullopt,
                              QObject* parent = nullptr);

    void set(std::string damId, const breeding::BrSire& sire);
    void setDam(std::string id);
    void setSireSel(std::string choice);

    const std::string& damId() const { return _damId; }
    // A register id, kBrExtSire, or empty for none.
    const std::string& sireSel() const { return _sireSel; }
    BrTextInput* extName() const { return _name; }
    BrTextInput* extKennel() const { return _kennel; }
    BrTextInput* extReg() const { return _reg; }

    breeding::BrSire sire() const;
    struct SireRead {
        std::optional<QString> error;
        std::optional<breeding::BrSire> sire;
    };
    // Exactly one of the two is set.
    SireRead readSire() const;
    // The sire when a dam is chosen and the sire reads; otherwise `fail` hears why.
    std::optional<breeding::BrSire> readPair(const std::function<void(const QString&)>& fail) const;
    // Releases the inputs and the controller (later, as the dialog closes).
    void dispose();

signals:
    void changed();

private:
    void _fill(const std::optional<breeding::BrSire>& sire);
    std::string _damId;
    std::string _sireSel;
    BrTextInput* _name = nullptr;
    BrTextInput* _kennel = nullptr;
    BrTextInput* _reg = nullptr;
    bool _quiet = false;
};

// The dam picker, the sire choice, the external sire's fields and the
// relationship box, redrawn whenever the controller notifies. Every redraw
// reads the repository afresh; a repository gone meanwhile leaves it as it is.
class BrPairFields : public QWidget {
    Q_OBJECT
public:
    BrPairFields(BrPairController* controller, DogRepository* repo, QWidget* parent = nullptr);

    SearchPickerField* damField() const { return _dam; }
    BrSelect* sireField() const { return _sire; }
    QWidget* extFields() const { return _ext; }
    // The relationship box; null while it is hidden.
    QWidget* relBox() const { return _rel; }
    int redraws() const { return _redraws; }

private:
    void _refresh();
    QPointer<BrPairController> _c;
    QPointer<DogRepository> _repo;
    SearchPickerField* _dam = nullptr;
    BrSelect* _sire = nullptr;
    QWidget* _ext = nullptr;
    QVBoxLayout* _relSlot = nullptr;
    QWidget* _rel = nullptr;
    int _redraws = 0;
};

}  // namespace zelvori::screens
