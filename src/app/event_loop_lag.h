#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

namespace shell {

// Measures how long the event loop of its thread was kept from answering: a fine timer
// ticks, and a tick that comes late by more than the reported lag tells of a block.
class EventLoopLag : public QObject {
    Q_OBJECT
  public:
    // Told of every block longer than reportAboveMs, with its length.
    using Report = std::function<void(qint64 lagMs)>;

    EventLoopLag(qint64 reportAboveMs, Report report);

    // The longest block seen so far.
    qint64 largestMs() const { return largestMs_; }

  private:
    void tick();

    const qint64 reportAboveMs_;
    Report report_;
    QTimer ticker_;
    QElapsedTimer sinceTick_;
    qint64 largestMs_ = 0;
};

}  // namespace shell
