#include "event_loop_lag.h"

namespace shell {
namespace {

constexpr int kTickMs = 10;

}  // namespace

EventLoopLag::EventLoopLag(qint64 reportAboveMs, Report report)
    : reportAboveMs_(reportAboveMs), report_(std::move(report)) {
    ticker_.setTimerType(Qt::PreciseTimer);
    connect(&ticker_, &QTimer::timeout, this, &EventLoopLag::tick);
    ticker_.start(kTickMs);
}

// The first tick only starts the count: what ran before the loop did is no lag of it.
void EventLoopLag::tick() {
    if (sinceTick_.isValid()) {
        const qint64 lagMs = sinceTick_.elapsed() - kTickMs;
        largestMs_ = std::max(largestMs_, lagMs);
        if (lagMs > reportAboveMs_) report_(lagMs);
    }
    sinceTick_.start();
}

}  // namespace shell
