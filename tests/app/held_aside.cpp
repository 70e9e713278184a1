#include "held_aside.h"

#include "shell/aside_work.h"

HeldAside::HeldAside() {
    QThreadPool& pool = shell::asidePool();
    threads_ = pool.maxThreadCount();
    auto started = std::make_shared<QSemaphore>();
    for (int i = 0; i < threads_; ++i)
        pool.start([gate = gate_, started] {
            started->release();
            gate->acquire();
        });
    // Every thread holds one: work handed aside from now on queues behind them.
    started->acquire(threads_);
}

HeldAside::~HeldAside() { release(); }

void HeldAside::release() {
    if (released_) return;
    released_ = true;
    gate_->release(threads_);
}
