#pragma once

#include <algorithm>
#include <chrono>

namespace net {

// How many times a transfer is tried before it counts as failed, and how long it
// waits before each try again: a pause that doubles from firstPause up to
// longestPause, so that a network that blinks for a moment does not use up
// every try at once. The pauses are fixed waits of the product: callers put
// them on the scaled clock.
struct RetryPolicy {
    int attempts = 1;
    std::chrono::milliseconds firstPause{0};
    std::chrono::milliseconds longestPause{0};

    // True when a try that has just failed, the failures-th, may be followed by another.
    constexpr bool triesAgainAfter(int failures) const { return failures < attempts; }

    // The wait before the try that follows the failures-th failure.
    constexpr std::chrono::milliseconds pauseAfter(int failures) const {
        std::chrono::milliseconds pause = firstPause;
        for (int doubled = 1; doubled < failures && pause < longestPause; ++doubled) pause *= 2;
        return std::min(pause, longestPause);
    }

    // All the pauses of a transfer that fails every try.
    constexpr std::chrono::milliseconds totalPause() const {
        std::chrono::milliseconds total{0};
        for (int failures = 1; failures < attempts; ++failures) total += pauseAfter(failures);
        return total;
    }
};

// A whole download (the firmware package, the tool update): started afresh after each
// error, from where its part files stopped. 0.5 s doubling to 8 s: the 15 pauses come
// to 95.5 s, so an outage of about a minute and a half is outlasted.
inline constexpr RetryPolicy kWholeDownload{16, std::chrono::milliseconds{500},
                                            std::chrono::milliseconds{8000}};
// One part of a download inside a worker: its reads, before the worker reports the
// part as failed. Short pauses: the whole download's pauses outlast longer outages.
inline constexpr RetryPolicy kPartTransfer{10, std::chrono::milliseconds{100},
                                           std::chrono::milliseconds{1000}};

static_assert(kWholeDownload.totalPause() >= std::chrono::minutes{1});

}  // namespace net
