#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, never going backwards.
std::uint64_t tickCount();

// KESTRUP_TIME_SCALE (default 1): tests set it small; nothing else does.
double timeScaleFromEnvironment();

// The product's fixed waits run scale times as long, so that tests can
// shorten them; nothing else scales time.
class Clock {
  public:
    explicit Clock(double scale = timeScaleFromEnvironment()) : scale_(scale) {}

    double scale() const { return scale_; }
    std::chrono::milliseconds scaled(std::chrono::milliseconds wait) const;
    // Blocks the calling thread for the scaled wait, without processing events.
    void sleep(std::chrono::milliseconds wait) const;

  private:
    double scale_;
};

// The same clock for code that runs without the program's session (the
// stand-in libraries), scaled by the environment.
std::chrono::milliseconds scaled(std::chrono::milliseconds wait);
void sleepScaled(std::chrono::milliseconds wait);

}  // namespace platform
