#pragma once
// Small shared controls of the breeding forms: today's day, the yes/no
// question, the short message, the day picker and the date field.

#include <QDate>
#include <QFrame>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QLabel;
class QToolButton;

namespace zelvori::screens {

// Today's local day as "YYYY-MM-DD".
std::string brTodayIso();
// A question with "Abbrechen" and a filled yes button ("Ja" by default); true only for yes.
QCoro::Task<bool> brConfirm(QWidget* context, QString text, std::optional<QString> yes = std::nullopt);
// A short message at the bottom of the context's window.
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

}  // namespace zelvori::screens
