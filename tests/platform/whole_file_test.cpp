/*
 * Checks that writeFileWhole and WholeWrites replace a file or a set of files only with whole new
 * content, and leave nothing else behind. The parameterized suite mounts a small tmpfs through
 * SmallDisk, writes an earlier record, fills the disk until a chosen amount is free, and then
 * checks that the file holds either the earlier bytes or the new ones. A second test spoils a disk
 * and checks that the failure text names the prepared path and ends with the system's own error
 * string. The last test stages a file and a folder through WholeWrites and checks that putInPlace
 * swaps all of them or none.
 */
#include "platform/whole_file.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>

#include "support/small_disk.h"
#include "support/temp_folder.h"

namespace {

// Sizes in the cases are multiples of this, so the 64-page disk holds 262144 bytes.
constexpr qint64 kPage = 4096;
const QByteArray kEarlier = "[IMEI1]\nIMEI1=356938035643809\n";

// Everything in folder but the disk's filler files, hidden ones too, by name.
std::string leftIn(const QString& folder) {
    // Hidden entries are listed so that a dot-named leftover still counts, and sorting by name
    // keeps the joined result stable, as in "COM0.ini backup0".
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    names.removeIf([](const QString& name) { return name.startsWith(".filler"); });
    return names.join(' ').toStdString();
}

// One row of the suite; written is whether writeFileWhole is expected to succeed, and so whether
// the file ends up with the new bytes or the earlier ones.
struct DiskCase {
    const char* name;
    qint64 free;   // what the disk has left when the write begins
    qint64 bytes;  // size of the new content
    bool written;
};
// Lets gtest print a failing case by its name rather than as raw bytes.
void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }

class WholeFileOnASmallDisk : public ::testing::TestWithParam<DiskCase> {};

TEST_P(WholeFileOnASmallDisk, ReplacesTheEarlierFileOnlyWithTheWholeNewOne) {
    const DiskCase& c = GetParam();
    TempFolder mountPoint;
    SmallDisk disk(mountPoint.path(), 64 * kPage);
    if (!disk.problem().isEmpty())
        GTEST_SKIP() << "no tmpfs to fill: " << disk.problem().toStdString();
    const QString path = disk.folder() + "/UPD_356938035643809.ini";
    // The earlier record is written before the disk is filled, so it keeps its space and the
    // replacement must fit in what is left.
    ASSERT_TRUE(platform::writeFileWhole(path, kEarlier));
    ASSERT_TRUE(disk.fillLeaving(c.free));
    const QByteArray bytes(c.bytes, 'n');

    // FillsHalfWay leaves 2 pages free for 5 pages of content, so the write fails and the earlier
    // record must survive. JustRoom has 2 pages free for 2 pages of content, so it succeeds.
    EXPECT_EQ(platform::writeFileWhole(path, bytes).ok(), c.written);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), c.written ? bytes : kEarlier);
    // Whatever the outcome, only the record remains, so a failed write must not leave a partly
    // written prepared file.
    EXPECT_EQ(leftIn(disk.folder()), "UPD_356938035643809.ini");
}

// The last argument names each instance after its case, for example
// Cases/WholeFileOnASmallDisk.JustRoom/2.
INSTANTIATE_TEST_SUITE_P(Cases, WholeFileOnASmallDisk,
                         ::testing::Values(DiskCase{"NothingFree", 0, 100, false},
                                           DiskCase{"FillsHalfWay", 2 * kPage, 5 * kPage, false},
                                           DiskCase{"JustRoom", 2 * kPage, 2 * kPage, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk that refuses a record is said so in the system's own words: they tell a full disk
// from one that takes no file, where a fixed word would say neither.
TEST(WholeWrites, AFailureGivesTheSystemsOwnReason) {
    const struct {
        const char* name;
        std::function<bool(SmallDisk&)> spoil;
        const char* reason;
    } cases[] = {
        {"read-only", [](SmallDisk& disk) { return disk.makeReadOnly(); }, "Read-only file system"},
        {"full", [](SmallDisk& disk) { return disk.fillLeaving(0); }, "No space left on device"},
    };
    // Each case spoils a disk of its own, so a read-only mount does not carry over to the
    // full-disk case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder mountPoint;
        SmallDisk disk(mountPoint.path(), 64 * kPage);
        if (!disk.mounted()) GTEST_SKIP() << "no tmpfs: " << disk.problem().toStdString();
        const QString path = disk.folder() + "/UPD_356938035643809.ini";
        ASSERT_TRUE(c.spoil(disk));

        const platform::Status written = platform::writeFileWhole(path, kEarlier);
        ASSERT_FALSE(written.ok());
        const QString why = written.failure().text();
        // The message must name the prepared path that preparedPathFor gives for the target,
        // because that is the file the system refused.
        EXPECT_TRUE(why.contains(platform::preparedPathFor(path))) << why.toStdString();
        // The reason comes after ": " as the system's error text for EROFS and ENOSPC.
        EXPECT_TRUE(why.endsWith(QStringLiteral(": ") + c.reason)) << why.toStdString();
    }
}

// What a writer (a chip library) made goes in place only when it is there and
// holds something, and a set goes in place only when all of it does.
TEST(WholeWrites, PutInPlaceOnlyWhenEveryResultIsWhole) {
    using Make = std::function<void(const QString& file, const QString& folder)>;
    // Parent folders are made first so that nested names such as nvram/wlan can be written; a
    // failed ASSERT only leaves this lambda.
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    const struct {
        const char* name;
        Make make;
        bool placed;
    } cases[] = {
        {"whole",
         [&](const QString& file, const QString& folder) {
             write(file, "new");
             write(folder + "/cal_block", "new");
             write(folder + "/nvram/wlan", "new");
         },
         true},
        {"empty file",
         [&](const QString&, const QString& folder) { write(folder + "/cal_block", "new"); },
         false},
        {"folder with an empty file",
         [&](const QString& file, const QString& folder) {
             write(file, "new");
             write(folder + "/cal_block", "new");
             write(folder + "/nvram/wlan", "");
         },
         false},
        {"empty folder", [&](const QString& file, const QString&) { write(file, "new"); }, false},
    };
    // Each case starts from a fresh folder holding the earlier COM0.ini and backup0/cal_block.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder t;
        t.write("COM0.ini", "earlier");
        t.write("backup0/cal_block", "earlier");
        platform::WholeWrites writes;
        const QString file = writes.preparedFile(t.file("COM0.ini"));
        // The trailing slash asks for a staged copy of the backup0 folder, which the case fills
        // with make.
        c.make(file, writes.preparedFolder(t.file("backup0/")));

        // In "empty file" the prepared COM0.ini is never written, so nothing is placed even though
        // the folder is whole. A zero-byte nvram/wlan or a folder with nothing in it blocks the
        // set in the same way.
        EXPECT_EQ(writes.putInPlace().ok(), c.placed);
        const QByteArray expected = c.placed ? "new" : "earlier";
        EXPECT_EQ(t.read("COM0.ini"), expected);
        EXPECT_EQ(t.read("backup0/cal_block"), expected);
        // nvram exists only in the new folder, so its presence shows that the folder itself was
        // swapped.
        EXPECT_EQ(QDir(t.file("backup0/nvram")).exists(), c.placed);
        // In every case no staging names remain beside the two targets.
        EXPECT_EQ(leftIn(t.path()), "COM0.ini backup0");
    }
}

}  // namespace
