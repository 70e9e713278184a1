#include "platform/archive.h"

#include <gtest/gtest.h>

#include <QFile>

#include "platform/process.h"
#include "support/temp_folder.h"

namespace {

// A technical listing of a 7z archive whose second file does not say its size, and one whose
// folder does not (a folder holds no bytes of its own).
const QByteArray kListingWithoutASize =
    "Listing archive: a.7z\n\n--\nPath = a.7z\nType = 7z\n\n----------\n"
    "Path = flag\nSize = 1\nAttributes = A -rw-r--r--\n\n"
    "Path = image.bin\nSize = \nAttributes = A -rw-r--r--\n\n"
    "Path = sub\nAttributes = D drwxr-xr-x\n\n";
const QByteArray kListingOfAFolderWithoutASize =
    "----------\nPath = sub\nAttributes = D\n\nPath = sub/x\nSize = 3\nAttributes = A\n";

// How an archive is read for the vetting: as the tool lists it, through 7z's listing in any
// format it knows (to reach what a 7z archive cannot carry: hard links, pipes, a stream
// without names), or from the text of a listing.
enum class Read { AsTheTool, AnyFormat, ListingText };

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
        folder_.write("no-size.slt", kListingWithoutASize);
        folder_.write("folder-without-size.slt", kListingOfAFolderWithoutASize);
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

    platform::ArchiveListing vet(Read read, const QString& file) {
        switch (read) {
            case Read::AsTheTool:
                return platform::listArchive(folder_.file(file));
            case Read::AnyFormat: {
                const auto listing =
                    platform::runWithoutTerminal("7z", {"l", "-slt", "--", folder_.file(file)});
                if (!listing || listing->exitCode != 0) return {QString("no listing")};
                return platform::readListing(QString::fromUtf8(listing->output));
            }
            case Read::ListingText:
                return platform::readListing(QString::fromUtf8(folder_.read(file)));
        }
        return {QString("no way to read it")};
    }

    TempFolder folder_;
};

TEST_F(ArchiveTest, RefusesWhat7zWouldQuietlyChange) {
    const QString absoluteFlag = folder_.file("src/flag");
    const struct {
        const char* what;
        QStringList command;  // empty: the file is there already
        QString in;
        QString archive;
        Read read;
        QString problem;  // a part of the reason; empty: accepted
    } cases[] = {
        {"files and a folder",
         {"7z", "a", "../a.7z", "flag", "kestrup", "sub"},
         "src",
         "a.7z",
         Read::AsTheTool,
         {}},
        {"a tar of its own folder",
         {"tar", "cf", "../../a.tar", "."},
         "src/sub",
         "a.tar",
         Read::AnyFormat,
         {}},
        {"a tar, which the tool reads only as 7z",
         {"tar", "cf", "../a.tar", "flag"},
         "src",
         "a.tar",
         Read::AsTheTool,
         "cannot list it as a 7z archive"},
        {"a bzip2 stream, which the tool reads only as 7z",
         {"bzip2", "-kf", "flag"},
         "src",
         "src/flag.bz2",
         Read::AsTheTool,
         "cannot list it as a 7z archive"},
        // A stream lists neither a name nor a size: 200 MB may come of 178 bytes.
        {"a bzip2 stream's listing",
         {},
         "src",
         "src/flag.bz2",
         Read::AnyFormat,
         "entry #1 lists no size"},
        {"a file whose size the listing leaves empty",
         {},
         "",
         "no-size.slt",
         Read::ListingText,
         "entry \"image.bin\" lists no size"},
        {"a folder whose size the listing does not give",
         {},
         "",
         "folder-without-size.slt",
         Read::ListingText,
         {}},
        {"absolute name",
         {"7z", "a", "-spf", "../a.7z", absoluteFlag},
         "src",
         "a.7z",
         Read::AsTheTool,
         "absolute name"},
        {"parent component",
         {"7z", "a", "-spf", "../../a.7z", "../flag"},
         "src/sub",
         "a.7z",
         Read::AsTheTool,
         "\"..\" component"},
        {"drive letter",
         {"7z", "a", "../a.7z", "C:"},
         "windows",
         "a.7z",
         Read::AsTheTool,
         "absolute name"},
        {"leading backslash",
         {"7z", "a", "../a.7z", "\\lead"},
         "windows",
         "a.7z",
         Read::AsTheTool,
         "absolute name"},
        {"parent component behind backslashes",
         {"7z", "a", "../a.7z", "x\\..\\..\\y"},
         "windows",
         "a.7z",
         Read::AsTheTool,
         "\"..\" component"},
        {"symbolic link in 7z",
         {"7z", "a", "-snl", "../a.7z", "flag", "link"},
         "src",
         "a.7z",
         Read::AsTheTool,
         "link"},
        {"symbolic link in tar",
         {"tar", "cf", "../a.tar", "flag", "link"},
         "src",
         "a.tar",
         Read::AnyFormat,
         "link"},
        {"hard link in tar",
         {"tar", "cf", "../a.tar", "flag", "hard"},
         "src",
         "a.tar",
         Read::AnyFormat,
         "link"},
        {"named pipe in tar",
         {"tar", "cf", "../a.tar", "flag", "pipe"},
         "src",
         "a.tar",
         Read::AnyFormat,
         "special"},
        {"same name twice",
         {"tar", "cf", "../a.tar", "--hard-dereference", "flag", "kestrup", "flag"},
         "src",
         "a.tar",
         Read::AnyFormat,
         "two entries are named \"flag\""},
        {"same name spelt twice",
         {"tar", "cf", "../a.tar", "--hard-dereference", "flag", "./flag"},
         "src",
         "a.tar",
         Read::AnyFormat,
         "two entries are named \"flag\""},
        {"not an archive",
         {"cp", "flag", "../a.rar"},
         "src",
         "a.rar",
         Read::AsTheTool,
         "cannot list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.command.isEmpty()) {
            QFile::remove(folder_.file(c.archive));
            ASSERT_TRUE(pack(c.command, c.in));
        }
        const auto problem = vet(c.read, c.archive).problem;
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
    const platform::Status unpacked =
        platform::extractArchive({"x", "a.7z", "-oout"}, folder_.path());
    ASSERT_FALSE(unpacked.ok());
    // 7z's own words name the entry.
    EXPECT_TRUE(unpacked.failure().text().startsWith("run 7z x -t7z a.7z -oout: exit code 2: "))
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

// Whatever the archive calls itself, only 7z's own reader sees it.
TEST_F(ArchiveTest, ExtractsNothingButA7zArchive) {
    ASSERT_TRUE(pack({"tar", "cf", "../a.tar", "flag"}));
    ASSERT_TRUE(QFile::copy(folder_.file("a.tar"), folder_.file("a.7z")));
    for (const QString archive : {"a.tar", "a.7z"}) {
        SCOPED_TRACE(archive.toStdString());
        const platform::Status unpacked =
            platform::extractArchive({"x", archive, "-oout"}, folder_.path());
        ASSERT_FALSE(unpacked.ok());
        EXPECT_TRUE(unpacked.failure().text().startsWith("run 7z x -t7z " + archive))
            << unpacked.failure().text().toStdString();
        EXPECT_FALSE(QFile::exists(folder_.file("out/flag")));
    }
}

}  // namespace
