#pragma once

#include <atomic>
#include <memory>

#include "platform/manual_reset_event.h"

namespace shell {

// The phone worker as the shell sees it: asked to end, then waited for. It
// is never killed.
class PhoneWorker {
  public:
    virtual ~PhoneWorker() = default;
    virtual void requestTerminate() = 0;
    virtual void waitUntilEnded() = 0;
};

// What every page shares for the whole run.
struct ShellState {
    // Set at the start of every quit; the welcome page's close then skips its question.
    std::atomic<bool> quitFlag{false};
    // Created the first time the welcome page is shown; tells the phone worker to end.
    std::unique_ptr<platform::ManualResetEvent> workerStopEvent;
    // Set by the stopper thread once the phone worker has ended.
    std::atomic<bool> workerStopped{false};
    // Created and owned by the phone check page.
    std::atomic<PhoneWorker*> phoneWorker{nullptr};
};

}  // namespace shell

namespace shell {

// The run's shared state.
ShellState& state();

// A fresh state, as at program start (each wizard begins with one).
void resetState();

}  // namespace shell
