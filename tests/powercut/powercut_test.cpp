/*
 * Tests the power-cut disk by acting on it through the mount with raw POSIX calls, then comparing
 * the files seen through the mount and the files left in the backing folder. Each Fixture is a
 * fresh temporary root whose backing folder already holds "a" = "old" before mounting. A table of
 * cases checks which syncs make bytes and names durable, both after a cut and after a clean
 * unmount. A second test cuts after each numbered durability point of a fixed sequence, and a
 * third mounts a cut disk again.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "powercut_disk.h"
#include "support/temp_folder.h"

namespace {

using Files = std::map<std::string, std::string>;

// Every file below a folder with its bytes.
Files filesOf(const QString& folder) {
    Files files;
    // Lists files only, hidden ones included, keyed by path relative to the folder; an empty
    // folder does not show.
    QDirIterator found(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (found.hasNext()) {
        QFile file(found.next());
        file.open(QIODevice::ReadOnly);
        files[QDir(folder).relativeFilePath(file.fileName()).toStdString()] =
            file.readAll().toStdString();
    }
    return files;
}

std::string native(const PowerCutDisk& disk, const char* name) {
    return disk.file(name).toStdString();
}

// Each returns whether every call succeeded.
bool write(const PowerCutDisk& disk, const char* name, const std::string& bytes, bool sync) {
    // O_TRUNC makes the write replace the old bytes rather than overwrite a prefix.
    const int fd = ::open(native(disk, name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    // A short write counts as failure; && means fsync runs only when asked for and after a full
    // write.
    const bool written = ::write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size()) &&
                         (!sync || ::fsync(fd) == 0);
    // close always runs so the descriptor is released, and its own failure also makes the call
    // fail.
    return ::close(fd) == 0 && written;
}

bool syncFolder(const PowerCutDisk& disk) {
    // Opens the mount root itself; fsync on it is the folder sync that makes the names in it
    // durable.
    const int fd = ::open(native(disk, ".").c_str(), O_RDONLY | O_DIRECTORY);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

bool rename(const PowerCutDisk& disk, const char* from, const char* to) {
    return ::rename(native(disk, from).c_str(), native(disk, to).c_str()) == 0;
}

struct Fixture {
    // Written before any mount, so it is already on the disk when the test starts.
    Fixture() { root.write("disk/a", "old"); }
    QString backing() const { return root.file("disk"); }
    QString mountPoint() const { return root.file("mnt"); }
    TempFolder root;
};

// Each case starts from a disk holding "a" = "old". What the programs see is what they
// did; what a cut leaves is only what was synced.
TEST(PowerCut, ACutKeepsOnlyWhatWasSynced) {
    // seen is what the mount shows right after act; afterTheCut is what the backing folder holds
    // after the cut.
    const struct {
        const char* what;
        std::function<bool(const PowerCutDisk&)> act;
        Files seen;
        Files afterTheCut;
    } cases[] = {
        {"a write without a sync",
         [](const PowerCutDisk& d) { return write(d, "a", "new", false); },
         {{"a", "new"}},
         {{"a", "old"}}},
        {"a synced write",
         [](const PowerCutDisk& d) { return write(d, "a", "new", true); },
         {{"a", "new"}},
         {{"a", "new"}}},
        {"a synced new file in a folder never synced",
         [](const PowerCutDisk& d) { return write(d, "b", "new", true); },
         {{"a", "old"}, {"b", "new"}},
         {{"a", "old"}}},
        {"a new file whose folder was synced but not the file",
         [](const PowerCutDisk& d) { return write(d, "b", "new", false) && syncFolder(d); },
         {{"a", "old"}, {"b", "new"}},
         {{"a", "old"}, {"b", ""}}},
        {"a new file synced, then its folder",
         [](const PowerCutDisk& d) { return write(d, "b", "new", true) && syncFolder(d); },
         {{"a", "old"}, {"b", "new"}},
         {{"a", "old"}, {"b", "new"}}},
        {"a rename without a folder sync",
         [](const PowerCutDisk& d) { return rename(d, "a", "b"); },
         {{"b", "old"}},
         {{"a", "old"}}},
        {"a rename, then a folder sync",
         [](const PowerCutDisk& d) { return rename(d, "a", "b") && syncFolder(d); },
         {{"b", "old"}},
         {{"b", "old"}}},
        {"a rename over a file synced, without a folder sync",
         [](const PowerCutDisk& d) {
             // b's bytes and name are durable before the rename; the rename itself is never
             // synced, so the cut falls back to both old names.
             return write(d, "b", "new", true) && syncFolder(d) && rename(d, "b", "a");
         },
         {{"a", "new"}},
         {{"a", "old"}, {"b", "new"}}},
        {"an unlink without a folder sync",
         [](const PowerCutDisk& d) { return ::unlink(native(d, "a").c_str()) == 0; },
         {},
         {{"a", "old"}}},
        {"a hard link, then a folder sync",
         [](const PowerCutDisk& d) {
             // The folder sync makes the second name durable, so both names survive the cut.
             return ::link(native(d, "a").c_str(), native(d, "b").c_str()) == 0 && syncFolder(d);
         },
         {{"a", "old"}, {"b", "old"}},
         {{"a", "old"}, {"b", "old"}}},
        {"a hard link without a folder sync",
         [](const PowerCutDisk& d) {
             // The new name stays only in memory, so the cut leaves "a" alone.
             return ::link(native(d, "a").c_str(), native(d, "b").c_str()) == 0;
         },
         {{"a", "old"}, {"b", "old"}},
         {{"a", "old"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh root per case keeps one case's backing folder from leaking into the next.
        const Fixture fixture;
        PowerCutDisk disk(fixture.backing(), fixture.mountPoint());
        // GTEST_SKIP ends the whole test, so a failed first mount skips every case.
        if (!disk.mounted()) GTEST_SKIP() << disk.problem().toStdString();
        ASSERT_TRUE(c.act(disk));
        EXPECT_EQ(filesOf(fixture.mountPoint()), c.seen);
        disk.cut();
        EXPECT_TRUE(disk.wasCut());
        EXPECT_EQ(filesOf(fixture.backing()), c.afterTheCut);

        // The same, shut down cleanly: all of it stays.
        const Fixture clean;
        // No mounted check here: the first mount of this case already succeeded.
        PowerCutDisk again(clean.backing(), clean.mountPoint());
        ASSERT_TRUE(c.act(again));
        again.unmount();
        EXPECT_FALSE(again.wasCut());
        // After a clean unmount the backing folder must hold everything the mount showed.
        EXPECT_EQ(filesOf(clean.backing()), c.seen);
    }
}

// A new file made whole and synced, then renamed: five points. Cut at each, the call at
// that point and every later one fail with EIO, and the disk holds what the points up to it
// made durable.
TEST(PowerCut, CutsRightAfterTheNthPointAndCountsThem) {
    // Returns how many calls succeeded, numbered by the durability point each one hits; with the
    // cut at 3, the first folder sync fails and act returns 2.
    const auto act = [](const PowerCutDisk& d) {
        const int fd = ::open(native(d, "b").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);  // 1
        if (fd < 0) return 0;
        const bool written = ::write(fd, "new", 3) == 3;
        const bool synced = ::fsync(fd) == 0;  // 2
        ::close(fd);
        if (!written || !synced) return 1;
        if (!syncFolder(d)) return 2;        // 3
        if (!rename(d, "b", "c")) return 3;  // 4
        if (!syncFolder(d)) return 4;        // 5
        return 5;
    };
    // A run without a cut first checks that the sequence makes exactly these five points.
    const Fixture whole;
    {
        PowerCutDisk disk(whole.backing(), whole.mountPoint());
        if (!disk.mounted()) GTEST_SKIP() << disk.problem().toStdString();
        EXPECT_EQ(act(disk), 5);
        disk.unmount();
        EXPECT_EQ(disk.points(), 5);
        // The folder syncs name the root, which shows as an empty name after the space.
        EXPECT_EQ(disk.trace().mid(0, 5), (QStringList{"1 create b", "2 fsync b", "3 fsyncdir ",
                                                       "4 rename b c", "5 fsyncdir "}));
    }
    // Point N happens before the power goes: at 3 the folder sync makes b durable, at 4 the rename
    // is never synced so b stays, and at 5 it becomes c.
    const struct {
        long cutAt;
        Files afterTheCut;
    } cases[] = {
        {1, {{"a", "old"}}},
        {2, {{"a", "old"}}},
        {3, {{"a", "old"}, {"b", "new"}}},
        {4, {{"a", "old"}, {"b", "new"}}},
        {5, {{"a", "old"}, {"c", "new"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cutAt);
        const Fixture fixture;
        PowerCutDisk disk(fixture.backing(), fixture.mountPoint(), c.cutAt);
        ASSERT_TRUE(disk.mounted());
        // The call at the cut point fails, so only the cutAt - 1 calls before it count.
        EXPECT_EQ(act(disk), c.cutAt - 1) << "the call at the cut did not fail";
        ASSERT_TRUE(disk.waitForCut(10000));
        // Once cut, every call on the mount fails; access gives -1 and sets errno to EIO.
        EXPECT_EQ(::access(native(disk, "a").c_str(), F_OK), -1);
        EXPECT_EQ(errno, EIO);
        disk.unmount();
        // The count includes the point at which the power went.
        EXPECT_EQ(disk.points(), c.cutAt);
        EXPECT_EQ(filesOf(fixture.backing()), c.afterTheCut);
    }
}

// What was on the disk is there again after the reboot: the next mount sees it.
TEST(PowerCut, TheNextMountSeesWhatTheCutLeft) {
    // The fixture outlives both mounts, so the second mount finds the first one's backing folder.
    const Fixture fixture;
    {
        PowerCutDisk disk(fixture.backing(), fixture.mountPoint());
        if (!disk.mounted()) GTEST_SKIP() << disk.problem().toStdString();
        ASSERT_TRUE(write(disk, "b", "kept", true) && syncFolder(disk));
        // c's bytes are synced but its folder is not, so the cut drops its name.
        ASSERT_TRUE(write(disk, "c", "lost", true));
        disk.cut();
    }
    PowerCutDisk disk(fixture.backing(), fixture.mountPoint());
    // An assertion rather than a skip, since this disk has already mounted once.
    ASSERT_TRUE(disk.mounted());
    EXPECT_EQ(filesOf(fixture.mountPoint()), (Files{{"a", "old"}, {"b", "kept"}}));
}

}  // namespace
