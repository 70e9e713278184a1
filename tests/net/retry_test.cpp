// How a transfer tries again: pauses that grow, a schedule on the window's
// thread, and a shown percentage that never goes back.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <vector>

#include "net/download_percent.h"
#include "net/retry_policy.h"
#include "net/retry_schedule.h"
#include "support/event_wait.h"

using namespace std::chrono;

TEST(RetryPolicy, PausesDoubleUpToTheirCeiling) {
    const std::vector<milliseconds::rep> whole = {500,  1000, 2000, 4000, 8000,
                                                  8000, 8000, 8000, 8000};
    for (size_t failures = 1; failures <= whole.size(); ++failures)
        EXPECT_EQ(net::kWholeDownload.pauseAfter(static_cast<int>(failures)).count(),
                  whole[failures - 1])
            << failures;
    // Fifteen pauses between sixteen tries outlast an outage of a minute and a half.
    EXPECT_EQ(net::kWholeDownload.totalPause(), milliseconds(95500));
    EXPECT_EQ(net::kPartTransfer.totalPause(), milliseconds(100 + 200 + 400 + 800 + 5 * 1000));
}

// Runs a schedule of `policy` at a hundredth of real time whose tries all fail.
struct FailingTransfer {
    explicit FailingTransfer(net::RetryPolicy policy) : schedule(policy, clock) {}

    void fail() {
        if (!schedule.afterFailure([this] {
                triedAt.push_back(sinceStart.elapsed());
                fail();
            }))
            gaveUp = true;
    }

    platform::Clock clock{0.01};
    net::RetrySchedule schedule;
    QElapsedTimer sinceStart;
    std::vector<qint64> triedAt;
    bool gaveUp = false;
};

TEST(RetrySchedule, EachTryWaitsItsPauseAndTheLastFailureGivesUp) {
    FailingTransfer transfer(net::RetryPolicy{5, milliseconds(2000), milliseconds(8000)});
    transfer.schedule.begin();
    transfer.sinceStart.start();
    transfer.fail();
    EXPECT_TRUE(transfer.schedule.waiting());
    ASSERT_TRUE(processEventsUntil([&] { return transfer.gaveUp; }));

    // Scaled pauses of 20, 40, 80 and 80 ms: each try comes no earlier than its pause.
    const std::vector<qint64> earliest = {20, 60, 140, 220};
    ASSERT_EQ(transfer.triedAt.size(), earliest.size());
    for (size_t i = 0; i < earliest.size(); ++i)
        EXPECT_GE(transfer.triedAt[i], earliest[i]) << "try " << i + 2;
    EXPECT_EQ(transfer.schedule.failures(), 5);
    EXPECT_TRUE(transfer.schedule.finished());
}

TEST(RetrySchedule, AFinishedTransferNeverTriesAgain) {
    FailingTransfer transfer(net::RetryPolicy{16, milliseconds(500), milliseconds(500)});
    transfer.schedule.begin();
    transfer.sinceStart.start();
    transfer.fail();
    transfer.schedule.finish();
    processEventsUntil([] { return false; }, 100);
    EXPECT_TRUE(transfer.triedAt.empty());
    EXPECT_FALSE(transfer.schedule.afterFailure([] { ADD_FAILURE() << "tried after its end"; }));

    // A new transfer counts afresh.
    transfer.schedule.begin();
    EXPECT_EQ(transfer.schedule.failures(), 0);
    EXPECT_TRUE(transfer.schedule.afterFailure([] {}));
}

TEST(ShownPercent, NeverGoesBackWithinOneDownload) {
    struct Step {
        qint64 position;
        qint64 max;
        int index;
        std::optional<qint64> shown;
    };
    const Step steps[] = {
        {0, 1000, 0, std::nullopt},    // nothing yet
        {500, 1000, 0, 50},            // half
        {500, 0, 0, std::nullopt},     // no size: nothing
        {100, 1000, 0, std::nullopt},  // the part begun again from its first byte
        {499, 1000, 0, std::nullopt},  // still below what was shown
        {510, 1000, 0, 51},            // past it
        {200, 1000, 1, 71},            // a second part adds its share
        {800, 1000, 0, 100},           // both parts together: the whole
    };
    download::ShownPercent percent;
    percent.begin();
    for (const Step& step : steps)
        EXPECT_EQ(percent.afterProgress(step.position, step.max, step.index), step.shown)
            << step.position << " of part " << step.index;
    percent.begin();
    EXPECT_EQ(percent.afterProgress(100, 1000, 0), 10) << "a new download shows from 0";
}
