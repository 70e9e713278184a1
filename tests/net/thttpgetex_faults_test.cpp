#include <QFileInfo>
#include <filesystem>

#include "download_fixture.h"
#include "net/part_file.h"

namespace {

// A server that answers a resumed request with other bytes than asked for.
TEST_F(DownloadTest, ResumedPartStartsAgainWhenTheServerSendsAnotherRange) {
    struct Case {
        const char* name;
        bool ignoreRange;
        bool wrongRange;
    };
    const Case cases[] = {{"ignored.bin", true, false}, {"wrong.bin", false, true}};
    for (const Case& c : cases) {
        const QByteArray file = randomBytes(10000, 11);
        publish(c.name, file);
        writePart(c.name, 0, file.left(4000));
        upgrade_server::Faults faults;
        faults.ignoreRange = c.ignoreRange;
        faults.wrongRange = c.wrongRange;
        faults.forRequests = 2;  // the size query and the first attempt
        server.setFaults(faults);
        THttpGetEx http;
        Recorder seen;
        seen.attach(http);
        prepare(http, c.name, 1, true);

        http.StartGet();
        ASSERT_TRUE(waitFor([&] { return seen.ended; })) << c.name;

        EXPECT_EQ(seen.lines.last(), "complete") << c.name;
        EXPECT_EQ(readPart(c.name, 0), file) << c.name;
        EXPECT_EQ(target.read(c.name), file) << c.name;
    }
}

TEST_F(DownloadTest, ServerWithoutRangesGetsOnePart) {
    const QByteArray file = randomBytes(30000, 12);
    publish("whole.bin", file);
    upgrade_server::Faults faults;
    faults.ignoreRange = true;
    server.setFaults(faults);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    prepare(http, "whole.bin", 3, false);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.count("status 0 Error：InternetSetFilePointer"), 1);
    EXPECT_EQ(http.ThreadCount, 1);
    EXPECT_EQ(seen.lines.last(), "complete");
    EXPECT_EQ(target.read("whole.bin"), file);
}

TEST_F(DownloadTest, ErrorStatusIsAFailedAttemptNotData) {
    const QByteArray file = randomBytes(10000, 13);
    publish("status.bin", file);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    // The size query is answered; the first attempt meets an error page.
    http.OnGetFileSize = [&](THttpGetEx*, qint64) {
        upgrade_server::Faults faults;
        faults.htmlErrorStatus = 500;
        faults.forRequests = 1;
        server.setFaults(faults);
    };
    prepare(http, "status.bin", 1, true);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.lines.last(), "complete");
    EXPECT_EQ(seen.count("status 0 StartGet：InternetReadFile"), 2);
    ASSERT_EQ(requests().size(), 2u);
    EXPECT_EQ(requests()[1].find("Range"), std::string::npos) << "the page was kept as data";
    EXPECT_EQ(target.read("status.bin"), file);
}

TEST_F(DownloadTest, PersistentErrorStatusEndsInErrorWithAnEmptyPart) {
    publish("gone.bin", randomBytes(10000, 14));
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    http.OnGetFileSize = [&](THttpGetEx*, qint64) {
        upgrade_server::Faults faults;
        faults.htmlErrorStatus = 404;
        server.setFaults(faults);
    };
    prepare(http, "gone.bin", 1, true);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.lines.last(), "error");
    EXPECT_EQ(seen.count("status 0 StartGet：InternetReadFile"), 10);
    EXPECT_EQ(readPart("gone.bin", 0), "");
}

TEST_F(DownloadTest, PartOfAChangedFileStartsAgainFromItsFirstByte) {
    const QByteArray oldFile = randomBytes(10000, 15);
    publish("changed.bin", oldFile);
    {
        THttpGetEx http;
        Recorder seen;
        seen.attach(http);
        prepare(http, "changed.bin", 1, true);
        http.StartGet();
        ASSERT_TRUE(waitFor([&] { return seen.ended; }));
    }
    // Interrupted half way in an earlier run; meanwhile the server got a new version.
    const QByteArray oldValidator = download::readValidator(partFile("changed.bin", 0));
    ASSERT_FALSE(oldValidator.isEmpty());
    std::filesystem::resize_file(partFile("changed.bin", 0).toStdString(), 4000);
    const QByteArray newFile = randomBytes(10000, 16);
    publish("changed.bin", newFile);
    std::filesystem::last_write_time(
        catalog.file("tool/changed.bin").toStdString(),
        std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    server.clearRequests();

    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    prepare(http, "changed.bin", 1, true);
    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.lines.last(), "complete");
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_NE(requests()[0].find("\r\nIf-Range: " + oldValidator.toStdString() + "\r\n"),
              std::string::npos)
        << requests()[0];
    EXPECT_EQ(target.read("changed.bin"), newFile);
    EXPECT_NE(download::readValidator(partFile("changed.bin", 0)), oldValidator);
}

TEST_F(DownloadTest, MissingPartFileAtTheMergeIsAnError) {
    const QByteArray file = randomBytes(20000, 17);
    publish("lost.bin", file);
    // Part 0 trickles in; part 1 is complete on disk and disappears before the merge.
    upgrade_server::Faults faults;
    faults.rateLimitBytesPerSecond = 20000;
    server.setFaults(faults);
    writePart("lost.bin", 1, file.mid(10000));
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    http.OnStatusText = [&](THttpGetEx*, const QString& msg, int index) {
        seen.lines << QStringLiteral("status %1 %2").arg(index).arg(msg);
        if (index == 1 && msg == "End：InternetReadFile") QFile::remove(partFile("lost.bin", 1));
    };
    prepare(http, "lost.bin", 2, true);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.lines.last(), "error");
    EXPECT_EQ(seen.count("complete"), 0);
    EXPECT_EQ(seen.count("status -1 merge all parts"), 1);
}

}  // namespace

namespace {

// Without a size there is no part to write: the one worker fails every attempt.
TEST_F(DownloadTest, UnknownSizeEndsInErrorAfterTenAttempts) {
    publish("nosize.bin", randomBytes(1000, 18));
    upgrade_server::Faults faults;
    faults.htmlErrorStatus = 404;
    server.setFaults(faults);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    prepare(http, "nosize.bin", 1, true);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.count("status 0 Error：HttpQueryInfo"), 1);
    EXPECT_EQ(seen.count("status 0 Error：FileCreate"), 10);
    EXPECT_EQ(seen.lines.last(), "error");
    EXPECT_EQ(server.requests().size(), 1u);
}

}  // namespace
