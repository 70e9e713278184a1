/*
 * Exercises the download building blocks one at a time: splitting a URL, naming part and tag
 * files, cutting a size into parts, reading a response head, appending to a part file and keeping
 * its validator, joining parts, and the queue that carries worker events to the receiver's thread.
 * The queue tests pump QCoreApplication::processEvents themselves, so delivery happens on the
 * test's own thread.
 */
#include "net/download_rules.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "net/part_file.h"
#include "net/part_merge.h"
#include "net/worker_events.h"
#include "support/small_disk.h"
#include "support/temp_folder.h"

using namespace download;

TEST(SplitUrl, HostAndObject) {
    struct Case {
        const char* url;
        const char* host;
        const char* object;
    };
    // The host runs from after the scheme to the next slash; with no slash after it, as in the
    // fourth case, the host is empty and the whole rest becomes the object.
    const Case cases[] = {
        {"http://example.com/a/b.7z", "example.com", "/a/b.7z"},
        {"http://127.0.0.1:8790/x", "127.0.0.1:8790", "/x"},
        {"example.com/a", "example.com", "/a"},
        {"http://example.com", "", "example.com"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        const HostAndObject parts = splitUrl(QString::fromUtf8(c.url));
        EXPECT_EQ(parts.host, QString::fromUtf8(c.host)) << c.url;
        EXPECT_EQ(parts.object, QString::fromUtf8(c.object)) << c.url;
    }
}

TEST(PartFileName, TempFolderTargetNameIndex) {
    // Only the target's file name is kept, followed by the index and .hpt; the tag file is the
    // part's name plus .tag.
    EXPECT_EQ(partFileName("/tmp/", "/home/u/Temp/pkg.7z", 2), "/tmp/pkg.7z-2.hpt");
    EXPECT_EQ(validatorFileName("/tmp/pkg.7z-2.hpt"), "/tmp/pkg.7z-2.hpt.tag");
}

TEST(PartGeometry, EqualPartsAndTheRestInTheLast) {
    struct Case {
        qint64 size;
        int count;
        std::vector<std::pair<qint64, qint64>> parts;  // start, length
    };
    // Each part gets size / count rounded down and the last takes the rest: 10 / 3 gives starts 0,
    // 3, 6 and a last part of 10 - 6 = 4. With 2 / 3 every share is 0, so the last starts at 0 and
    // holds both bytes.
    const Case cases[] = {
        {10, 3, {{0, 3}, {3, 3}, {6, 4}}},
        {10000, 1, {{0, 10000}}},
        {2, 3, {{0, 0}, {0, 0}, {0, 2}}},
        {0, 2, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<PartRange> parts = partGeometry(c.size, c.count);
        ASSERT_EQ(parts.size(), c.parts.size()) << c.size << "/" << c.count;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].start, c.parts[i].first) << c.size << "/" << c.count << " #" << i;
            EXPECT_EQ(parts[i].length, c.parts[i].second) << c.size << "/" << c.count << " #" << i;
        }
    }
}

// Each line gets its CRLF and a final blank line ends the head, which is why every case expects
// complete.
ResponseHead headOf(std::initializer_list<const char*> lines) {
    ResponseHead head;
    for (const char* line : lines) head.addLine(QByteArray(line) + "\r\n");
    head.addLine("\r\n");
    return head;
}

TEST(ResponseHead, WhereTheBodyStartsInTheFile) {
    struct Case {
        ResponseHead head;
        qint64 bodyStart;
    };
    // A 200 body starts at offset 0 and a 206 at the start named by Content-Range; a 206 without a
    // range, an error status or a 416 gives -1. In the last case the blank line ends the interim
    // 100 head and the 200 that follows decides.
    const Case cases[] = {
        {headOf({"HTTP/1.1 200 OK", "Content-Length: 10000"}), 0},
        {headOf({"HTTP/1.1 206 Partial Content", "Content-Range: bytes 4000-9999/10000"}), 4000},
        {headOf({"HTTP/1.1 206 Partial Content"}), -1},
        {headOf({"HTTP/1.1 404 Not Found", "Content-Length: 120"}), -1},
        {headOf({"HTTP/1.1 500 Internal Server Error"}), -1},
        {headOf({"HTTP/1.1 416 Range Not Satisfiable", "Content-Range: bytes */10000"}), -1},
        {headOf({"HTTP/1.1 100 Continue", "", "HTTP/1.1 200 OK"}), 0},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.head.complete);
        EXPECT_EQ(c.head.bodyStart(), c.bodyStart) << c.head.status;
    }
    // The header name is matched without regard to case.
    EXPECT_EQ(headOf({"HTTP/1.1 200 OK", "content-length: 77"}).contentLength, 77);
}

