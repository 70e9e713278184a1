#pragma once

#include <QEvent>

namespace shell {

class Session;

// Message by which any page asks the welcome page to stop the phone worker;
// the stopper thread sends it again with lParam 1 when it is done.
class StopWorkerEvent : public QEvent {
  public:
    static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
    explicit StopWorkerEvent(int lParam) : QEvent(kType), lParam(lParam) {}
    const int lParam;
};

// Tells the welcome page that the tool is on its way out: it shows itself with the exit text.
class WayOutEvent : public QEvent {
  public:
    static inline const QEvent::Type kType = static_cast<QEvent::Type>(QEvent::registerEventType());
    WayOutEvent() : QEvent(kType) {}
};

// Posts a stop-worker request to the welcome page.
void requestStopWorker(const Session& session);

// A page left by a system close goes back to the welcome page, which shows
// its exit text, and the phone worker is asked to stop.
void returnToWelcomeOnTheWayOut(const Session& session);

}  // namespace shell
