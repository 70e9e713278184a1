#pragma once

#include <QObject>

#include "net/download_state.h"
#include "net/worker_events.h"
#include "platform/clock.h"

class THttpGetThread;

namespace download {

// What a download worker reports to: the component that made it. The worker knows
// it by this face only, so the component and its workers do not include each other.
class WorkerOwner : public QObject {
  public:
    using QObject::QObject;

    // The time-outs of its workers run on this clock.
    virtual platform::Clock workerClock() const = 0;
    // Runs on this object's thread for each event of a worker.
    virtual void deliver(const WorkerEvent& event, const DownloadState& state) = 0;
    // A worker whose part is complete calls this in its own thread.
    virtual void OnThreadComplete(THttpGetThread& worker) = 0;
};

}  // namespace download
