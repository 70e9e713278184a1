/*
 * Builds the seams the phone worker tests run against: each session gets a fresh manual-reset stop
 * event, plus terminator, process-start and dialog hooks that record into the fixture's fields
 * instead of acting. KESTRUP_HOME points at the temporary home folder for the fixture's whole
 * lifetime. launch hands the worker the probe page and a hook that logs whether the check timers
 * were disabled on the main thread. Stopping sets the stop event, requests termination, then pumps
 * events until the QPointer to the worker turns null.
 */
#include "scom_fixture.h"

#include <QCoreApplication>
#include <QThread>

#include "meta/phone_events.h"
#include "support/event_wait.h"

// Only phone identity events are kept; any other custom event is ignored. Each text goes both into
// identities and, prefixed, into the shared log, so tests can check its order against the "ask:"
// lines.
void CheckPageProbe::customEvent(QEvent* event) {
    if (event->type() != meta::PhoneIdentityEvent::kType) return;
    const QString text = static_cast<meta::PhoneIdentityEvent*>(event)->text;
    identities.append(text);
    log_.append(QStringLiteral("identity: ") + text);
}

ScomTest::ScomTest() {
    qputenv("KESTRUP_HOME", home_.path().toUtf8());
    makeSession();
}

void ScomTest::startAgain() {
    // The running worker is ended before the session it reads is replaced, so it never sees the
    // new one half built.
    stopWorker();
    page_.identities.clear();
    makeSession();
}

void ScomTest::makeSession() {
    session_ = std::make_unique<shell::Session>();
    session_->workerStopEvent = std::make_unique<platform::ManualResetEvent>();
    session_->terminator = [this](int code) { exitCode_ = code; };
    session_->processes.startDetached = [this](const QString& program, const QStringList& arguments,
                                               const QString& folder) {
        starts_.push_back({program, arguments, folder});
        return true;
    };
    session_->dialogs.setAnswerer([this](const platform::DialogRequest& request) {
        log_.append(QStringLiteral("ask: ") + request.text);
        return answerOk_;
    });
}

ScomTest::~ScomTest() {
    stopWorker();
    qunsetenv("KESTRUP_HOME");
}

meta::Scom* ScomTest::launch() {
    meta::CheckPageLink link;
    link.page = &page_;
    link.disableCheckTimers = [this] {
        const bool onMainThread = QThread::currentThread() == qApp->thread();
        log_.append(onMainThread ? QStringLiteral("timers off")
                                 : QStringLiteral("timers off elsewhere"));
    };
    worker_ = meta::Scom::launch(*session_, link);
    return worker_;
}

bool ScomTest::waitUntilFreed(int timeoutMs) {
    return processEventsUntil([this] { return worker_.isNull(); }, timeoutMs);
}

void ScomTest::stopWorker() {
    // Returns at once when no worker was launched or it has already freed itself, so the
    // destructor can call this after a test stopped the worker.
    if (worker_.isNull()) return;
    session_->workerStopEvent->set();
    worker_->requestTerminate();
    EXPECT_TRUE(waitUntilFreed());
}