TEST(ResponseHead, APartialAnswerCarriesExactlyTheRangeItNames) {
    const char* partial = "HTTP/1.1 206 Partial Content";
    struct Case {
        ResponseHead head;
        qint64 rangeEnd;
        bool carriesItsRange;
    };
    // True only when Content-Length equals the range's size, 9999 - 4000 + 1 = 6000. A range
    // ending before its start carries nothing even with length 0, and an unsatisfied range or a
    // 200 leaves rangeEnd at -1.
    const Case cases[] = {
        {headOf({partial, "Content-Range: bytes 4000-9999/10000", "Content-Length: 6000"}), 9999,
         true},
        {headOf({partial, "Content-Range: bytes 4000-9999/10000", "Content-Length: 17"}), 9999,
         false},
        {headOf({partial, "Content-Range: bytes 4000-9999/10000"}), 9999, false},
        {headOf({partial, "Content-Range: bytes 4000-3999/10000", "Content-Length: 0"}), 3999,
         false},
        {headOf({partial, "Content-Range: bytes */10000", "Content-Length: 0"}), -1, false},
        {headOf({"HTTP/1.1 200 OK", "Content-Length: 10000"}), -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(c.head.rangeEnd, c.rangeEnd);
        EXPECT_EQ(c.head.carriesItsRange(), c.carriesItsRange);
    }
}

TEST(ResponseHead, ValidatorIsAStrongEtagElseLastModified) {
    const char* date = "Last-Modified: Wed, 16 Dec 2026 10:00:00 GMT";
    // A strong ETag is kept with its quotes; a weak one falls back to the Last-Modified value;
    // with neither the validator is empty.
    EXPECT_EQ(headOf({"HTTP/1.1 200 OK", "ETag: \"a1\"", date}).validator(), "\"a1\"");
    EXPECT_EQ(headOf({"HTTP/1.1 200 OK", "ETag: W/\"a1\"", date}).validator(),
              "Wed, 16 Dec 2026 10:00:00 GMT");
    EXPECT_EQ(headOf({"HTTP/1.1 200 OK"}).validator(), "");
}

TEST(PartFile, AppendsThroughItsBufferAndCanBeginAgain) {
    TempFolder folder;
    const QString path = folder.file("p-0.hpt");
    QByteArray expected;
    {
        PartFile file;
        ASSERT_TRUE(file.create(path));
        // 3000 small appends of 1028 bytes, then one 3 MiB append; once closed the file must hold
        // them all in the order given.
        for (int i = 0; i < 3000; ++i) {
            const QByteArray chunk(1028, static_cast<char>('a' + i % 26));
            ASSERT_TRUE(file.append(chunk.constData(), chunk.size()));
            expected += chunk;
        }
        const QByteArray large(3 << 20, 'L');
        ASSERT_TRUE(file.append(large.constData(), large.size()));
        expected += large;
        ASSERT_TRUE(file.close());
    }
    EXPECT_EQ(folder.read("p-0.hpt"), expected);

    PartFile file;
    qint64 size = 0;
    // Reopening reports the current size through the pointer and appends after it.
    ASSERT_TRUE(file.openForAppend(path, &size));
    EXPECT_EQ(size, expected.size());
    ASSERT_TRUE(file.append("xyz", 3));
    // Discarding drops both the earlier content and the not yet closed xyz, so only new remains.
    ASSERT_TRUE(file.discardContent());
    ASSERT_TRUE(file.append("new", 3));
    ASSERT_TRUE(file.close());
    EXPECT_EQ(folder.read("p-0.hpt"), "new");
}

TEST(PartFile, ValidatorKeptBesideThePart) {
    TempFolder folder;
    const QString part = folder.file("p-0.hpt");
    EXPECT_EQ(readValidator(part), "");
    ASSERT_TRUE(writeValidator(part, "\"v1\""));
    EXPECT_EQ(readValidator(part), "\"v1\"");
    // Read back only as one line of text: it becomes a request header.
    folder.write("p-0.hpt.tag", "\"v1\"\r\nX-Injected: 1");
    // A tag holding a line break is refused as a whole rather than cut at the break.
    EXPECT_EQ(readValidator(part), "");
    ASSERT_TRUE(writeValidator(part, ""));
    // Writing an empty validator removes the tag file instead of leaving an empty one.
    EXPECT_FALSE(QFile::exists(validatorFileName(part)));
}

// An empty tag would let the part be resumed against whatever version the server has.
TEST(PartFile, AValidatorThatDoesNotFitIsReportedAndTheEarlierOneKept) {
    TempFolder folder;
    // A 64 KiB volume over the folder lets the disk run full; where none can be mounted the test
    // is skipped.
    SmallDisk disk(folder.path(), 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no small disk: " << disk.problem().toStdString();
    const QString part = folder.file("p-0.hpt");
    ASSERT_TRUE(writeValidator(part, "\"v1\""));
    ASSERT_TRUE(disk.fillLeaving(0));
    // With no room left the new tag cannot be written, the call reports it, and the earlier tag
    // still reads back.
    EXPECT_FALSE(writeValidator(part, "\"v2\""));
    EXPECT_EQ(readValidator(part), "\"v1\"");
}

TEST(MergeParts, JoinsInOrderAndRefusesAMissingPart) {
    TempFolder folder;
    folder.write("a", "first-");
    folder.write("b", "second-");
    folder.write("c", "third");
    // The longer old target must leave no tail behind the joined content.
    folder.write("out", "an older and longer target file");
    const QStringList parts = {folder.file("a"), folder.file("b"), folder.file("c")};
    ASSERT_TRUE(mergeParts(parts, folder.file("out")));
    EXPECT_EQ(folder.read("out"), "first-second-third");

    // A missing part anywhere in the list, first or later, fails the merge.
    EXPECT_FALSE(mergeParts({folder.file("a"), folder.file("gone")}, folder.file("out2")));
    EXPECT_FALSE(mergeParts({folder.file("gone"), folder.file("b")}, folder.file("out3")));
}

TEST(WorkerEventQueue, DeliversBatchesInOrderOnTheReceiversThread) {
    QObject receiver;
    std::vector<qint64> seen;
    std::atomic<bool> wrongThread = false;
    // Every event reaches this callback; it flags any call made off the receiver's thread.
    auto queue = std::make_shared<WorkerEventQueue>(&receiver, [&](const WorkerEvent& event) {
        if (QThread::currentThread() != receiver.thread()) wrongThread = true;
        seen.push_back(event.position);
    });
    const int total = 200000;
    std::thread worker([&] {
        std::vector<WorkerEvent> batch;
        for (int i = 1; i <= total; ++i) {
            batch.push_back({WorkerEvent::Kind::Progress, 0, i, total, {}});
            // The batch is never cleared here: the expected sequence 1..total holds only if post
            // takes the events out of it. 200000 is a multiple of 16, so the final post below
            // sends an empty batch.
            if (i % 16 == 0) queue->post(batch);
        }
        queue->post(batch);
    });
    while (static_cast<int>(seen.size()) < total) QCoreApplication::processEvents();
    worker.join();
    EXPECT_FALSE(wrongThread);
    for (int i = 0; i < total; ++i) ASSERT_EQ(seen[i], i + 1);
}

// A backlog with a slow receiver is handed out in slices: timers and painting get their turn
// between them instead of waiting for the whole backlog.
TEST(WorkerEventQueue, ALargeBacklogLeavesTheEventLoopRunningBetweenSlices) {
    QObject receiver;
    const int total = 100;
    int seen = 0;
    // Each delivery sleeps 2 ms, so the backlog of 100 takes at least 200 ms to hand out.
    auto queue = std::make_shared<WorkerEventQueue>(&receiver, [&](const WorkerEvent&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++seen;
    });
    int seenAtFirstTick = -1;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Records the count at the first tick after delivery began; a value strictly between 0 and
        // total means the timer ran in the middle of the backlog.
        if (seenAtFirstTick < 0 && seen > 0) seenAtFirstTick = seen;
    });
    ticker.start(0);
    std::vector<WorkerEvent> batch(total, {WorkerEvent::Kind::Progress, 0, 1, 1, {}});
    queue->post(batch);
    while (seen < total) QCoreApplication::processEvents();
    EXPECT_GT(seenAtFirstTick, 0);
    EXPECT_LT(seenAtFirstTick, total);
}

TEST(WorkerEventQueue, CancelReleasesAWorkerBlockedByABacklog) {
    QObject receiver;
    auto queue = std::make_shared<WorkerEventQueue>(&receiver, [](const WorkerEvent&) {});
    std::atomic<bool> returned = false;
    std::thread worker([&] {
        // Nobody delivers: the worker fills the backlog and then waits.
        for (std::size_t i = 0; i <= WorkerEventQueue::kBacklogLimit; ++i) {
            std::vector<WorkerEvent> batch(1);
            queue->post(batch);
        }
        returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned);
    // Cancelling must let the waiting post return, or the join below never finishes.
    queue->cancel();
    worker.join();
    EXPECT_TRUE(returned);
}
