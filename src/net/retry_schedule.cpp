/*
 * Runs a RetryPolicy on a single-shot timer: afterFailure counts a failure and arms the timer with
 * the policy's pause, scaled by the clock; the timeout runs the stored retry once.
 */
#include "retry_schedule.h"

#include <utility>

namespace net {

RetrySchedule::RetrySchedule(RetryPolicy policy, const platform::Clock& clock, QObject* parent)
    : QObject(parent), policy_(policy), clock_(clock) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        // exchange empties tryAgain_ before the call, so a retry that fails and schedules the next
        // one keeps that new callback.
        if (tryAgain_) std::exchange(tryAgain_, nullptr)();
    });
}

void RetrySchedule::begin() {
    timer_.stop();
    tryAgain_ = nullptr;
    failures_ = 0;
}

bool RetrySchedule::afterFailure(std::function<void()> tryAgain) {
    if (finished()) return false;
    ++failures_;
    if (!policy_.triesAgainAfter(failures_)) return false;
    tryAgain_ = std::move(tryAgain);
    timer_.start(clock_.scaled(policy_.pauseAfter(failures_)));
    return true;
}

void RetrySchedule::finish() {
    timer_.stop();
    tryAgain_ = nullptr;
    // finished() now holds, so a later afterFailure returns false.
    failures_ = policy_.attempts;
}

}  // namespace net
