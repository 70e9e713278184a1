#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <memory>
#include <type_traits>
#include <utility>

namespace shell {

// The threads that run slow work (a server question, an unpack) while the
// window goes on answering.
QThreadPool& asidePool();

// Runs work on a thread of the aside pool, then hands its result to done on
// the context's thread. Nothing is handed over once the context is gone. The
// work must not touch the context: it runs while the window goes on.
template <typename Work, typename Done>
void runAside(QObject* context, Work work, Done done) {
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    auto* watcher = new QFutureWatcher<Result>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, context,
                     [watcher, done = std::move(done)]() mutable {
                         // Once only, also when done waits in an event loop of its own.
                         QObject::disconnect(watcher, nullptr, nullptr, nullptr);
                         watcher->deleteLater();
                         done(watcher->future().takeResult());
                     });
    watcher->setFuture(promise->future());
    promise->start();
    asidePool().start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
}

}  // namespace shell
