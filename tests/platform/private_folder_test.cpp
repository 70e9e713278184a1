/*
 * Tests where the download folder is placed and how usePrivateFolder, findOwnFile and readOwnFile
 * treat what they find. The download folder comes from XDG_CACHE_HOME or HOME, and Environment
 * sets these and puts them back. usePrivateFolder runs on folders arranged case by case under a
 * temporary folder: it must leave the effective user's folder at mode 0700, or refuse with the
 * folder's name and a reason without changing its permissions. The own-file helpers must accept
 * only a regular file owned by the effective user. Cases that need another owner run only as root.
 */
#include "platform/private_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <filesystem>
#include <functional>

#include "platform/own_file.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The user id that root-only cases give a folder or file to; the refusal text is expected to show
// this number.
constexpr uid_t kNobody = 65534;

fs::perms permissionsOf(const QString& path) {
    // symlink_status reads a link's own permission bits, not its target's, so a link at the path
    // is compared as itself.
    return fs::symlink_status(path.toStdString()).permissions();
}

class Environment {
  public:
    // Saves the variable's value when constructed and writes it back when destroyed, so a test can
    // overwrite HOME and XDG_CACHE_HOME.
    explicit Environment(const char* name) : name_(name), before_(qgetenv(name)) {}
    ~Environment() { qputenv(name_, before_); }

  private:
    const char* name_;
    QByteArray before_;
};

TEST(PrivateFolder, TheDownloadFolderIsInTheUsersCacheFolder) {
    const Environment cache("XDG_CACHE_HOME");
    const Environment home("HOME");
    // HOME is fixed so that the fallback folder is known in advance.
    qputenv("HOME", "/home/owner");
    const struct {
        const char* cacheHome;
        const char* folder;
    } cases[] = {
        {"/var/cache/owner", "/var/cache/owner/kestrup/"},
        {"/var/cache/owner/", "/var/cache/owner/kestrup/"},
        {"", "/home/owner/.cache/kestrup/"},
        {"relative/cache", "/home/owner/.cache/kestrup/"},  // no base folder at all
    };
    // A trailing slash in the cache home is not doubled, and every answer ends in a slash. An
    // empty or relative cache home is ignored and the folder falls back to HOME's ".cache".
    for (const auto& c : cases) {
        qputenv("XDG_CACHE_HOME", c.cacheHome);
        EXPECT_EQ(platform::downloadFolder(), c.folder) << c.cacheHome;
    }
}

