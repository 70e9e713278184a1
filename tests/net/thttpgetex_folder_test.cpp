// The download folder and what sits at a part's place: only the user's own folder and files
// are ever used, never another user's, never one reached through a link.
#include <unistd.h>

#include <QLoggingCategory>
#include <filesystem>
#include <functional>

#include "download_fixture.h"
#include "net/part_file.h"
#include "platform/file_ops.h"
#include "platform/own_file.h"
#include "support/log_capture.h"

namespace {

namespace fs = std::filesystem;

// Tests that a download never trusts a part file, a validator file or a download folder it does
// not own outright. Each test loops over cases: it publishes a file on the test server, plants
// links, foreign-owned files or loose permissions, runs a full download and checks the outcome.
// For planted part files the download must still finish with the server's bytes. For a bad folder
// it must fail before any request, and the log must name the folder and the reason. Cases that
// hand files to another owner run only as root.
constexpr uid_t kNobody = 65534;

bool runAsRoot() { return ::geteuid() == 0; }

// lchown changes the owner of a link itself, not its target. The ASSERT only ends this helper, so
// a failed change is recorded and the caller carries on.
void giveAway(const QString& path) {
    ASSERT_EQ(::lchown(QFile::encodeName(path).constData(), kNobody, kNobody), 0)
        << path.toStdString();
}

// std::filesystem::create_symlink throws if something already exists at the link's place.
void link(const QString& target, const QString& at) {
    fs::create_symlink(target.toStdString(), at.toStdString());
}

// Whatever another user (or a link) puts where a part or its validator will be is removed,
// never continued, never written through: the part begins afresh and the package is the
// server's file.
TEST_F(DownloadTest, WhatIsNotOurOwnAtAPartsPlaceIsDiscardedNeverFollowed) {
    // The paths where one part and its validator file will lie, plus the folder outside the
    // download area that links point into.
    struct Place {
        QString part;
        QString tag;
        QByteArray validator;  // the server's, for the file
        const TempFolder& outside;
    };
    struct Case {
        const char* name;
        std::function<void(const Place&)> plant;
        bool otherUser = false;
    };
    // Decoy and file come from different seeds, so a result built from decoy bytes cannot pass as
    // the server's file.
    const QByteArray file = randomBytes(10000, 40);
    const QByteArray decoy = randomBytes(10000, 41);
    const Case cases[] = {
        {"a link at the part's place, to a file outside",
         [&](const Place& p) {
             p.outside.write("outside", decoy.left(4000));
             // The validator written next to the link is the real one, so only the link makes this
             // part untrustworthy.
             link(p.outside.file("outside"), p.part);
             ASSERT_TRUE(download::writeValidator(p.part, p.validator));
         }},
        {"a link at the validator's place, to a file outside",
         [&](const Place& p) {
             // A 4000-byte decoy prefix paired with a genuine validator read through the link:
             // following that link would continue the decoy and corrupt the merged file.
             writeFile(p.part, decoy.left(4000));
             p.outside.write("outside", p.validator);
             link(p.outside.file("outside"), p.tag);
         }},
        {"another user's whole part and validator",
         [&](const Place& p) {
             writeFile(p.part, decoy);
             ASSERT_TRUE(download::writeValidator(p.part, p.validator));
             giveAway(p.part);
             giveAway(p.tag);
         },
         true},
        {"our own old part with another user's validator",
         [&](const Place& p) {
             writeFile(p.part, decoy.left(4000));
             ASSERT_TRUE(download::writeValidator(p.part, p.validator));
             giveAway(p.tag);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GTEST_SKIP leaves the whole test, not just this case; the two root-only cases come last,
        // so a non-root run still checks both link cases.
        if (c.otherUser && !runAsRoot()) GTEST_SKIP() << "only root can give a file away";
        // The case's index in the array, 0 to 3, gives each case its own name, such as
        // "planted-2.bin".
        const QString name = QStringLiteral("planted-%1.bin").arg(&c - cases);
        publish(name, file);
        const TempFolder outside;
        const Place place{partFile(name, 0), download::validatorFileName(partFile(name, 0)),
                          validatorOfAFinishedDownload(name), outside};
        // With an empty validator, the planted validator files would be meaningless, so nothing
        // would be tested.
        ASSERT_FALSE(place.validator.isEmpty());
        c.plant(place);
        const QByteArray outsideBefore = outside.read("outside");

        Recorder seen;
        ASSERT_TRUE(runToTheEnd(seen, name, 1, true));

        EXPECT_EQ(seen.lines.last(), "complete");
        EXPECT_EQ(target.read(name), file);
        EXPECT_EQ(outside.read("outside"), outsideBefore) << "written through a link";
        // After the run, both paths must be our own regular files, whatever was planted there.
        EXPECT_EQ(platform::findOwnFile(place.part).what, platform::Found::OwnFile);
        EXPECT_EQ(platform::findOwnFile(place.tag).what, platform::Found::OwnFile);
        // The part holds the whole file, not the 4000 decoy bytes continued, so it was begun
        // afresh.
        EXPECT_EQ(readPart(name, 0), file);
    }
}

// The download folder itself: one of our own that others could enter is closed to them;
// anything else fails the download before a request is made, and the log says which folder
// and why.
TEST_F(DownloadTest, ADownloadFolderOthersCouldWriteIsClosedOrRefused) {
    // A refusal names the text the log must contain; an empty one means the folder is accepted and
    // the download completes.
    struct Case {
        const char* name;
        std::function<void(const QString& folder, const TempFolder& elsewhere)> arrange;
        const char* refusal;  // empty: the download goes on
        bool otherUser = false;
    };
    const Case cases[] = {
        {"ours, open to everyone",
         [](const QString& folder, const TempFolder&) {
             fs::create_directory(folder.toStdString());
             // perms::all opens the folder to group and others, which the download must close
             // again (checked below).
             fs::permissions(folder.toStdString(), fs::perms::all);
         },
         ""},
        {"a link to a folder of ours",
         [](const QString& folder, const TempFolder& elsewhere) { link(elsewhere.path(), folder); },
         "a link, not a folder"},
        {"a file", [](const QString& folder, const TempFolder&) { writeFile(folder, "x"); },
         "not a folder"},
        {"another user's folder",
         [](const QString& folder, const TempFolder&) {
             fs::create_directory(folder.toStdString());
             giveAway(folder);
         },
         "it belongs to user 65534", true},
    };
    const QByteArray file = randomBytes(10000, 42);
    // chop(1) drops the last character of the returned path; each case builds its link, file or
    // folder at that shortened path, and the log must contain it.
    QString folder = platform::downloadFolder();
    folder.chop(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.otherUser && !runAsRoot()) GTEST_SKIP() << "only root can give a folder away";
        const QString name = QStringLiteral("folder-%1.bin").arg(&c - cases);
        publish(name, file);
        // Clears whatever the previous case left, so every case arranges the folder from nothing.
        ASSERT_TRUE(platform::deleteTree(folder));
        const TempFolder elsewhere;
        c.arrange(folder, elsewhere);
        // Only this case's requests remain, so an empty list below proves the refusal came before
        // any request.
        server.clearRequests();

        const LogCapture log("kestrup.download");
        Recorder seen;
        ASSERT_TRUE(runToTheEnd(seen, name, 1, true));

        if (QByteArray(c.refusal).isEmpty()) {
            EXPECT_EQ(seen.lines.last(), "complete");
            EXPECT_EQ(target.read(name), file);
            // Group and other bits are removed, leaving owner_all only.
            EXPECT_EQ(fs::status(folder.toStdString()).permissions(), fs::perms::owner_all);
            continue;
        }
        EXPECT_EQ(seen.lines.last(), "error");
        EXPECT_EQ(seen.count("error"), 1);
        EXPECT_TRUE(server.requests().empty()) << "asked the server";
        // Files written through the link would land in elsewhere, which the case created empty.
        EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "wrote into the link's folder";
        EXPECT_TRUE(log.text().contains("the download folder: ")) << log.text().toStdString();
        EXPECT_TRUE(log.text().contains(folder)) << log.text().toStdString();
        EXPECT_TRUE(log.text().contains(c.refusal)) << log.text().toStdString();
    }
}

}  // namespace
