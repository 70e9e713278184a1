/*
 * Builds mouse events the way the window system delivers them and sends them straight to a widget,
 * so tests can press buttons without a real pointer.
 */
#include "mouse_events.h"

#include <QCoreApplication>
#include <QMouseEvent>

void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, QPointF at) {
    // During a press the button is reported as held; after a release none is.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons();
    QMouseEvent event(type, at, target->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

void click(QWidget* target) {
    // For a 34 by 20 widget the middle is (17, 10).
    const QPointF middle = QRectF(target->rect()).center();
    sendMouse(target, QEvent::MouseButtonPress, Qt::LeftButton, middle);
    sendMouse(target, QEvent::MouseButtonRelease, Qt::LeftButton, middle);
}
