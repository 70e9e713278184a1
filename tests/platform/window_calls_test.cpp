#include "platform/window_calls.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <tuple>
#include <utility>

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

// A closed door frees a waiting worker at once: this is ample on a loaded machine.
constexpr auto kFreedWithin = std::chrono::seconds(5);

// What workers wait on. A door that does not free them leaves them waiting for good: what
// they wait on then stays theirs, so that the test fails in seconds rather than hangs.
struct AWindowsDoors {
    platform::WindowCalls calls;
    platform::Dialogs dialogs;
    QObject window;
    std::atomic<int> waiting = 0;
    std::atomic<int> ran = 0;
};

// Work on a thread of its own that the test never joins.
std::future<bool> onAWorker(std::function<bool()> work) {
    std::packaged_task<bool()> task(std::move(work));
    std::future<bool> answer = task.get_future();
    std::thread(std::move(task)).detach();
    return answer;
}

// The window's teardown closes the door and then waits for its workers without running
// their calls: a worker waiting must return, its call never run, and a later one at once.
TEST(WindowCalls, ClosingTheDoorFreesEveryWorkerAndTheirCallsNeverRun) {
    auto doors = std::make_unique<AWindowsDoors>();
    AWindowsDoors* d = doors.get();
    d->dialogs.setAnswerer([](const platform::DialogRequest&) { return true; });
    auto callWaiting = onAWorker([d] {
        ++d->waiting;
        return d->calls.runAndWait(&d->window, [d] { ++d->ran; });
    });
    auto questionWaiting = onAWorker([d] {
        ++d->waiting;
        return d->dialogs.askOkCancel("caption", "a question nobody is left to answer");
    });
    while (d->waiting < 2) QThread::msleep(1);
    QThread::msleep(50);  // into their waits, most likely; no event runs here meanwhile
    d->calls.closeTheDoor();
    d->dialogs.closeTheDoor();
    auto later = onAWorker([d] { return d->calls.runAndWait(&d->window, [d] { ++d->ran; }); });
    const std::pair<const char*, std::future<bool>*> workers[] = {
        {"the call", &callWaiting}, {"the question", &questionWaiting}, {"the later call", &later}};
    for (const auto& [what, answer] : workers) {
        if (answer->wait_for(kFreedWithin) == std::future_status::ready) continue;
        std::ignore = doors.release();
        FAIL() << what << " still waits for the window after its door closed";
    }

    EXPECT_FALSE(callWaiting.get());
    EXPECT_FALSE(questionWaiting.get()) << "an unanswered question is Cancel";
    EXPECT_FALSE(later.get());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(d->ran, 0);
}

}  // namespace
