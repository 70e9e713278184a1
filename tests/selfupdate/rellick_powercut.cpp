/*
 * Stages a signed update over an old tool in a copied install, then runs the real rellick on a
 * power-cut disk and cuts the power at a chosen durability point. points() runs once without a
 * cut, requires the result to match the new tool's digests, and keeps the numbered trace lines.
 * cutAt() copies the untouched home to a fresh backing folder, runs rellick with the cut, checks
 * the journal, runs the undo as a reboot would, and compares digests with old_ and new_. Once
 * problem_ is set, points() returns nothing.
 */
#include "rellick_powercut.h"

#include <signal.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "platform/file_ops.h"
#include "powercut_disk.h"
#include "selfupdate/install/update_install.h"

namespace {

const QByteArray kOldVersion = "0.3.0.9\n";

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// new_ starts as old_ and takes each staged file's digest; journal_ expects one line per staged
// file, with "\treplaces" when home already has it, as with "version" written just above.
RellickPowerCut::RellickPowerCut(PowerCutDisk::Links links) : links_(links), install_(key_) {
    install_.home().write("version", kOldVersion);
    install_.stage("kestrup", CopiedInstall::toolScript("new"), true);
    install_.stage("flag", "marker");
    install_.stage("version", "9.9.9.9\n");
    install_.stage("UI/Z9.jpg", "new picture");
    if (!install_.packUpdate({"kestrup", "flag", "version", "UI"}, &key_))
        problem_ = QStringLiteral("7z could not pack the update");
    old_ = toolFiles(install_.home().path());
    new_ = old_;
    for (const QString& file : platform::filesBelow(install_.staged().path())) {
        new_[file.toStdString()] = toolFiles(install_.staged().path())[file.toStdString()];
        const bool replaces = QFile::exists(install_.home().file(file));
        journal_.insert(
            (file + (replaces ? QStringLiteral("\treplaces") : QString())).toStdString());
    }
}

// The tool's files with a digest each: the work folders and the start notes left out.
RellickPowerCut::Files RellickPowerCut::toolFiles(const QString& folder) {
    Files files;
    QDirIterator found(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString relative = QDir(folder).relativeFilePath(found.next());
        // Leftovers of the install or undo in these folders, and the start note, are not part of
        // the tool, so they cannot make it look broken.
        if (relative.startsWith("Tool_Temp/") || relative.startsWith(".update-new/") ||
            relative.startsWith(".update-old/") || relative == "started")
            continue;
        files[relative.toStdString()] =
            QCryptographicHash::hash(readFile(found.filePath()), QCryptographicHash::Sha1)
                .toHex()
                .toStdString();
    }
    return files;
}

// Runs the real rellick from the disk until it ends, or until the power goes: then every
// program of the disk dies with it. Without a cut, waits for the tool rellick starts.
bool RellickPowerCut::runRellick(const QString& backing, long cutAt, Outcome* outcome) {
    // Each run mounts at its own point named by runs_, so no mount point is reused.
    PowerCutDisk disk(backing, root_.file(QStringLiteral("mnt%1").arg(runs_)), cutAt, links_);
    if (!disk.mounted()) {
        problem_ = disk.problem();
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("KESTRUP_HOME");
    environment.insert("KESTRUP_AUTOPILOT", "1");
    environment.insert("XDG_RUNTIME_DIR", install_.runtimeFolder());
    QProcess rellick;
    rellick.setProcessEnvironment(environment);
    rellick.start(disk.file("rellick"), {});
    QElapsedTimer waited;
    waited.start();
    // A run ends only once rellick has exited and the started note is non-empty, so a run without
    // a cut also waits for the tool rellick starts.
    const auto ended = [&] {
        return rellick.state() == QProcess::NotRunning && !readFile(disk.file("started")).isEmpty();
    };
    // Polls in 5 ms steps and gives up after 30 s.
    while (!disk.wasCut() && !ended() && waited.elapsed() < 30000) {
        rellick.waitForFinished(5);
        QThread::msleep(5);
    }
    // Whatever still runs after a cut or the timeout is killed so that the disk can be unmounted.
    if (rellick.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(rellick.processId()), SIGKILL);
        rellick.waitForFinished(10000);
    }
    outcome->cut = disk.wasCut();
    disk.unmount();
    trace_ = disk.trace();
    // Points count from 1 and the trace from 0, so point N is trace_[N-1]; with cutAt 0 this is
    // value(-1), an empty string.
    outcome->point = trace_.value(cutAt - 1);
    return true;
}

// A journal the reboot finds is the whole one, never an empty one or one cut short.
std::string RellickPowerCut::journalProblem(const QString& backing) const {
    const QString path = backing + "/.update-journal";
    if (!QFile::exists(path)) return {};
    const QByteArray text = readFile(path);
    std::set<std::string> lines;
    for (const QByteArray& line : text.split('\n'))
        if (!line.isEmpty()) lines.insert(line.toStdString());
    // A set compare ignores line order; a missing final newline marks a write cut short.
    if (text.endsWith('\n') && lines == journal_) return {};
    return "the journal after the reboot is not whole: '" + text.toStdString() + "'";
}

// The undo of the next kestrup start on the rebooted disk, cut right after it (or at its
// point cutAt): what it did not sync is lost. The undo's durability points.
long RellickPowerCut::undo(const QString& backing, long cutAt) {
    PowerCutDisk disk(backing, root_.file(QStringLiteral("undo%1-%2").arg(runs_).arg(cutAt)),
                      cutAt, links_);
    if (!disk.mounted()) return -1;
    // The undo runs on the mount's root, and the cut right after drops whatever it did not sync.
    selfupdate::undoInterruptedInstall(disk.file(""));
    disk.cut();
    // The number of points the undo passed; the undo test cuts at each of them.
    return disk.points();
}

QStringList RellickPowerCut::points() {
    if (!problem_.isEmpty()) return {};
    const QString backing = root_.file(QStringLiteral("disk%1").arg(++runs_));
    platform::copyTree(install_.home().path(), backing);
    Outcome outcome;
    if (!runRellick(backing, 0, &outcome)) return {};
    if (toolFiles(backing) != new_) {
        problem_ = QStringLiteral("rellick did not install the update without a cut");
        return {};
    }
    QStringList points = trace_;
    // Only lines beginning with a digit are durability points ("N op name").
    points.removeIf([](const QString& line) { return !line.front().isDigit(); });
    return points;
}

RellickPowerCut::Outcome RellickPowerCut::cutAt(long point, long undoCutAt) {
    Outcome outcome;
    const QString backing = root_.file(QStringLiteral("disk%1").arg(++runs_));
    platform::copyTree(install_.home().path(), backing);
    if (!runRellick(backing, point, &outcome)) {
        outcome.why = problem_.toStdString();
        return outcome;
    }
    outcome.why = journalProblem(backing);
    // A cut undo is followed by an uncut one, as after a second reboot.
    if (undoCutAt > 0) undo(backing, undoCutAt);
    outcome.undoPoints = undo(backing, 0);
    const Files found = toolFiles(backing);
    // A bad journal wins over the files found; the tool stays Broken.
    if (!outcome.why.empty()) return outcome;
    if (found == old_) {
        outcome.tool = Tool::Old;
    } else if (found == new_) {
        outcome.tool = Tool::New;
    } else {
        outcome.why = "neither the old tool nor the new one:";
        // Each file is tagged with the set whose digest it matches, to show what got mixed.
        for (const auto& [name, digest] : found) {
            const bool old = old_.count(name) && old_.at(name) == digest;
            const bool fresh = new_.count(name) && new_.at(name) == digest;
            outcome.why += " " + name + (old ? "(old)" : fresh ? "(new)" : "(other)");
        }
    }
    return outcome;
}
