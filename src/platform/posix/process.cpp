/*
 * Starts child processes on POSIX and waits for them. startDetached and startAndWait go through
 * posix_spawnp with an optional working folder. runWithoutTerminal forks by hand so the child can
 * drop its terminal, read /dev/null and write its standard output into a pipe. The parent reads
 * that pipe to the end before reaping the child. replaceProcess and endProcessNow give up the
 * current process.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_folder.h"

extern char** environ;

namespace platform {
namespace {

// Owns the argument strings and the null-terminated char* array that points into them. The
// pointers are taken only after every string is pushed, so later growth of the vector cannot move
// them.
struct ArgumentVector {
    std::vector<std::string> texts;
    std::vector<char*> pointers;

    ArgumentVector(const QString& program, const QStringList& arguments) {
        texts.push_back(program.toStdString());
        for (const QString& argument : arguments) texts.push_back(argument.toStdString());
        for (std::string& text : texts) pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
};

std::optional<pid_t> spawn(const QString& program, const QStringList& arguments,
                           const QString& workingFolder, int output = -1) {
    ArgumentVector argv(program, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string folder = workingFolder.toStdString();
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (output >= 0) posix_spawn_file_actions_adddup2(&actions, output, 1);

    pid_t pid = 0;
    const int result =
        posix_spawnp(&pid, argv.pointers[0], &actions, nullptr, argv.pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns an error number rather than setting errno; any nonzero value means no
    // child was started.
    if (result != 0) return std::nullopt;
    return pid;
}

// Between fork and exec only async-signal-safe calls: the tool has other threads.
[[noreturn]] void becomeChildWithoutTerminal(const char* path, char* const* argv,
                                             const char* folder, int output, pid_t parent) {
    // A child of a killed tool must not go on writing into its folders. The signal
    // comes when the forking thread ends, so that thread waits for the child.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    // Without a controlling terminal a password question cannot open /dev/tty either.
    setsid();
    // Standard input becomes /dev/null and standard output the given descriptor; exit code 127
    // marks any failure before exec.
    const int input = open("/dev/null", O_RDONLY);
    if (input < 0 || dup2(input, STDIN_FILENO) < 0 || dup2(output, STDOUT_FILENO) < 0) _exit(127);
    if (*folder != '\0' && chdir(folder) != 0) _exit(127);
    // execve does not search PATH, which is why the caller resolves the full path first.
    execve(path, argv, environ);
    _exit(127);
}

std::optional<pid_t> spawnWithoutTerminal(const QString& program, const QStringList& arguments,
                                          const QString& workingFolder, int output) {
    // A name without a slash is looked up on PATH here, before the fork.
    const QString path = program.contains('/') ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty() || !QFileInfo(path).isExecutable()) return std::nullopt;
    ArgumentVector argv(path, arguments);
    // Everything the child uses is prepared before the fork, so the child only reads memory it
    // already has.
    const std::string folder = workingFolder.toStdString();
    // The parent's pid goes down to the child, so it can tell whether it was orphaned before the
    // death signal was set.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0)
        becomeChildWithoutTerminal(argv.pointers[0], argv.pointers.data(), folder.c_str(), output,
                                   parent);
    return pid;
}

std::optional<int> waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return std::nullopt;
    // A child ended by a signal gives no exit code.
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

QByteArray readToEnd(int fd) {
    QByteArray bytes;
    char buffer[4096];
    ssize_t got = 0;
    // Reads until end of file, retrying on EINTR; end of file comes once every write end is
    // closed.
    while ((got = read(fd, buffer, sizeof buffer)) != 0) {
        if (got > 0) {
            bytes.append(buffer, got);
        } else if (errno != EINTR) {
            break;
        }
    }
    return bytes;
}

}  // namespace

void endProcessNow(int exitCode) {
    // C stdio buffers are flushed first, because _exit skips atexit handlers and destructors.
    std::fflush(nullptr);
    ::_exit(exitCode);
}

bool replaceProcess(const QString& program) {
    const QByteArray path = QFile::encodeName(program);
    char* const arguments[] = {const_cast<char*>(path.constData()), nullptr};
    ::execv(path.constData(), arguments);
    // Reached only when execv failed; on success the call does not return.
    return false;
}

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

std::optional<ProgramRun> runWithoutTerminal(const QString& program, const QStringList& arguments,
                                             const QString& workingFolder) {
    int pipeEnds[2];
    // Close-on-exec, so that no other child keeps the pipe open and the read below ends.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return std::nullopt;
    const auto pid = spawnWithoutTerminal(program, arguments, workingFolder, pipeEnds[1]);
    // The parent closes its own write end at once; otherwise the read below would never see end of
    // file.
    close(pipeEnds[1]);
    const QByteArray output = pid ? readToEnd(pipeEnds[0]) : QByteArray();
    close(pipeEnds[0]);
    if (!pid) return std::nullopt;
    const auto exitCode = waitFor(*pid);
    if (!exitCode) return std::nullopt;
    return ProgramRun{*exitCode, output};
}

QString findProgram(const QString& name) {
    // A program next to the executable is preferred over one found on PATH.
    const QString beside = executableFolder() + name;
    if (QFileInfo(beside).isExecutable()) return beside;
    return QStandardPaths::findExecutable(name);
}

}  // namespace platform
