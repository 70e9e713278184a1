// toolresart: starts kestrup again once the running copy has ended. The
// running copy holds the single-instance lock until its process is gone, so
// the lock coming free is the sign; it is let go again at once so that the new
// copy can take it.

#include <QCoreApplication>
#include <QThread>

#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"

namespace {

constexpr unsigned long kPollMs = 100;

void waitUntilKestrupHasEnded() {
    platform::SingleInstance lock(QStringLiteral("kestrup"));
    while (!lock.acquire()) QThread::msleep(kPollMs);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    waitUntilKestrupHasEnded();
    // The environment (KESTRUP_HOME among it) passes on unchanged.
    const bool started =
        platform::startDetached(platform::executableFolder() + QStringLiteral("kestrup"),
                                {QStringLiteral("--restarted")}, platform::programFolder());
    return started ? 0 : 1;
}
