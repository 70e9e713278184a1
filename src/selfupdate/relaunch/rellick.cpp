// rellick: installs a downloaded tool update once the tool has ended, and starts the tool
// again whether or not the update was installed.

#include <chrono>

#include "platform/clock.h"
#include "platform/file_ops.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "selfupdate/unpack/tolvane.h"

int main() {
    // The tool that started us must have ended before its files are replaced.
    platform::Clock().sleep(std::chrono::seconds(3));
    if (Tolvane()) {
        const QString folder = platform::programFolder();
        platform::moveContents(folder + QStringLiteral("Tool_Temp/data"), folder);
    }
    platform::startDetached(platform::executableFolder() + QStringLiteral("kestrup"), {});
    return 0;
}
