#pragma once

#include <QObject>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Calls from a worker that must wait for the window's thread (a question's answer, an
// object that only that thread may hold). Once the window closes its door, no worker
// waits for it any more: a worker waiting returns, and a later call returns at once,
// so the window's teardown can wait for its workers without running their calls.
class WindowCalls {
  public:
    // Runs call on context's thread and waits until it has run; false when the door
    // closed first, the call then never running. On context's thread it runs at once.
    bool runAndWait(QObject* context, std::function<void()> call) const;
    // On the window's thread only, so that no call is half run when it closes.
    void closeTheDoor();

  private:
    struct Door {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
    };
    std::shared_ptr<Door> door_ = std::make_shared<Door>();
};

}  // namespace platform
