/*
 * Builds the exFAT disk in three runs of outside programs. An image file of the given size in its
 * own temporary folder is attached to a free loop device by losetup, then formatted and mounted
 * over the folder through FUSE. The first failure stops the rest and leaves its reason in
 * problem_. The destructor unmounts only after full success and detaches any loop device that was
 * attached.
 */
#include "exfat_disk.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

// What the program printed, or why it failed in its own words.
struct Ran {
    QString output;
    QString problem;
};

Ran run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Separate messages tell a program that never started from one that hung.
    if (!process.waitForStarted(10000)) return {{}, program + QStringLiteral(" could not start")};
    if (!process.waitForFinished(30000)) return {{}, program + QStringLiteral(" did not finish")};
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    // Only a normal exit with code 0 counts; otherwise stderr is appended to the reason.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {output, {}};
    return {output, program + QStringLiteral(": ") +
                        QString::fromLocal8Bit(process.readAllStandardError()).trimmed()};
}

}  // namespace

ExfatDisk::ExfatDisk(QString folder, qint64 bytes) : folder_(std::move(folder)) {
    QDir().mkpath(folder_);
    const QString image = image_.filePath(QStringLiteral("exfat.img"));
    QFile file(image);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(bytes)) {
        problem_ = QStringLiteral("no room for the image ") + image;
        return;
    }
    file.close();
    const Ran loop = run(QStringLiteral("losetup"), {"--find", "--show", image});
    if (!loop.problem.isEmpty()) {
        problem_ = loop.problem;
        return;
    }
    // With --show, losetup prints the device it chose, which the later steps use.
    loopDevice_ = loop.output;
    for (const auto& [program, arguments] :
         {std::pair{QStringLiteral("mkfs.exfat"), QStringList{loopDevice_}},
          std::pair{QStringLiteral("mount.exfat-fuse"), QStringList{loopDevice_, folder_}}}) {
        // Each run overwrites problem_, and an empty reason lets the next step go on.
        problem_ = run(program, arguments).problem;
        if (!problem_.isEmpty()) return;
    }
}

ExfatDisk::~ExfatDisk() {
    // Lazily: a program the test started may still stand in it.
    if (problem_.isEmpty()) run(QStringLiteral("umount"), {"-l", folder_});
    if (!loopDevice_.isEmpty()) run(QStringLiteral("losetup"), {"--detach", loopDevice_});
}
