#pragma once

#include <QObject>
#include <QTimer>
#include <functional>

#include "net/retry_policy.h"
#include "platform/clock.h"

namespace net {

// Counts a transfer's failures on the window's thread and starts the next try
// after the policy's pause, by a timer: the window answers while it waits.
class RetrySchedule : public QObject {
    Q_OBJECT
  public:
    // The clock outlives the schedule.
    RetrySchedule(RetryPolicy policy, const platform::Clock& clock, QObject* parent = nullptr);

    // A new transfer: no failures counted, no try pending.
    void begin();
    // The transfer's last try failed. Schedules `tryAgain` after the pause and
    // returns true, or returns false when every try is used up.
    bool afterFailure(std::function<void()> tryAgain);
    // No further try: the transfer ended for good (done, refused, given up).
    void finish();

    bool finished() const { return failures_ >= policy_.attempts; }
    bool waiting() const { return timer_.isActive(); }
    int failures() const { return failures_; }

  private:
    RetryPolicy policy_;
    const platform::Clock& clock_;
    QTimer timer_;
    int failures_ = 0;
    std::function<void()> tryAgain_;
};

}  // namespace net
