// rellick: installs a downloaded tool update once the tool has ended, and starts the tool
// again whether or not the update was installed.

#include <QElapsedTimer>
#include <QThread>
#include <chrono>
#include <memory>

#include "platform/clock.h"
#include "platform/file_ops.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"
#include "selfupdate/install/update_install.h"
#include "selfupdate/unpack/tolvane.h"
#include "selfupdate/unpack/update_failure.h"

namespace {

constexpr std::chrono::seconds kLeastWait{3};
constexpr std::chrono::seconds kLongestWait{60};
constexpr unsigned long kPollMs = 100;

// The tool holds its single-instance lock until its process is gone; its files
// are replaced only after that, and a tool started meanwhile finds the lock
// taken. Nothing when the tool has not ended in time.
std::unique_ptr<platform::SingleInstance> waitUntilTheToolHasEnded() {
    const platform::Clock clock;
    clock.sleep(kLeastWait);
    auto lock = std::make_unique<platform::SingleInstance>(QStringLiteral("kestrup"));
    QElapsedTimer waited;
    waited.start();
    while (!lock->acquire()) {
        if (waited.elapsed() >= clock.scaled(kLongestWait).count()) return nullptr;
        QThread::msleep(kPollMs);
    }
    return lock;
}

}  // namespace

int main() {
    // The tool starts from the executables' folder, so the update goes there too,
    // wherever the program folder (Tool_Temp) is.
    const QString target = platform::executableFolder();
    auto lock = waitUntilTheToolHasEnded();
    if (!lock) {
        showUpdateFailure();
        return 0;
    }
    selfupdate::undoInterruptedInstall(target);
    const QString unpacked = platform::programFolder() + QStringLiteral("Tool_Temp/data");
    // Tolvane shows its own failures; an install that failed is shown here.
    const bool unpackedWhole = Tolvane();
    const bool installed = unpackedWhole && selfupdate::installUpdate(unpacked, target);
    if (unpackedWhole && !installed) showUpdateFailure();
    platform::deleteTree(unpacked);
    lock.reset();
    // The old tool is told, so that it does not fetch the same update again at once.
    platform::startDetached(target + QStringLiteral("kestrup"),
                            installed ? QStringList() : QStringList{QStringLiteral("--update-failed")});
    return 0;
}
