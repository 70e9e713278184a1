/*
 * Runs a whole upgrade with the tool's home, temporary and cache folders on a disk that can lose
 * power right after a chosen durability point, then mounts it again and walks the tool to its end.
 * points() does one run without a cut to learn the list of points; cutAt() builds a fresh bench
 * and disk for each cut, so no state passes from one cut to the next. Each cut is judged by the
 * phone's protected data, the CalData records, and whether any record the tool reads back was left
 * empty.
 */
#include "upgrade_powercut.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include "powercut_disk.h"

namespace {

// Walks after the one the cut ended; the soak allows as many.
constexpr int kMaxWalks = 6;

// The home folder, the temporary folder and the download folder, all on one disk.
struct Disk {
    explicit Disk(UpgradeBench& bench) {
        QDir().mkpath(backing.file("disk/tmp"));
        QDir().mkpath(backing.file("disk/cache"));
        const QString home = bench.copyProgramFolderElsewhere();
        // A failed copy or move leaves problem set, which callers check along with the mount
        // before running anything.
        if (home.isEmpty() || !QDir().rename(home, backing.file("disk/home")))
            problem = QStringLiteral("could not copy the program folder");
    }
    QString backingFolder() const { return backing.file("disk"); }
    QString mountPoint() const { return backing.file("mnt"); }
    UpgradeBench::RunOptions options() const {
        UpgradeBench::RunOptions options;
        // All three variables name the mount point rather than the backing folder, so every write
        // the tool makes goes through the power-cut disk.
        options.environment = {{"KESTRUP_HOME", mountPoint() + "/home"},
                               {"TMPDIR", mountPoint() + "/tmp"},
                               {"XDG_CACHE_HOME", mountPoint() + "/cache"}};
        return options;
    }
    TempFolder backing;
    QString problem;
};

// A record the tool reads back (the settings, CalData's backups and records)
// must never be there empty; what is under a hidden prepared name is not read.
QString emptyRecord(const QString& home) {
    // Only the .ini files at the top of home are checked, with no Subdirectories flag, while
    // CalData is walked at every depth.
    QDirIterator found(home, {"*.ini"}, QDir::Files);
    QDirIterator calData(home + "/CalData", QDir::Files, QDirIterator::Subdirectories);
    for (QDirIterator* files : {&found, &calData}) {
        while (files->hasNext()) {
            const QFileInfo file(files->next());
            // Names starting with '.' are files prepared but not yet in place, so an empty one
            // there is allowed.
            if (!file.fileName().startsWith('.') && file.size() == 0)
                return QDir(home).relativeFilePath(file.filePath());
        }
    }
    return {};
}

QString lastPoint(const QStringList& trace) {
    const qsizetype cut = trace.indexOf(QStringLiteral("cut"));
    // The line just before "cut" is the point the power went after; with "cut" first or absent the
    // result is empty, which the outcome reads as not cut.
    return cut > 0 ? trace[cut - 1] : QString();
}

}  // namespace

QStringList UpgradePowerCut::points() {
    UpgradeBench bench;
    problem_ = startProblem(bench);
    if (!problem_.isEmpty()) return {};
    Disk disk(bench);
    PowerCutDisk mount(disk.backingFolder(), disk.mountPoint());
    if (!disk.problem.isEmpty() || !mount.mounted()) {
        problem_ = disk.problem.isEmpty() ? mount.problem() : disk.problem;
        return {};
    }
    const UpgradeBench::Walk walk = bench.run(disk.options());
    mount.unmount();
    if (walk.lastPage() != "Form_OK") {
        problem_ = QStringLiteral("the upgrade without a cut ended on ") + walk.lastPage() +
                   "\n" + walk.transcript();
        return {};
    }
    QStringList points = mount.trace();
    // The "points " lines are dropped so only the "N op name" entries remain, one per point that
    // can be cut.
    points.removeIf([](const QString& line) { return line.startsWith("points "); });
    return points;
}

UpgradePowerCut::Outcome UpgradePowerCut::cutAt(long point) {
    Outcome outcome;
    UpgradeBench bench;
    outcome.problem = startProblem(bench);
    if (!outcome.problem.isEmpty()) return outcome;
    // Taken before any run, as the reference judge() compares the phone against at the end.
    const QString before = bench.protectedData();
    Disk disk(bench);
    UpgradeBench::RunOptions options = disk.options();
    UpgradeBench::Walk cutWalk;
    {
        // This mount lives only in this block, so it is gone before the home is checked and the
        // disk is mounted again without a cut.
        PowerCutDisk mount(disk.backingFolder(), disk.mountPoint(), point);
        if (!disk.problem.isEmpty() || !mount.mounted()) {
            outcome.problem = disk.problem.isEmpty() ? mount.problem() : disk.problem;
            return outcome;
        }
        // The power takes every program with it.
        options.killWhen = [&mount] { return mount.wasCut(); };
        cutWalk = bench.run(options);
        outcome.point = lastPoint(mount.trace());
    }
    // Read from the backing folder, since no disk is mounted at this step.
    outcome.brokenRecord = emptyRecord(disk.backingFolder() + "/home");

    // The reboot: the same disk mounted again, everything written from now on kept.
    PowerCutDisk mount(disk.backingFolder(), disk.mountPoint());
    // The cut check is cleared so later walks run to their end; walkToTheEnd replugs first,
    // because the cut walk was killed.
    options.killWhen = nullptr;
    const WalkedToTheEnd end = walkToTheEnd(bench, cutWalk, kMaxWalks, options);
    mount.unmount();
    outcome.walks = end.walks;
    outcome.lastPage = end.last.lastPage();
    outcome.upgrade =
        judge(bench, before, outcome.lastPage, QDir(disk.backingFolder() + "/home/CalData")
                                                    .entryList(QDir::Files | QDir::NoDotAndDotDot));
    return outcome;
}
