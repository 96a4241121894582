#pragma once
// The weather of one plan's day: fetched from the forecast or entered by
// hand, saved into the plan's "weather".

#include "core/doc.h"
#include "core/ui/dialog.h"

#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zelvori {
class Session;
}

namespace zelvori::screens {

class WeatherDialog : public ZelvDialog {
    Q_OBJECT
public:
    WeatherDialog(Session& session, std::string planId, Doc plan, QWidget* parent = nullptr);

    // The forecast button's work: the kennel position's forecast for the plan's day into the fields.
    QCoro::Task<> fetch();
    // Writes the fields into the plan (or removes its weather) and closes.
    void save();

    QPushButton* fetchButton() const { return _fetch; }
    QPushButton* saveButton() const { return _save; }
    QLabel* statusLabel() const { return _status; }
    QLineEdit* lowField() const { return _low.edit; }
    QLineEdit* highField() const { return _high.edit; }
    QComboBox* windBox() const { return _wind; }
    QComboBox* precipBox() const { return _precip; }
    QComboBox* trailBox() const { return _trail; }
    QLineEdit* noteField() const { return _note; }
    bool busy() const { return _busy; }

private:
    // A temperature field with the value its text was last set from, so an
    // untouched field saves that value and not its whole-degree text.
    struct TempField {
        QLineEdit* edit = nullptr;
        QString shownText;
        std::optional<double> value;
    };
    void _setTemp(TempField& f, const Doc& celsius);
    std::optional<double> _readTemp(const TempField& f) const;
    void _setStatus(const QString& text);

    QPointer<Session> _session;
    std::string _planId;
    Doc _plan;
    Doc _stored;
    bool _busy = false;

    QPushButton* _fetch = nullptr;
    QPushButton* _save = nullptr;
    QLabel* _status = nullptr;
    TempField _low, _high;
    QComboBox* _wind = nullptr;
    QComboBox* _precip = nullptr;
    QComboBox* _trail = nullptr;
    QLineEdit* _note = nullptr;
};

// Opens the weather dialog of plan `planId` and completes when it has
// closed; does nothing when the repository holds no such plan.
QCoro::Task<> weatherDialog(QWidget* context, Session& session, std::string planId);

}  // namespace zelvori::screens
