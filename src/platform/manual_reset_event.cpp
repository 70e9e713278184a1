/*
 * A manual-reset event built from one mutex, a condition variable and a flag. Every wait checks
 * the flag under the mutex, so a set that comes before the wait is not missed.
 */
#include "manual_reset_event.h"

namespace platform {

void ManualResetEvent::set() {
    {
        std::lock_guard lock(mutex_);
        signalled_ = true;
    }
    // Waiters are notified after the lock is released, so a woken waiter need not block on it
    // again.
    changed_.notify_all();
}

void ManualResetEvent::reset() {
    std::lock_guard lock(mutex_);
    signalled_ = false;
}

bool ManualResetEvent::isSet() const {
    std::lock_guard lock(mutex_);
    return signalled_;
}

bool ManualResetEvent::waitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return signalled_; });
}

bool ManualResetEvent::waitUntil(std::chrono::steady_clock::time_point until) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, until, [this] { return signalled_; });
}

void ManualResetEvent::wait() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return signalled_; });
}

}  // namespace platform
