#pragma once
// The two values the dashboard keeps for the whole program run, never stored:
// the shown day's offset from today and whether the getting-started card was
// hidden. Each notifies only when its value changes.

#include <QObject>

namespace zelvori::dashboard {

class DashDay : public QObject {
    Q_OBJECT
public:
    int value() const { return _value; }
    void set(int value);
signals:
    void changed();

private:
    int _value = 0;
};
DashDay& dashDay();

class StartHidden : public QObject {
    Q_OBJECT
public:
    bool value() const { return _value; }
    void set(bool value);
signals:
    void changed();

private:
    bool _value = false;
};
StartHidden& startHidden();

}  // namespace zelvori::dashboard
