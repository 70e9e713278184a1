#include "worker_events.h"

#include <QMetaObject>
#include <QTimer>
#include <utility>

namespace download {

WorkerEventQueue::WorkerEventQueue(QObject* receiver, Handler handler)
    : receiver_(receiver), handler_(std::move(handler)) {}

void WorkerEventQueue::post(std::vector<WorkerEvent>& batch) {
    if (batch.empty()) return;
    bool postDelivery = false;
    {
        std::unique_lock lock(mutex_);
        drained_.wait(lock, [this] { return cancelled_ || pending_.size() < kBacklogLimit; });
        if (cancelled_) {
            batch.clear();
            return;
        }
        if (pending_.empty()) {
            pending_.swap(batch);
        } else {
            pending_.insert(pending_.end(), std::make_move_iterator(batch.begin()),
                            std::make_move_iterator(batch.end()));
        }
        batch.clear();
        postDelivery = !deliveryPosted_;
        deliveryPosted_ = true;
    }
    if (postDelivery) {
        QMetaObject::invokeMethod(
            receiver_, [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
    }
}

void WorkerEventQueue::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        pending_.clear();
    }
    drained_.notify_all();
}

void WorkerEventQueue::waitUntilDelivered() {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [this] { return cancelled_ || (pending_.empty() && delivering_ == 0); });
}

void WorkerEventQueue::deliver() {
    const qint64 since = sinceDelivery_.isValid() ? sinceDelivery_.elapsed() : kDeliveryIntervalMs;
    if (since < kDeliveryIntervalMs) {
        // Later events join this delivery; nothing else is posted meanwhile.
        QTimer::singleShot(static_cast<int>(kDeliveryIntervalMs - since), receiver_,
                           [self = shared_from_this()] { self->deliverNow(); });
        return;
    }
    deliverNow();
}

void WorkerEventQueue::deliverNow() {
    sinceDelivery_.start();
    std::vector<WorkerEvent> events;
    {
        std::lock_guard lock(mutex_);
        events.swap(pending_);
        deliveryPosted_ = false;
        ++delivering_;
    }
    drained_.notify_all();
    for (const WorkerEvent& event : events) handler_(event);
    {
        std::lock_guard lock(mutex_);
        --delivering_;
    }
    drained_.notify_all();
}

}  // namespace download
