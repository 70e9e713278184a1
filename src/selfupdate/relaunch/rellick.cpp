// rellick: installs a downloaded tool update once the tool has ended, and starts the tool
// again whether or not the update was installed.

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

// The tool holds its single-instance lock until its process is gone; its files
// are replaced only after that, and a tool started meanwhile finds the lock
// taken. Nothing when the tool has not ended in time.
std::unique_ptr<platform::SingleInstance> waitUntilTheToolHasEnded() {
    const platform::Clock clock;
    clock.sleep(kLeastWait);
    auto lock = std::make_unique<platform::SingleInstance>(QStringLiteral("kestrup"));
    if (!lock->acquireWithin(clock.scaled(kLongestWait))) return nullptr;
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
    QStringList arguments{QStringLiteral("--restarted")};
    if (!installed) arguments << QStringLiteral("--update-failed");
    platform::startDetached(target + QStringLiteral("kestrup"), arguments);
    return 0;
}
