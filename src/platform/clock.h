#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary start, never going backwards.
std::uint64_t tickCount();

// The product's fixed waits run KESTRUP_TIME_SCALE times as long (default 1),
// so that tests can shorten them; nothing else scales time.
double timeScale();
std::chrono::milliseconds scaled(std::chrono::milliseconds wait);

// Blocks the calling thread for the scaled wait, without processing events.
void sleepScaled(std::chrono::milliseconds wait);

}  // namespace platform
