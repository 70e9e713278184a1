/*
 * Worker batches enter pending_ under mutex_, and only the first batch since the receiver last
 * took pending_ posts a queued call to deliver on the receiver's thread. deliver holds that call
 * back by timer until the delivery interval has passed, then deliverNow moves pending_ into
 * inHand_ and gives the handler one event at a time for one slice, posting another delivery if any
 * are left. drained_ wakes both a worker blocked on the backlog limit and a waitUntilDelivered
 * caller; cancel drops every queued event and ends both waits.
 */
#include "worker_events.h"

#include <QMetaObject>
#include <QTimer>
#include <optional>
#include <utility>

namespace download {

WorkerEventQueue::WorkerEventQueue(QObject* receiver, Handler handler)
    : receiver_(receiver), handler_(std::move(handler)) {}

void WorkerEventQueue::post(std::vector<WorkerEvent>& batch) {
    if (batch.empty()) return;
    bool mustPost = false;
    {
        std::unique_lock lock(mutex_);
        // The backlog counts inHand_ as well as pending_, so events the receiver has taken but not
        // yet handled still hold the worker back.
        drained_.wait(lock, [this] { return cancelled_ || backlog() < kBacklogLimit; });
        if (cancelled_) {
            batch.clear();
            return;
        }
        // Into an empty list the batch is swapped in whole rather than moved event by event; batch
        // receives the old, empty storage.
        if (pending_.empty()) {
            pending_.swap(batch);
        } else {
            pending_.insert(pending_.end(), std::make_move_iterator(batch.begin()),
                            std::make_move_iterator(batch.end()));
        }
        batch.clear();
        // takePending clears deliveryPosted_, so events arriving while a delivery is under way
        // post a new one.
        mustPost = !deliveryPosted_;
        deliveryPosted_ = true;
    }
    if (mustPost) postDelivery();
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
    drained_.wait(lock, [this] { return cancelled_ || (backlog() == 0 && delivering_ == 0); });
}

std::size_t WorkerEventQueue::backlog() const { return pending_.size() + inHand_.size(); }

void WorkerEventQueue::postDelivery() {
    QMetaObject::invokeMethod(
        receiver_, [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
}

void WorkerEventQueue::deliver() {
    // The first delivery has no valid timer and counts as a full interval, so it runs at once;
    // with 4 ms since the last, a 6 ms timer waits out the rest.
    const qint64 since = sinceDelivery_.isValid() ? sinceDelivery_.elapsed() : kDeliveryIntervalMs;
    if (since < kDeliveryIntervalMs) {
        // Later events join this delivery; nothing else is posted meanwhile.
        QTimer::singleShot(static_cast<int>(kDeliveryIntervalMs - since), receiver_,
                           [self = shared_from_this()] { self->deliverNow(); });
        return;
    }
    deliverNow();
}

// A handler may run a nested event loop and with it a nested delivery: each event is taken
// out of the list before it is handled, so both go on in order through the same list.
void WorkerEventQueue::deliverNow() {
    sinceDelivery_.start();
    takePending();
    while (sinceDelivery_.elapsed() < kDeliverySliceMs) {
        std::optional<WorkerEvent> event = nextEvent();
        if (!event) break;
        handler_(*event);
    }
    bool postRest = false;
    {
        std::lock_guard lock(mutex_);
        // delivering_ falls only after this delivery's loop ends, so waitUntilDelivered also waits
        // for nested deliveries.
        --delivering_;
        // Events left over because the slice ran out, or added meanwhile, get one more posted
        // delivery unless one is already posted.
        postRest = backlog() > 0 && !cancelled_ && !deliveryPosted_;
        if (postRest) deliveryPosted_ = true;
    }
    drained_.notify_all();
    if (postRest) postDelivery();
}

void WorkerEventQueue::takePending() {
    std::lock_guard lock(mutex_);
    inHand_.insert(inHand_.end(), std::make_move_iterator(pending_.begin()),
                   std::make_move_iterator(pending_.end()));
    pending_.clear();
    deliveryPosted_ = false;
    ++delivering_;
}

std::optional<WorkerEvent> WorkerEventQueue::nextEvent() {
    std::lock_guard lock(mutex_);
    // A cancel during a delivery empties inHand_ here, so no further event reaches the handler.
    if (cancelled_) inHand_.clear();
    if (inHand_.empty()) return std::nullopt;
    WorkerEvent event = std::move(inHand_.front());
    inHand_.pop_front();
    return event;
}

}  // namespace download
