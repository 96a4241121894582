#pragma once
// Small pieces the race tabs share: the elevation profile of a route, a
// north-up sketch of a driven track, a text field that saves when left, and
// the yes-or-no and whole-number questions.

#include "core/doc.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;

namespace zelvori::screens {

// The route's height profile in a 140-pixel band, in the theme's accent colour.
class ElevationProfile : public QWidget {
    Q_OBJECT
public:
    explicit ElevationProfile(Doc profile, QWidget* parent = nullptr);
    // Repaints only when the points differ from those shown.
    void setProfile(Doc profile);
    const Doc& profile() const { return _profile; }
    int repaints() const { return _requests; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Doc _profile;
    int _requests = 0;
};

// A driven track in a 170-pixel band; with fewer than two points it takes no space.
class TrackSketch : public QWidget {
    Q_OBJECT
public:
    explicit TrackSketch(Doc track, QWidget* parent = nullptr);
    void setTrack(Doc track);
    const Doc& track() const { return _track; }
    static QColor lineColor() { return QColor::fromRgba(0xFF2F80ED); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _size();
    Doc _track;
};

// A labelled one-line field that hands its trimmed text to `save` on Enter
// (always) and when it loses focus (only when the text differs from the
// caller's current initial text). The shown text is set once.
class SaveOnBlurField : public QWidget {
    Q_OBJECT
public:
    using Save = std::function<void(const QString&)>;
    SaveOnBlurField(const QString& initial, const QString& label, Save save, bool enabled = true, QWidget* parent = nullptr);
    // What the caller passes now; a rebuild updates it, the field keeps its text.
    void setInitial(const QString& initial) { _initial = initial; }
    void setSave(Save save) { _save = std::move(save); }
    void setFieldEnabled(bool enabled);
    QLineEdit* edit() const { return _edit; }

    // While one lives, leaving a field saves nothing: a screen's rebuild moves
    // its fields, which takes their focus without the user leaving them.
    struct Hold {
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString _initial;
    Save _save;
    QLineEdit* _edit = nullptr;
};

// Question without title, cancel as a plain and confirm as a filled button;
// true only for confirm. Dialog object name "askYesNo".
QCoro::Task<bool> askYesNo(QWidget* context, QString question, QString cancel, QString confirm);

// A whole number, signed; "OK" confirms (Enter does not), cancelling or text
// that is not a whole number gives none. Dialog object name "askNumber".
QCoro::Task<std::optional<long long>> askNumber(QWidget* context, QString title, long long initial);

}  // namespace zelvori::screens
