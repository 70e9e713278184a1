#include "timer_phase.h"

#include <chrono>
#include <thread>

void waitUntilCoarseTimersComeEarly() {
    using namespace std::chrono;
    // Past the 25 ms a deadline may move, and well before the middle of the half second.
    constexpr long long kFrom = 30;
    constexpr long long kUntil = 100;
    for (;;) {
        const long long phase =
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() % 500;
        if (phase >= kFrom && phase < kUntil) return;
        std::this_thread::sleep_for(milliseconds((kFrom - phase + 500) % 500));
    }
}
