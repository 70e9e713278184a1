/*
 * Reaches the welcome page through events. The way-out notice is sent and handled at once, while
 * the stop request is posted for later. Nothing happens when no main page is registered.
 */
#include "stop_worker.h"

#include <QCoreApplication>

#include "shell/session.h"

namespace shell {

void requestStopWorker(const Session& session) {
    if (QWidget* welcome = session.page(PageId::Main))
        QCoreApplication::postEvent(welcome, new StopWorkerEvent(0));
}

void returnToWelcomeOnTheWayOut(const Session& session) {
    if (QWidget* welcome = session.page(PageId::Main)) {
        WayOutEvent wayOut;
        QCoreApplication::sendEvent(welcome, &wayOut);
    }
    requestStopWorker(session);
}

}  // namespace shell
