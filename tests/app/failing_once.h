#pragma once

#include <QEvent>
#include <QObject>
#include <stdexcept>

// A handler that fails on its first user event and works afterwards.
class FailingOnce : public QObject {
  public:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        if (++events == 1) throw std::runtime_error("配置文件损坏");
        return true;
    }
    int events = 0;
};
