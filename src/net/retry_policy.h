#pragma once

namespace net {

// How many times a transfer is tried before it counts as failed.
struct RetryPolicy {
    int attempts = 1;

    // True when a try that has just failed, the failures-th, may be followed by another.
    constexpr bool triesAgainAfter(int failures) const { return failures < attempts; }
};

// A whole download (the firmware package, the tool update): started afresh after each
// error, from where its part files stopped.
inline constexpr RetryPolicy kWholeDownload{16};
// One part of a download inside a worker: its reads, before the worker reports the
// part as failed.
inline constexpr RetryPolicy kPartTransfer{10};

}  // namespace net
