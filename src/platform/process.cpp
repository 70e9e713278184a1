/*
 * Starts child programs with posix_spawnp from an argument vector, searching PATH for a bare name.
 * startDetached reaps the child on a detached thread, and startAndWait blocks for its exit code.
 * runWithoutTerminal gives the child /dev/null as input and a session of its own, and collects its
 * standard output through a pipe. waitFor turns only a normal exit into a code.
 */
#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "program_folder.h"

extern char** environ;

namespace platform {
namespace {

// How the child's standard streams are set up; by default it inherits ours.
struct ChildStreams {
    bool withoutTerminal = false;
    int output = -1;  // becomes the child's standard output when set
};

std::optional<pid_t> spawn(const QString& program, const QStringList& arguments,
                           const QString& workingFolder, const ChildStreams& streams = {}) {
    // texts owns the strings, so argv's pointers stay valid until posix_spawnp returns; argv ends
    // with nullptr, as exec requires.
    std::vector<std::string> texts{program.toStdString()};
    for (const QString& argument : arguments) texts.push_back(argument.toStdString());
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string folder = workingFolder.toStdString();
    // An empty workingFolder leaves the child in the parent's current folder.
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    if (streams.withoutTerminal) {
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // Without a controlling terminal a password question cannot open /dev/tty either.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    }
    // The pipe's write end becomes fd 1; dup2 clears close-on-exec on the copy, so only fd 1 stays
    // open in the child.
    if (streams.output >= 0) posix_spawn_file_actions_adddup2(&actions, streams.output, 1);

    pid_t pid = 0;
    const int result = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns its error as a number rather than through errno; any nonzero value
    // means no child was started.
    if (result != 0) return std::nullopt;
    return pid;
}

std::optional<int> waitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return std::nullopt;
    // A child ended by a signal has no exit code, so nothing is returned.
    if (!WIFEXITED(status)) return std::nullopt;
    return WEXITSTATUS(status);
}

QByteArray readToEnd(int fd) {
    QByteArray bytes;
    char buffer[4096];
    ssize_t got = 0;
    // Reads until end of file, which comes only when every write end is closed. A read error other
    // than EINTR stops with what was read so far.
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
    const auto pid = spawn(program, arguments, workingFolder, {true, pipeEnds[1]});
    // The parent's write end is closed at once; otherwise the read below would never see end of
    // file.
    close(pipeEnds[1]);
    // The output is read to the end before waiting, so a child that fills the pipe cannot block
    // against a parent waiting for it to exit.
    const QByteArray output = pid ? readToEnd(pipeEnds[0]) : QByteArray();
    close(pipeEnds[0]);
    if (!pid) return std::nullopt;
    const auto exitCode = waitFor(*pid);
    if (!exitCode) return std::nullopt;
    return ProgramRun{*exitCode, output};
}

QString findProgram(const QString& name) {
    const QString beside = executableFolder() + name;
    // A program beside the executable wins over one of the same name on PATH.
    if (QFileInfo(beside).isExecutable()) return beside;
    return QStandardPaths::findExecutable(name);
}

}  // namespace platform
