#include "platform/window_calls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <future>

#include "platform/dialogs.h"
#include "support/event_wait.h"

namespace {

// A worker's call waits for the window's thread, and runs there.
TEST(WindowCalls, AWorkersCallRunsOnTheWindowsThreadAndIsWaitedFor) {
    platform::WindowCalls calls;
    QObject window;
    QThread* ranOn = nullptr;
    auto worker = std::async(std::launch::async, [&] {
        const bool ran = calls.runAndWait(&window, [&] { ranOn = QThread::currentThread(); });
        return ran && ranOn != nullptr;  // seen by the worker once it returns
    });
    ASSERT_TRUE(processEventsUntil([&] {
        return worker.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_TRUE(worker.get());
    EXPECT_EQ(ranOn, window.thread());
}

// The window's teardown closes the door and then waits for its workers without running
// their calls: a worker waiting must return, its call never run, and a later one at once.
TEST(WindowCalls, ClosingTheDoorFreesEveryWorkerAndTheirCallsNeverRun) {
    platform::WindowCalls calls;
    platform::Dialogs dialogs;
    dialogs.setAnswerer([](const platform::DialogRequest&) { return true; });
    QObject window;
    std::atomic<int> ran = 0;
    std::atomic<int> waiting = 0;
    auto callWaiting = std::async(std::launch::async, [&] {
        ++waiting;
        return calls.runAndWait(&window, [&] { ++ran; });
    });
    auto questionWaiting = std::async(std::launch::async, [&] {
        ++waiting;
        return dialogs.askOkCancel("caption", "a question nobody is left to answer");
    });
    while (waiting < 2) QThread::msleep(1);
    QThread::msleep(50);  // into their waits, most likely; no event runs here meanwhile
    calls.closeTheDoor();
    dialogs.closeTheDoor();
    EXPECT_FALSE(callWaiting.get());
    EXPECT_FALSE(questionWaiting.get()) << "an unanswered question is Cancel";
    auto later = std::async(std::launch::async, [&] { return calls.runAndWait(&window, [&] { ++ran; }); });
    EXPECT_FALSE(later.get());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 0);
}

}  // namespace