// Only the effective user may write where the part files lie: the folder is made private,
// a folder of our own that others may enter is closed to them, anything else is refused
// with the folder's name and the reason.
TEST(PrivateFolder, IsMadeAndKeptPrivateOrRefused) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> arrange;  // at "cache/kestrup"
        const char* refusal;                             // empty: made or kept, mode 0700
        bool otherUser = false;
    };
    const Case cases[] = {
        {"missing, and its parent too", [](const TempFolder&) {}, ""},
        {"ours, open to everyone",
         [](const TempFolder& t) {
             fs::create_directories(t.file("cache/kestrup").toStdString());
             // Mode 0777: a folder of our own that is open to everyone must be closed, not
             // refused.
             fs::permissions(t.file("cache/kestrup").toStdString(), fs::perms::all);
         },
         ""},
        {"ours, readable by others",
         [](const TempFolder& t) {
             fs::create_directories(t.file("cache/kestrup").toStdString());
             // Owner all, group and others read and enter (0755): this too must end at 0700.
             fs::permissions(t.file("cache/kestrup").toStdString(),
                             fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
         },
         ""},
        {"a link to a folder of ours",
         [](const TempFolder& t) {
             fs::create_directories(t.file("elsewhere").toStdString());
             fs::create_directories(t.file("cache").toStdString());
             // The link points to a folder the user owns, yet it is still refused, because the
             // path itself must not be a link.
             fs::create_directory_symlink(t.file("elsewhere").toStdString(),
                                          t.file("cache/kestrup").toStdString());
         },
         "a link, not a folder"},
        {"a file", [](const TempFolder& t) { t.write("cache/kestrup", "x"); }, "not a folder"},
        {"under a file", [](const TempFolder& t) { t.write("cache", "x"); }, "make"},
        {"another user's folder",
         [](const TempFolder& t) {
             fs::create_directories(t.file("cache/kestrup").toStdString());
             fs::permissions(t.file("cache/kestrup").toStdString(), fs::perms::owner_all);
             // A failed ASSERT inside this lambda records the failure but returns only from the
             // lambda.
             ASSERT_EQ(
                 ::chown(QFile::encodeName(t.file("cache/kestrup")).constData(), kNobody, kNobody),
                 0);
         },
         "it belongs to user 65534", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GTEST_SKIP returns from the whole test body, so the root-only case comes last and every
        // other case has already run.
        if (c.otherUser && ::geteuid() != 0) GTEST_SKIP() << "only root can give a folder away";
        // Each case gets a fresh folder so that one arrangement cannot leak into the next.
        const TempFolder folder;
        c.arrange(folder);
        const QString kestrup = folder.file("cache/kestrup");
        // Read before the call so that a refusal can be shown to leave the permissions as they
        // were.
        const fs::perms before = permissionsOf(kestrup);

        // The path is given with a trailing slash, in the same form that downloadFolder returns.
        const platform::Status status = platform::usePrivateFolder(kestrup + "/");

        if (QByteArray(c.refusal).isEmpty()) {
            ASSERT_TRUE(status.ok()) << status.failure().text().toStdString();
            // Only the owner bits, that is 0700, whatever mode the folder had before.
            EXPECT_EQ(permissionsOf(kestrup), fs::perms::owner_all);
        } else {
            ASSERT_FALSE(status.ok());
            EXPECT_TRUE(status.failure().text().contains(kestrup))
                << status.failure().text().toStdString();
            EXPECT_TRUE(status.failure().text().contains(c.refusal))
                << status.failure().text().toStdString();
            EXPECT_EQ(permissionsOf(kestrup), before) << "a refused folder was changed";
        }
    }
}

// A file the tool left is taken back only while it is its own regular file.
TEST(OwnFile, OnlyARegularFileOfOurOwnIsFoundAndRead) {
    const TempFolder folder;
    folder.write("own", "validator");
    folder.write("outside", "someone else's");
    fs::create_symlink(folder.file("outside").toStdString(), folder.file("link").toStdString());
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.file("fifo")).constData(), 0600), 0);

    EXPECT_EQ(platform::findOwnFile(folder.file("own")).what, platform::Found::OwnFile);
    // 9 is the byte length of "validator".
    EXPECT_EQ(platform::findOwnFile(folder.file("own")).size, 9);
    EXPECT_EQ(platform::readOwnFile(folder.file("own"), 100), QByteArray("validator"));
    // The second argument caps how many bytes are read: a cap of 5 yields only "valid".
    EXPECT_EQ(platform::readOwnFile(folder.file("own"), 5), QByteArray("valid"));
    // A missing file is reported as Nothing, which is distinct from Foreign, and reading it gives
    // nullopt.
    EXPECT_EQ(platform::findOwnFile(folder.file("missing")).what, platform::Found::Nothing);
    EXPECT_EQ(platform::readOwnFile(folder.file("missing"), 100), std::nullopt);
    for (const char* foreign : {"link", "fifo"}) {
        EXPECT_EQ(platform::findOwnFile(folder.file(foreign)).what, platform::Found::Foreign)
            << foreign;
        EXPECT_EQ(platform::readOwnFile(folder.file(foreign), 100), std::nullopt) << foreign;
    }
    // The remaining checks give the file to another user, which only root can do.
    if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
    ASSERT_EQ(::chown(QFile::encodeName(folder.file("own")).constData(), kNobody, kNobody), 0);
    // The same regular file with the same content becomes Foreign, and unreadable, once another
    // user owns it.
    EXPECT_EQ(platform::findOwnFile(folder.file("own")).what, platform::Found::Foreign);
    EXPECT_EQ(platform::readOwnFile(folder.file("own"), 100), std::nullopt);
}

}  // namespace
