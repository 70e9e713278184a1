#include "process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <string>
#include <thread>
#include <vector>

#include "program_folder.h"

extern char** environ;

namespace platform {
namespace {

std::optional<pid_t> spawn(const QString& program, const QStringList& arguments,
                           const QString& workingFolder) {
    std::vector<std::string> texts{program.toStdString()};
    for (const QString& argument : arguments) texts.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string folder = workingFolder.toStdString();
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    pid_t pid = 0;
    const int result = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) return std::nullopt;
    return pid;
}

std::optional<int> waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return std::nullopt;
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

}  // namespace

bool startDetached(const QString& program, const QStringList& arguments,
                   const QString& workingFolder) {
    const auto pid = spawn(program, arguments, workingFolder);
    if (!pid) return false;
    // Reap the child whenever it ends so it never lingers as a zombie.
    std::thread([child = *pid] { waitFor(child); }).detach();
    return true;
}

std::optional<int> startAndWait(const QString& program, const QStringList& arguments,
                                const QString& workingFolder) {
    const auto pid = spawn(program, arguments, workingFolder);
    if (!pid) return std::nullopt;
    return waitFor(*pid);
}

QString findProgram(const QString& name) {
    const QString beside = executableFolder() + name;
    if (QFileInfo(beside).isExecutable()) return beside;
    return QStandardPaths::findExecutable(name);
}

}  // namespace platform
