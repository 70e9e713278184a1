#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace download {

struct WorkerEvent {
    // Probed: the size query's answer (position: the size, -1 when unknown; max: 1 when the
    // server hands out ranges).
    enum class Kind { Status, FileSize, Progress, PartFailed, Complete, Failed, Probed };
    Kind kind = Kind::Status;
    int index = 0;
    qint64 position = 0;
    qint64 max = 0;
    QString text;
};

// Carries one worker's events to the receiver's thread in the order raised.
// The worker appends batches; the first batch into an empty queue posts one
// queued call that hands out what is queued by then, at most once per
// delivery interval: a throttled connection delivers small reads very often,
// and waking the receiver for each would cost more than the transfer. A delivery
// hands out events for one slice of time and posts another for the rest, so a fast
// transfer's backlog never blocks the receiver's event loop. The worker blocks only
// while the backlog is over its limit, so a slow receiver cannot make memory
// grow with the file.
class WorkerEventQueue : public std::enable_shared_from_this<WorkerEventQueue> {
  public:
    using Handler = std::function<void(const WorkerEvent&)>;

    static constexpr std::size_t kBacklogLimit = 1 << 16;
    static constexpr qint64 kDeliveryIntervalMs = 10;
    static constexpr qint64 kDeliverySliceMs = 20;

    WorkerEventQueue(QObject* receiver, Handler handler);

    // Worker side. Takes the events out of batch.
    void post(std::vector<WorkerEvent>& batch);
    // Blocks until the receiver has handled every event posted so far.
    void waitUntilDelivered();
    // Ends any wait in post or waitUntilDelivered; later events are dropped.
    void cancel();

    // Receiver side: hands the queued events to the handler.
    void deliver();

  private:
    void postDelivery();
    void deliverNow();
    void takePending();
    std::optional<WorkerEvent> nextEvent();
    std::size_t backlog() const;  // under mutex_

    QObject* receiver_;  // outlives the worker: its owner joins the worker first
    Handler handler_;
    std::mutex mutex_;
    std::condition_variable drained_;  // the backlog shrank or a delivery ended
    std::vector<WorkerEvent> pending_;
    std::deque<WorkerEvent> inHand_;  // taken by the receiver, not yet handed out
    bool deliveryPosted_ = false;
    int delivering_ = 0;  // deliveries under way (a handler may run a nested event loop)
    bool cancelled_ = false;
    QElapsedTimer sinceDelivery_;  // receiver's thread only
};

}  // namespace download
