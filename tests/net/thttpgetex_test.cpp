/*
 * Tests THttpGetEx against the fixture's local server. Each test publishes a file, calls prepare
 * with a part count and a resume flag, starts the download, then waits for the Recorder to see the
 * end. It then checks the event lines in order, the progress positions, the raw request text, the
 * part files and the merged target. Faults set on the server drop connections, slow them or return
 * error pages. These faults drive the retry, resume, stop and destruction paths.
 */
#include <QThread>
#include <map>

#include "download_fixture.h"

namespace {

// Lines are compared exactly, so the full-width colon in these steps and the ASCII colon in
// CreateFile or OpenFile both matter.
const QStringList kOpenLines = {"status 0 ok：InterOpen", "status 0 ok：InternetConnect",
                                "status 0 ok：HttpOpenRequest", "status 0 ok：HttpSendRequest"};
const QStringList kCloseLines = {"status 0 Closing:InternetConnect",
                                 "status 0 Closed:InternetConnect"};
// Index -1 marks steps that belong to no single part. "complete" is the Recorder's line for
// OnComplete.
const QStringList kMergeLines = {"status -1 download complete", "status -1 merge all parts",
                                 "status -1 all complete", "complete"};

TEST_F(DownloadTest, OnePartReportsEveryStepInOrder) {
    const QByteArray file = randomBytes(10000, 1);
    publish("one.bin", file);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    prepare(http, "one.bin", 1, false);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    // One part takes two connections: the first asks the size and creates the part file, the
    // second reads the body. Only then do the merge steps run.
    const QStringList expected =
        kOpenLines +
        QStringList{"status 0 ok：HttpQueryInfo", "size 10000", "status 0 ok:CreateFile"} +
        kCloseLines + kOpenLines +
        QStringList{"status 0 StartGet：InternetReadFile", "progress 0",
                    "status 0 End：InternetReadFile"} +
        kCloseLines + kMergeLines;
    EXPECT_EQ(seen.lines, expected);
    ASSERT_FALSE(seen.positions.empty());
    qint64 previous = 0;
    // Positions rise strictly, by at most 1028 bytes per event, so 10000 bytes take at least ten
    // events.
    for (qint64 position : seen.positions) {
        EXPECT_GT(position, previous);
        EXPECT_LE(position - previous, 1028);
        previous = position;
    }
    EXPECT_EQ(seen.positions.back(), 10000);
    EXPECT_EQ(seen.maxima, std::vector<qint64>(seen.maxima.size(), 10000));
    EXPECT_EQ(target.read("one.bin"), file);
    EXPECT_EQ(readPart("one.bin", 0), file);  // part files stay
}

TEST_F(DownloadTest, ResumesFromThePartFileOnDisk) {
    const QByteArray file = randomBytes(10000, 2);
    publish("resume.bin", file);
    // A 4000-byte part on disk must be opened rather than created, and must be continued with a
    // Range request starting at byte 4000.
    writePart("resume.bin", 0, file.left(4000));
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    prepare(http, "resume.bin", 1, true);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.lines.last(), "complete");
    EXPECT_EQ(seen.count("status 0 ok:OpenFile"), 1);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_NE(requests()[0].find("\r\nRange:bytes=4000-\r\n"), std::string::npos) << requests()[0];
    ASSERT_FALSE(seen.positions.empty());
    // Positions count from the start of the part, so the first one after resuming already exceeds
    // 4000.
    EXPECT_GT(seen.positions.front(), 4000);
    EXPECT_EQ(target.read("resume.bin"), file);
}

TEST_F(DownloadTest, CompletePartFileReadsNothing) {
    const QByteArray file = randomBytes(10000, 3);
    publish("done.bin", file);
    writePart("done.bin", 0, file);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    prepare(http, "done.bin", 1, true);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.lines.last(), "complete");
    // A part that is already full gets no progress events at all.
    EXPECT_TRUE(seen.positions.empty());
    EXPECT_EQ(target.read("done.bin"), file);
}

