#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

// An event that stays signalled once set, until reset; waiters wake on set.
// Plain C++: the upgrade server uses it too.
class ManualResetEvent {
  public:
    void set();
    void reset();
    bool isSet() const;
    // True when the event was set within the wait.
    bool waitFor(std::chrono::milliseconds timeout) const;
    // True when the event was set before the time point.
    bool waitUntil(std::chrono::steady_clock::time_point until) const;
    void wait() const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool signalled_ = false;
};

}  // namespace platform
