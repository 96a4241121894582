/*
 * Shows a centred notice in place of the tracking page and takes over any pending track request. A
 * request is picked up through the changed signal, or by a timer just after construction if it was
 * set earlier; both lead to _take().
 */
#include "screens/training/tracking_stand_in.h"

#include "core/settings.h"
#include "screens/common/page_registry.h"
#include "training/track_request.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace zelvori::screens {

TrackingStandIn::TrackingStandIn(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("trackingStandIn"));
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    // One part of the free room goes above the text and two below, so it sits a third of the way
    // down.
    col->addStretch(1);
    auto* heading = new QLabel(zelvori::tr("nav.tracking", "Tracking"), this);
    heading->setAlignment(Qt::AlignCenter);
    QFont f = heading->font();
    f.setPointSizeF(f.pointSizeF() * 1.4);
    heading->setFont(f);
    col->addWidget(heading);
    _line = new QLabel(zelvori::tr("shell.coming", "Dieser Bereich folgt in einer späteren Version."), this);
    _line->setObjectName(QStringLiteral("standInLine"));
    _line->setProperty("muted", true);
    _line->setAlignment(Qt::AlignCenter);
    _line->setWordWrap(true);
    col->addWidget(_line);
    col->addStretch(2);
    connect(&training::trackRequest(), &training::TrackRequest::changed, this, &TrackingStandIn::_take);
    // A request made before this page existed is taken right after its first frame.
    QPointer<TrackingStandIn> self = this;
    QTimer::singleShot(0, this, [self] {
        if (self) self->_take();
    });
}

// Copies the plan before clearing the request it refers to. The check for an empty request also
// ends any repeat call that the clearing sets off.
void TrackingStandIn::_take() {
    const auto& request = training::trackRequest().value();
    if (!request) return;
    _taken = *request;
    training::trackRequest().setValue(std::nullopt);
}

void registerTrackingStandIn() {
    registerFeatureScreen("TrackingScreen", [](const ScreenArgs&, QWidget* parent) -> QWidget* { return new TrackingStandIn(parent); });
}

}  // namespace zelvori::screens