// An old part file that must not be continued: without FromBreakpoint, or one longer
// than its part (left by another download of the same name).
TEST_F(DownloadTest, OldPartFileIsReplacedWhenItCannotBeContinued) {
    struct Case {
        bool fromBreakpoint;
        qsizetype oldSize;
    };
    // The first case has resuming off. In the second, the 12000-byte part is longer than the
    // 10000-byte file, so it cannot be continued.
    const Case cases[] = {{false, 4000}, {true, 12000}};
    for (const Case& c : cases) {
        const QString name = QStringLiteral("old-%1-%2.bin").arg(c.fromBreakpoint).arg(c.oldSize);
        const QByteArray file = randomBytes(10000, 4);
        publish(name, file);
        writePart(name, 0, randomBytes(c.oldSize, 5));
        server.clearRequests();
        THttpGetEx http;
        Recorder seen;
        seen.attach(http);
        prepare(http, name, 1, c.fromBreakpoint);

        http.StartGet();
        ASSERT_TRUE(waitFor([&] { return seen.ended; })) << name.toStdString();

        EXPECT_EQ(seen.count("status 0 ok:CreateFile"), 1) << name.toStdString();
        ASSERT_EQ(requests().size(), 1u);
        // A replaced part is fetched whole: the request carries no Range header at all.
        EXPECT_EQ(requests()[0].find("Range"), std::string::npos) << name.toStdString();
        EXPECT_EQ(target.read(name), file) << name.toStdString();
    }
}

TEST_F(DownloadTest, ThreePartsOfTenBytes) {
    const QByteArray file = "0123456789";
    publish("ten.bin", file);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    std::map<int, qint64> lengths;
    // The latest maximum seen for each part index wins.
    http.OnProgress = [&](THttpGetEx*, qint64, qint64 max, int index) { lengths[index] = max; };
    prepare(http, "ten.bin", 3, false);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.lines.last(), "complete");
    EXPECT_EQ(http.ThreadCount, 3);
    // Ten bytes split three ways gives 10/3 = 3 bytes per part, and the last part also takes the
    // remainder: 3, 3 and 3+1 = 4.
    EXPECT_EQ(lengths, (std::map<int, qint64>{{0, 3}, {1, 3}, {2, 4}}));
    EXPECT_EQ(readPart("ten.bin", 0), "012");
    EXPECT_EQ(readPart("ten.bin", 1), "345");
    EXPECT_EQ(readPart("ten.bin", 2), "6789");
    EXPECT_EQ(target.read("ten.bin"), file);
}

// The page may be slow to handle events; OnComplete still comes after every
// event of every part.
TEST_F(DownloadTest, CompleteIsTheLastEventOfAllParts) {
    const QByteArray file = randomBytes(40000, 19);
    publish("last.bin", file);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    http.OnStatusText = [&](THttpGetEx*, const QString& msg, int index) {
        seen.lines << QStringLiteral("status %1 %2").arg(index).arg(msg);
        // Only per-part events (index 0 and up) are slowed, by 2 ms each, so the workers lag
        // behind the end of the download.
        if (index >= 0) QThread::msleep(2);
    };
    prepare(http, "last.bin", 4, false);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));
    // The extra 100 ms gives any late part event time to arrive after "complete", which would then
    // fail the check below.
    waitFor([] { return false; }, 100);

    EXPECT_EQ(seen.lines.last(), "complete");
    for (int part = 0; part < 4; ++part) {
        EXPECT_EQ(seen.count(QStringLiteral("status %1 End：InternetReadFile").arg(part)), 1);
    }
    EXPECT_EQ(target.read("last.bin"), file);
}

TEST_F(DownloadTest, DroppedConnectionIsRetriedAndResumed) {
    const QByteArray file = randomBytes(10000, 6);
    publish("drop.bin", file);
    upgrade_server::Faults faults;
    // The first two requests break after 3000 body bytes. The retry must ask for bytes 3000 onward
    // and send an If-Range carrying a quoted entity tag.
    faults.dropAfterBodyBytes = 3000;
    faults.forRequests = 2;  // the size query and the first attempt
    server.setFaults(faults);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    prepare(http, "drop.bin", 1, true);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.lines.last(), "complete");
    EXPECT_EQ(seen.count("status 0 StartGet：InternetReadFile"), 2);
    ASSERT_EQ(requests().size(), 2u);
    EXPECT_NE(requests()[1].find("\r\nRange:bytes=3000-\r\n"), std::string::npos);
    EXPECT_NE(requests()[1].find("\r\nIf-Range: \""), std::string::npos) << requests()[1];
    EXPECT_EQ(target.read("drop.bin"), file);
}

TEST_F(DownloadTest, TenDroppedAttemptsEndInError) {
    const QByteArray file = randomBytes(100000, 7);
    publish("drops.bin", file);
    upgrade_server::Faults faults;
    faults.dropAfterBodyBytes = 3000;
    // Without forRequests every attempt breaks. Ten attempts of 3000 bytes each leave exactly
    // file.left(30000) in the part, and no target is merged.
    server.setFaults(faults);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    prepare(http, "drops.bin", 1, true);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.lines.last(), "error");
    EXPECT_EQ(seen.count("complete"), 0);
    EXPECT_EQ(seen.count("status 0 StartGet：InternetReadFile"), 10);
    EXPECT_EQ(readPart("drops.bin", 0), file.left(30000));
    EXPECT_FALSE(QFile::exists(target.file("drops.bin")));
}

