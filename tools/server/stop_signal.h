#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace upgrade_server {

// Lets the server's waits (slow body, rate limit, idle connections) end at once on stop.
class StopSignal {
  public:
    void raise();
    void reset();
    bool raised() const;

    // Sleeps until the time point; false when the signal was raised first.
    bool sleepUntil(std::chrono::steady_clock::time_point until);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool raised_ = false;
};

}  // namespace upgrade_server
