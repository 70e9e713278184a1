#pragma once

#include <QPointF>
#include <QWidget>

// A press or a release of one mouse button, delivered to the widget as the
// window system would deliver it.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, QPointF at);

// A left press and release in the middle of the widget.
void click(QWidget* target);
