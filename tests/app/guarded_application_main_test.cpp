/*
 * Runs the guarded application's real event loop through a handler that throws. An escaping
 * exception must go to the installed reporter, or to the critical debug output when none is set,
 * and the loop must still deliver the next event and the exit timer.
 */
#include <gtest/gtest.h>

#include <QEvent>
#include <QTimer>

#include "app/guarded_application.h"
#include "failing_once.h"
#include "support/test_environment.h"

namespace {

shell::GuardedApplication& application() {
    // main constructs the GuardedApplication before any test runs, so the core instance is always
    // of that type.
    return *static_cast<shell::GuardedApplication*>(QCoreApplication::instance());
}

// Two events for the receiver, then a timer that ends the loop with code 3:
// everything after the throw must still run.
int runLoopThroughAFailure(FailingOnce& receiver) {
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    // Exiting from a timer proves the loop survived the throw; the code 3 tells this exit apart
    // from any other.
    QTimer::singleShot(20, &application(), [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

TEST(GuardedApplication, EscapedExceptionGoesToTheReporterAndTheLoopGoesOn) {
    QStringList reported;
    application().setExceptionReporter([&](const QString& text) { reported.append(text); });
    FailingOnce receiver;

    EXPECT_EQ(runLoopThroughAFailure(receiver), 3);
    EXPECT_EQ(reported, QStringList{"配置文件损坏"});
    EXPECT_EQ(receiver.events, 2);
    // Clearing the reporter lets the next test see the behaviour without one.
    application().setExceptionReporter({});
}

// A Qt message handler is a plain function pointer and cannot capture, so the texts it keeps go in
// a global.
QStringList critical;
void keepCritical(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg) critical.append(text);
}

TEST(GuardedApplication, WithoutReporterTheTextGoesToTheDebugOutput) {
    critical.clear();
    const QtMessageHandler before = qInstallMessageHandler(keepCritical);
    FailingOnce receiver;

    const int exitCode = runLoopThroughAFailure(receiver);
    // The old handler is restored before the assertions, so only messages from the loop run were
    // kept.
    qInstallMessageHandler(before);
    EXPECT_EQ(exitCode, 3);
    EXPECT_EQ(critical, QStringList{"配置文件损坏"});
    EXPECT_EQ(receiver.events, 2);
}

}  // namespace

int main(int argc, char** argv) {
    setTestEnvironmentDefaults();
    // The application object must exist before the tests so that they can run its event loop.
    shell::GuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
