/*
 * A flag under a mutex with a condition variable: raise sets it and wakes every sleeper, and
 * sleepUntil returns early once the flag is set.
 */
#include "stop_signal.h"

namespace upgrade_server {

void StopSignal::raise() {
    {
        std::lock_guard lock(mutex_);
        raised_ = true;
    }
    // Notifying after the lock is released lets woken threads take the mutex at once.
    changed_.notify_all();
}

void StopSignal::reset() {
    std::lock_guard lock(mutex_);
    raised_ = false;
}

bool StopSignal::raised() const {
    std::lock_guard lock(mutex_);
    return raised_;
}

bool StopSignal::sleepUntil(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_until(lock, until, [this] { return raised_; });
}

}  // namespace upgrade_server
