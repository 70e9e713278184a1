/*
 * Gives a monotonic millisecond tick and scales fixed waits by a factor read from the environment;
 * the free functions build a Clock per call, so they read the environment each time.
 */
#include "clock.h"

#include <cstdlib>
#include <thread>

namespace platform {

std::uint64_t tickCount() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

double timeScaleFromEnvironment() {
    const char* text = std::getenv("KESTRUP_TIME_SCALE");
    if (!text) return 1.0;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // Text not starting with a number, or a negative value, falls back to 1; 0 is kept, making
    // every scaled wait zero.
    return (end != text && value >= 0.0) ? value : 1.0;
}

std::chrono::milliseconds Clock::scaled(std::chrono::milliseconds wait) const {
    // The product truncates: 3 ms at scale 0.5 gives 1 ms.
    return std::chrono::milliseconds(static_cast<long long>(wait.count() * scale_));
}

void Clock::sleep(std::chrono::milliseconds wait) const {
    std::this_thread::sleep_for(scaled(wait));
}

std::chrono::milliseconds scaled(std::chrono::milliseconds wait) { return Clock().scaled(wait); }

void sleepScaled(std::chrono::milliseconds wait) { Clock().sleep(wait); }

}  // namespace platform
