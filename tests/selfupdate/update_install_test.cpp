#include "selfupdate/install/update_install.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QThread>
#include <map>

#include "support/temp_folder.h"

namespace {

// Every file of a folder with a digest of its bytes.
std::map<QString, QByteArray> filesOf(const QString& folder) {
    std::map<QString, QByteArray> files;
    QDirIterator found(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        const QString path = found.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files[QDir(folder).relativeFilePath(path)] =
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex();
    }
    return files;
}

// An installed tool of `count` program files, and an update that replaces
// them all and adds a marker and a new picture.
struct Update {
    explicit Update(int count = 3) {
        for (int i = 0; i < count; ++i) {
            installed.write(QStringLiteral("lib%1.so").arg(i), "old " + QByteArray::number(i));
            unpacked.write(QStringLiteral("lib%1.so").arg(i), "new " + QByteArray::number(i));
        }
        installed.write("kestrup", "old tool");
        installed.write("UI/Z8.jpg", "old picture");
        unpacked.write("kestrup", "new tool");
        unpacked.write("flag", "marker");
        unpacked.write("UI/Z9.jpg", "new picture");
        before = filesOf(installed.path());
    }

    bool install() const { return selfupdate::installUpdate(unpacked.path(), installed.path()); }

    TempFolder installed;
    TempFolder unpacked;
    std::map<QString, QByteArray> before;
};

TEST(UpdateInstall, PutsEveryNewFileInPlaceAndLeavesNoWorkFiles) {
    const Update update;
    ASSERT_TRUE(update.install());
    std::map<QString, QByteArray> expected = update.before;
    for (const auto& [name, digest] : filesOf(update.unpacked.path())) expected[name] = digest;
    EXPECT_EQ(filesOf(update.installed.path()), expected);
    EXPECT_FALSE(selfupdate::undoInterruptedInstall(update.installed.path()));
}

// A new file whose folder is a file in the installed tool cannot be put in
// place; the files put in place before it go back.
TEST(UpdateInstall, AFileThatCannotBeReplacedLeavesTheOldToolWhole) {
    const Update update;
    update.installed.write("docs", "a file where the update has a folder");
    update.unpacked.write("docs/readme", "new");
    const auto before = filesOf(update.installed.path());
    EXPECT_FALSE(update.install());
    EXPECT_EQ(filesOf(update.installed.path()), before);
}

// An install killed at some moment between its first and last rename, then
// undone as the next start does: the old tool is there whole. Each round kills
// a little later.
TEST(UpdateInstall, AKillAnywhereIsUndoneOnTheNextStart) {
    int interrupted = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const Update update(400);
        const QString journal = update.installed.file(".update-journal");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(update.install() ? 0 : 1);
        while (!QFile::exists(journal) && ::waitpid(child, nullptr, WNOHANG) == 0)
            QThread::usleep(50);
        QThread::usleep(static_cast<unsigned long>(round) * 300);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFSIGNALED(status)) ++interrupted;

        const bool undone = selfupdate::undoInterruptedInstall(update.installed.path());
        const auto after = filesOf(update.installed.path());
        std::map<QString, QByteArray> installedWhole = update.before;
        for (const auto& [name, digest] : filesOf(update.unpacked.path()))
            installedWhole[name] = digest;
        if (undone)
            EXPECT_EQ(after, update.before);
        else
            EXPECT_TRUE(after == update.before || after == installedWhole);
    }
    EXPECT_GT(interrupted, 0) << "no kill landed during an install";
}

}  // namespace
