/*
 * Runs a worker's call on a context object's thread and blocks until it has run, or until the
 * shared door closes before the call started.
 */
#include "platform/window_calls.h"

#include <QThread>

namespace platform {

bool WindowCalls::runAndWait(QObject* context, std::function<void()> call) const {
    // Posting and waiting on the same thread would never return, as the queued call could not run
    // while this thread waits.
    if (QThread::currentThread() == context->thread()) {
        call();
        return true;
    }
    struct Job {
        std::function<void()> call;
        bool started = false;
        bool finished = false;
    };
    // Shared with the queued lambda, so a worker that returns early leaves it valid.
    auto job = std::make_shared<Job>(Job{std::move(call)});
    const bool posted = QMetaObject::invokeMethod(
        context,
        [door = door_, job] {
            {
                std::lock_guard lock(door->mutex);
                if (door->closed) return;
                job->started = true;
            }
            job->call();
            std::lock_guard lock(door->mutex);
            job->finished = true;
            door->changed.notify_all();
        },
        Qt::QueuedConnection);
    if (!posted) return false;
    // The door closes on the call's own thread, so a started call has finished by then.
    std::unique_lock lock(door_->mutex);
    // Wakes on finished, or on a closed door whose call never started.
    door_->changed.wait(lock, [&] { return job->finished || (door_->closed && !job->started); });
    return job->finished;
}

void WindowCalls::closeTheDoor() {
    std::lock_guard lock(door_->mutex);
    door_->closed = true;
    door_->changed.notify_all();
}

}  // namespace platform