TEST_F(DownloadTest, WithoutCompleteHandlerNothingIsMerged) {
    const QByteArray file = randomBytes(10000, 8);
    publish("nomerge.bin", file);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http, false);
    prepare(http, "nomerge.bin", 1, false);

    http.StartGet();
    // Without a complete handler nothing signals the end. The second Closed line ends the reading
    // connection, and the next 300 ms must bring no merge.
    ASSERT_TRUE(waitFor([&] { return seen.count("status 0 Closed:InternetConnect") == 2; }));
    waitFor([] { return false; }, 300);

    EXPECT_EQ(readPart("nomerge.bin", 0), file);
    EXPECT_FALSE(QFile::exists(target.file("nomerge.bin")));
    EXPECT_EQ(seen.count("status -1 download complete"), 0);
}

}  // namespace

namespace {

// The tool update page retries by calling RestartGet from its OnError handler.
TEST_F(DownloadTest, RestartGetFromTheErrorHandlerStartsAFreshDownload) {
    const QByteArray file = randomBytes(10000, 9);
    publish("retry.bin", file);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    bool faulted = false;
    // The flag installs the fault only during the first download. Without it, the fresh download's
    // size callback would break that download too.
    http.OnGetFileSize = [&](THttpGetEx*, qint64) {
        if (faulted) return;
        faulted = true;
        upgrade_server::Faults faults;
        faults.htmlErrorStatus = 503;
        // Ten 503 responses outlast all attempts of the first download, so OnError fires exactly
        // once; RestartGet then succeeds.
        faults.forRequests = 10;  // every attempt of the first download
        server.setFaults(faults);
    };
    http.OnError = [&](THttpGetEx* sender) {
        seen.lines << "error";
        sender->RestartGet();
    };
    prepare(http, "retry.bin", 1, true);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.count("error"), 1);
    EXPECT_EQ(seen.lines.last(), "complete");
    EXPECT_EQ(target.read("retry.bin"), file);
}

TEST_F(DownloadTest, StopEndsTheWorkersAndSilencesTheDownload) {
    // Each part would be complete after two and a half seconds: a busy machine that shows
    // the first position late still stops it half way.
    const QByteArray file = randomBytes(100000, 10);
    publish("stop.bin", file);
    upgrade_server::Faults faults;
    faults.rateLimitBytesPerSecond = 20000;
    server.setFaults(faults);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    prepare(http, "stop.bin", 2, true);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return !seen.positions.empty(); }));
    http.Stop();
    const qsizetype linesAtStop = seen.lines.size();
    const std::size_t eventsAtStop = seen.positions.size();
    waitFor([] { return false; }, 700);

    EXPECT_EQ(seen.lines.size(), linesAtStop);
    EXPECT_EQ(seen.positions.size(), eventsAtStop);
    for (int part = 0; part < 2; ++part) {
        // A part whose worker had not begun by the stop has no file.
        const QByteArray onDisk =
            QFile::exists(partFile("stop.bin", part)) ? readPart("stop.bin", part) : QByteArray();
        // Each part covers half of the file, starting at part * 50000. After the stop, it may hold
        // only a prefix of its own half.
        EXPECT_LT(onDisk.size(), file.size() / 2) << part;
        EXPECT_EQ(onDisk, file.mid(part * file.size() / 2, onDisk.size())) << part;
    }
}

// 200000 bytes over three parts at 50000 B/s lasts seconds. Leaving the scope destroys the object
// while the workers are reading.
TEST_F(DownloadTest, DestroyedMidDownloadEndsItsWorkers) {
    publish("drop-it.bin", randomBytes(200000, 11));
    upgrade_server::Faults faults;
    faults.rateLimitBytesPerSecond = 50000;
    server.setFaults(faults);
    Recorder seen;
    {
        THttpGetEx http;
        seen.attach(http);
        prepare(http, "drop-it.bin", 3, false);
        http.StartGet();
        ASSERT_TRUE(waitFor([&] { return !seen.positions.empty(); }));
    }
    waitFor([] { return false; }, 100);
    // No end event may reach the Recorder, which outlives the destroyed download.
    EXPECT_FALSE(seen.ended);
}

}  // namespace
