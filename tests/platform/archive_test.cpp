#include "platform/archive.h"

#include <gtest/gtest.h>

#include <QFile>

#include "platform/process.h"
#include "support/temp_folder.h"

namespace {

// Files to pack with the real 7z and tar: in "src" files, a subfolder, a symbolic and a hard
// link, a named pipe; in "windows" names that are paths on Windows.
class ArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_.write("src/flag", "f");
        folder_.write("src/kestrup", "new tool");
        folder_.write("src/sub/x", "x");
        folder_.write("windows/C:/x", "x");
        folder_.write("windows/\\lead", "x");
        folder_.write("windows/x\\..\\..\\y", "y");
        ASSERT_TRUE(QFile::link("/etc/passwd", folder_.file("src/link")));
        ASSERT_EQ(platform::startAndWait("ln", {"-f", "flag", "hard"}, folder_.file("src")), 0);
        ASSERT_EQ(platform::startAndWait("mkfifo", {"pipe"}, folder_.file("src")), 0);
    }

    // Runs a packing command quietly in a folder of the fixture.
    bool pack(const QStringList& command, const QString& in = "src") {
        const auto run =
            platform::runWithoutTerminal(command.first(), command.mid(1), folder_.file(in));
        return run && run->exitCode == 0;
    }

    TempFolder folder_;
};

TEST_F(ArchiveTest, RefusesWhat7zWouldQuietlyChange) {
    const QString absoluteFlag = folder_.file("src/flag");
    const struct {
        const char* what;
        QStringList command;
        QString in;
        QString archive;
        QString problem;  // a part of the reason; empty: accepted
    } cases[] = {
        {"files and a folder", {"7z", "a", "../a.7z", "flag", "kestrup", "sub"}, "src", "a.7z", {}},
        {"a tar of its own folder", {"tar", "cf", "../../a.tar", "."}, "src/sub", "a.tar", {}},
        {"absolute name",
         {"7z", "a", "-spf", "../a.7z", absoluteFlag},
         "src",
         "a.7z",
         "absolute name"},
        {"parent component",
         {"7z", "a", "-spf", "../../a.7z", "../flag"},
         "src/sub",
         "a.7z",
         "\"..\" component"},
        {"drive letter", {"7z", "a", "../a.7z", "C:"}, "windows", "a.7z", "absolute name"},
        {"leading backslash", {"7z", "a", "../a.7z", "\\lead"}, "windows", "a.7z", "absolute name"},
        {"parent component behind backslashes",
         {"7z", "a", "../a.7z", "x\\..\\..\\y"},
         "windows",
         "a.7z",
         "\"..\" component"},
        {"symbolic link in 7z",
         {"7z", "a", "-snl", "../a.7z", "flag", "link"},
         "src",
         "a.7z",
         "link"},
        {"symbolic link in tar", {"tar", "cf", "../a.tar", "flag", "link"}, "src", "a.tar", "link"},
        {"hard link in tar", {"tar", "cf", "../a.tar", "flag", "hard"}, "src", "a.tar", "link"},
        {"named pipe in tar", {"tar", "cf", "../a.tar", "flag", "pipe"}, "src", "a.tar", "special"},
        {"same name twice",
         {"tar", "cf", "../a.tar", "--hard-dereference", "flag", "kestrup", "flag"},
         "src",
         "a.tar",
         "two entries are named \"flag\""},
        {"same name spelt twice",
         {"tar", "cf", "../a.tar", "--hard-dereference", "flag", "./flag"},
         "src",
         "a.tar",
         "two entries are named \"flag\""},
        {"not an archive", {"cp", "flag", "../a.rar"}, "src", "a.rar", "cannot list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(folder_.file(c.archive));
        ASSERT_TRUE(pack(c.command, c.in));
        const auto problem = platform::listArchive(folder_.file(c.archive)).problem;
        if (c.problem.isEmpty()) {
            EXPECT_EQ(problem, std::nullopt) << problem->toStdString();
        } else {
            ASSERT_TRUE(problem);
            EXPECT_TRUE(problem->contains(c.problem)) << problem->toStdString();
        }
    }
    EXPECT_TRUE(platform::listArchive(folder_.file("missing.7z")).problem);
}

TEST_F(ArchiveTest, ListingGivesTheUnpackedSize) {
    ASSERT_TRUE(pack({"7z", "a", "../a.7z", "flag", "kestrup", "sub"}));
    const platform::ArchiveListing listing = platform::listArchive(folder_.file("a.7z"));
    EXPECT_EQ(listing.problem, std::nullopt);
    EXPECT_EQ(listing.unpackedBytes, 1 + 8 + 1);
}

// A flipped byte inside a stored file lists fine; only the unpack finds it.
TEST_F(ArchiveTest, ExtractReportsADamagedEntry) {
    folder_.write("src/image.bin", QByteArray(64 * 1024, 'i'));
    ASSERT_TRUE(pack({"7z", "a", "-mx0", "../a.7z", "image.bin"}));
    QByteArray archive = folder_.read("a.7z");
    const qsizetype inside = archive.indexOf(QByteArray(1024, 'i'));
    ASSERT_GE(inside, 0);
    archive[inside + 512] = 'X';
    folder_.write("a.7z", archive);

    EXPECT_EQ(platform::listArchive(folder_.file("a.7z")).problem, std::nullopt);
    const platform::Status unpacked = platform::extractArchive({"x", "a.7z", "-oout"}, folder_.path());
    ASSERT_FALSE(unpacked.ok());
    // 7z's own words name the entry.
    EXPECT_TRUE(unpacked.failure().text().startsWith("run 7z x a.7z -oout: exit code 2: "))
        << unpacked.failure().text().toStdString();
    EXPECT_TRUE(unpacked.failure().text().contains("ERROR: CRC Failed : image.bin"))
        << unpacked.failure().text().toStdString();
}

TEST_F(ArchiveTest, ExtractsWithFoldersAndGivesUpWhenItWouldAsk) {
    ASSERT_TRUE(pack({"7z", "a", "../a.7z", "flag", "sub"}));
    const QStringList unpack = {"x", "a.7z", "-oout"};
    EXPECT_TRUE(platform::extractArchive(unpack, folder_.path()).ok());
    EXPECT_EQ(folder_.read("out/sub/x"), "x");
    // Unpacking again would ask whether to replace the files: no answer comes, 7z gives up.
    EXPECT_FALSE(platform::extractArchive(unpack, folder_.path()).ok());
}

}  // namespace
