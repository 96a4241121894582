#include "core/ui/field_guard.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>

namespace zelvori {

namespace {

bool isGuardedField(QObject* o) {
    return o && o->isWidgetType() && (qobject_cast<QComboBox*>(o) || qobject_cast<QAbstractSpinBox*>(o));
}

class FieldGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Polish:
                // Qt gives these fields the wheel focus: a wheel over them would focus and change them.
                if (isGuardedField(watched)) {
                    auto* w = static_cast<QWidget*>(watched);
                    if (w->focusPolicy() == Qt::WheelFocus) w->setFocusPolicy(Qt::StrongFocus);
                }
                break;
            case QEvent::Wheel:
                if (isGuardedField(watched) && !static_cast<QWidget*>(watched)->hasFocus()) {
                    // Ignored and swallowed: the application hands it on to the parents (the scroll area).
                    event->ignore();
                    return true;
                }
                break;
            default: break;
        }
        return false;
    }
};

QPointer<FieldGuard>& fieldGuardSlot() {
    static QPointer<FieldGuard> g;
    return g;
}

}  // namespace

void installFieldGuard() {
    auto* app = QCoreApplication::instance();
    if (!app || fieldGuardSlot()) return;
    auto* guard = new FieldGuard(app);
    app->installEventFilter(guard);
    fieldGuardSlot() = guard;
}

bool fieldGuardInstalled() { return !fieldGuardSlot().isNull(); }

QString literalAmpersands(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

}  // namespace zelvori
