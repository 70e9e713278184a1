#include <QElapsedTimer>
#include <QFileInfo>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>

#include "download_fixture.h"
#include "loopback_peer.h"
#include "net/part_file.h"
#include "net/part_merge.h"
#include "support/log_capture.h"
#include "support/small_disk.h"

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

namespace {

std::string headerBlock(const std::string& status, const std::string& fields) {
    return "HTTP/1.1 " + status + "\r\n" + fields + "Connection: close\r\n\r\n";
}

// What a proper server of one file version answers, honouring "Range:bytes=N-".
std::string serveFile(const QByteArray& file, const std::string& etag, const std::string& request) {
    const std::string size = std::to_string(file.size());
    const std::size_t range = request.find("\r\nRange:bytes=");
    if (range == std::string::npos) {
        return headerBlock("200 OK", "ETag: " + etag + "\r\nContent-Length: " + size + "\r\n") +
               file.toStdString();
    }
    const qsizetype first = std::stoll(request.substr(range + 14));
    if (first >= file.size()) {
        return headerBlock(
            "416 Range Not Satisfiable",
            "ETag: " + etag + "\r\nContent-Range: bytes */" + size + "\r\nContent-Length: 0\r\n");
    }
    const QByteArray rest = file.mid(first);
    return headerBlock("206 Partial Content",
                       "ETag: " + etag + "\r\nContent-Range: bytes " + std::to_string(first) + "-" +
                           std::to_string(file.size() - 1) + "/" + size +
                           "\r\nContent-Length: " + std::to_string(rest.size()) + "\r\n") +
           rest.toStdString();
}

// An answer that stops after `sent` bytes of its body, as one that stalls or drops does.
std::string cutShort(const std::string& answer, std::size_t sent) {
    return answer.substr(0, answer.find("\r\n\r\n") + 4 + sent);
}

std::string errorPage200(qsizetype length) {
    const std::string page = "<html><body>Service unavailable, try later</body></html>";
    std::string body = page;
    body.resize(static_cast<std::size_t>(length), ' ');
    return headerBlock("200 OK", "Content-Type: text/html\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n") +
           body;
}

// Answers no proper server gives, for one part of a 10000-byte file resumed from disk.
TEST_F(DownloadTest, HostileAnswersEndInTheServersFile) {
    struct Case {
        const char* name;
        QByteArray partOnDisk;  // with validator "\"v0\"" when not empty
        // Answer n (0: the size query) to a request for the file version "\"v1\"".
        std::function<std::string(int n, const std::string& request, const QByteArray& file)>
            answer;
        LoopbackPeer::AfterReply after = LoopbackPeer::AfterReply::Close;
    };
    const QByteArray file = randomBytes(10000, 20);
    const QByteArray oldFile = randomBytes(10000, 21);
    const QByteArray largerFile = randomBytes(12000, 27);
    const auto v1 = [](const QByteArray& f, const std::string& request) {
        return serveFile(f, "\"v1\"", request);
    };
    // The first try gets the file's first half before its answer stops; the second a 206 of
    // the file's version from there on that carries a 17-byte page.
    const auto halfThen = [&](const std::string& fields, const std::string& body) {
        const std::string partial = headerBlock("206 Partial Content", "ETag: \"v1\"\r\n" + fields);
        return [&, answer = partial + body](int n, const std::string& r, const QByteArray& f) {
            if (n == 1) return cutShort(v1(f, r), 5000);
            return n == 2 ? answer : v1(f, r);
        };
    };
    const std::string page = "<html>busy</html>";
    const Case cases[] = {
        {"a 200 error page shorter than the file",
         {},
         [&](int n, const std::string& r, const QByteArray& f) {
             return n == 1 ? errorPage200(54) : v1(f, r);
         }},
        {"a 200 error page longer than the file",
         {},
         [&](int n, const std::string& r, const QByteArray& f) {
             return n == 1 ? errorPage200(20000) : v1(f, r);
         }},
        {"416 of another version to a complete part", oldFile,
         [&](int n, const std::string& r, const QByteArray& f) {
             // Judges the range before If-Range.
             return n == 1 ? serveFile(f, "\"v1\"", "\r\nRange:bytes=10000-") : v1(f, r);
         }},
        {"416 without a validator to a complete part", oldFile,
         [&](int n, const std::string& r, const QByteArray& f) {
             return n == 1 ? headerBlock("416 Range Not Satisfiable",
                                         "Content-Range: bytes */10000\r\nContent-Length: 0\r\n")
                           : v1(f, r);
         }},
        {"416 of the part's version to a complete part", file,
         [&](int, const std::string& r, const QByteArray& f) { return serveFile(f, "\"v0\"", r); }},
        {"a 206 of a larger file without a validator",
         {},
         [&](int n, const std::string& r, const QByteArray& f) {
             // Only the total tells that the file was replaced after the size query.
             return n == 1 ? headerBlock("206 Partial Content",
                                         "Content-Range: bytes 0-11999/12000\r\n"
                                         "Content-Length: 12000\r\n") +
                                 largerFile.toStdString()
                           : v1(f, r);
         }},
        {"a stall, then a 206 whose length is short of its range",
         {},
         halfThen("Content-Range: bytes 5000-9999/10000\r\nContent-Length: 17\r\n", page),
         LoopbackPeer::AfterReply::KeepOpen},
        {"a drop, then a 206 whose range ends before the file",
         {},
         halfThen("Content-Range: bytes 5000-5016/10000\r\nContent-Length: 17\r\n", page)},
        {"a drop, then a chunked 206 short of its range",
         {},
         halfThen("Content-Range: bytes 5000-9999/10000\r\nTransfer-Encoding: chunked\r\n",
                  "11\r\n" + page + "\r\n0\r\n\r\n")},
        // Coded bytes are not the file's, however well their lengths fit.
        {"a gzip-coded 200 of the file's length",
         {},
         [&](int n, const std::string& r, const QByteArray& f) {
             return n == 1 ? headerBlock("200 OK",
                                         "ETag: \"v1\"\r\nContent-Encoding: gzip\r\n"
                                         "Content-Length: 10000\r\n") +
                                 oldFile.toStdString()
                           : v1(f, r);
         }},
        {"a drop, then a gzip-coded 206 of the rest of the file",
         {},
         halfThen("Content-Encoding: gzip\r\nContent-Range: bytes 5000-9999/10000\r\n"
                  "Content-Length: 5000\r\n",
                  oldFile.mid(5000).toStdString())},
    };
    for (const Case& c : cases) {
        const QString name = QStringLiteral("hostile-%1.bin").arg(&c - cases);
        if (!c.partOnDisk.isEmpty()) {
            writePart(name, 0, c.partOnDisk);
            ASSERT_TRUE(download::writeValidator(partFile(name, 0), "\"v0\""));
        }
        LoopbackPeer peer(
            [&](int n, const std::string& request) { return c.answer(n, request, file); }, c.after);
        THttpGetEx http;
        Recorder seen;
        seen.attach(http);
        prepare(http, name, 1, true);
        http.URL = QStringLiteral("http://127.0.0.1:%1/%2").arg(peer.port()).arg(name);

        http.StartGet();
        ASSERT_TRUE(waitFor([&] { return seen.ended; })) << c.name;

        EXPECT_EQ(seen.lines.last(), "complete") << c.name;
        EXPECT_EQ(target.read(name), file) << c.name;
    }
}

// A server that codes every answer, or drips its bytes: a coded answer is refused before a
// byte of it is written (the size query's too: its length is not the file's), and an attempt
// below the lowest rate fails, so that the next one fetches the file.
TEST_F(DownloadTest, CodedOrDrippingAnswersNeitherBecomeNorHoldTheFile) {
    struct Case {
        const char* name;
        upgrade_server::Faults faults;
        bool resumed;  // the file's first 4000 bytes and their validator on disk
        const char* end;
    };
    upgrade_server::Faults coded;
    coded.gzipBody = true;
    upgrade_server::Faults dripping;
    dripping.dripInterval = std::chrono::milliseconds(100);  // never the stall's 30 s (scaled)
    dripping.forRequests = 2;  // the size query, which reads only the header, and the first try
    const Case cases[] = {
        {"every answer gzip-coded, fresh", coded, false, "error"},
        {"every answer gzip-coded, resumed", coded, true, "error"},
        {"a drip, fresh", dripping, false, "complete"},
        {"a drip, resumed", dripping, true, "complete"},
    };
    const QByteArray file = randomBytes(10000, 31);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QStringLiteral("coded-or-dripping-%1.bin").arg(&c - cases);
        publish(name, file);
        const QByteArray onDisk = c.resumed ? file.left(4000) : QByteArray();
        if (c.resumed) {
            const QByteArray validator = validatorOfAFinishedDownload(name);
            writePart(name, 0, onDisk);
            ASSERT_TRUE(download::writeValidator(partFile(name, 0), validator));
        }
        server.setFaults(c.faults);
        THttpGetEx http;
        Recorder seen;
        seen.attach(http);
        QElapsedTimer clock;
        qint64 firstTryEnded = -1;  // since the start
        http.OnStatusText = [&](THttpGetEx*, const QString& msg, int index) {
            seen.lines << QStringLiteral("status %1 %2").arg(index).arg(msg);
            if (msg == "End：InternetReadFile" && firstTryEnded < 0)
                firstTryEnded = clock.elapsed();
        };
        prepare(http, name, 1, true);

        clock.start();
        http.StartGet();
        ASSERT_TRUE(waitFor([&] { return seen.ended; }));

        EXPECT_EQ(seen.lines.last(), c.end);
        for (const std::string& request : server.requests())
            EXPECT_NE(request.find("\r\nAccept-Encoding: identity\r\n"), std::string::npos)
                << request;
        if (QString(c.end) == "error") {
            EXPECT_EQ(seen.count("status 0 Error：HttpQueryInfo"), 1);
            EXPECT_FALSE(QFile::exists(target.file(name)));
            EXPECT_EQ(QFile::exists(partFile(name, 0)) ? readPart(name, 0) : QByteArray(), onDisk)
                << "coded bytes were written";
        } else {
            EXPECT_EQ(target.read(name), file);
            EXPECT_EQ(seen.count("status 0 StartGet：InternetReadFile"), 2);
            // The lowest rate is judged over its whole window: 60 s, scaled.
            EXPECT_GE(firstTryEnded, http.clock.scaled(std::chrono::seconds(60)).count());
        }
        server.clearFaults();
        server.clearRequests();
    }
}

// A chain of redirects from a front to the file on the reference server.
TEST_F(DownloadTest, RedirectsAreFollowedUpToFive) {
    struct Case {
        int redirects;
        const char* end;
    };
    const Case cases[] = {{1, "complete"}, {5, "complete"}, {6, "error"}};
    for (const Case& c : cases) {
        const QString name = QStringLiteral("moved-%1.bin").arg(c.redirects);
        const QByteArray file = randomBytes(10000, 22);
        publish(name, file);
        int frontPort = 0;
        // Hop h of the chain asks for /hop/h.
        LoopbackPeer front([&](int, const std::string& request) {
            const int hop = std::stoi(request.substr(request.find("/hop/") + 5));
            const std::string next = hop + 1 < c.redirects
                                         ? "http://127.0.0.1:" + std::to_string(frontPort) +
                                               "/hop/" + std::to_string(hop + 1)
                                         : urlOf(name).toStdString();
            return headerBlock("302 Found", "Location: " + next + "\r\nContent-Length: 0\r\n");
        });
        frontPort = front.port();
        THttpGetEx http;
        Recorder seen;
        seen.attach(http);
        prepare(http, name, 2, false);
        http.URL = QStringLiteral("http://127.0.0.1:%1/hop/0").arg(front.port());

        http.StartGet();
        ASSERT_TRUE(waitFor([&] { return seen.ended; })) << c.redirects;

        EXPECT_EQ(seen.lines.last(), c.end) << c.redirects;
        if (QString(c.end) == "complete") {
            EXPECT_EQ(target.read(name), file) << c.redirects;
        }
    }
}

// The catalog file changes after the size query: no mix of versions is ever complete.
TEST_F(DownloadTest, FileChangedDuringTheDownloadEndsInError) {
    struct Case {
        const char* name;
        qsizetype newSize;
        bool midWay;  // replaced once part 0 is done, while part 1 is retried
    };
    const Case cases[] = {{"grown.bin", 12000, false}, {"replaced.bin", 10000, true}};
    for (const Case& c : cases) {
        const QByteArray oldFile = randomBytes(10000, 23);
        const QByteArray newFile = randomBytes(c.newSize, 24);
        publish(c.name, oldFile);
        const auto replace = [&] {
            const QString fresh = catalog.file(QStringLiteral("fresh-") + c.name);
            catalog.write(QStringLiteral("fresh-") + c.name, newFile);
            std::filesystem::last_write_time(
                fresh.toStdString(),
                std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
            std::filesystem::rename(fresh.toStdString(),
                                    catalog.file(QStringLiteral("tool/") + c.name).toStdString());
        };
        THttpGetEx http;
        Recorder seen;
        seen.attach(http);
        if (c.midWay) {
            // Part 0 has 100 bytes to go; part 1 drops after 1000 of its 5000 bytes.
            writePart(c.name, 0, oldFile.left(4900));
            upgrade_server::Faults faults;
            faults.rateLimitBytesPerSecond = 5000;
            faults.dropAfterBodyBytes = 1000;
            faults.forRequests = 4;  // size query, positioning, first attempt of each part
            server.setFaults(faults);
            http.OnStatusText = [&](THttpGetEx*, const QString& msg, int index) {
                seen.lines << QStringLiteral("status %1 %2").arg(index).arg(msg);
                if (index == 0 && msg == "End：InternetReadFile" &&
                    seen.count(seen.lines.last()) == 1)
                    replace();
            };
        } else {
            http.OnGetFileSize = [&](THttpGetEx*, qint64) { replace(); };
        }
        prepare(http, c.name, 2, true);

        http.StartGet();
        ASSERT_TRUE(waitFor([&] { return seen.ended; })) << c.name;

        EXPECT_EQ(seen.lines.last(), "error") << c.name;
        EXPECT_FALSE(QFile::exists(target.file(c.name))) << c.name;
        server.clearFaults();
    }
}

// Every worker continues the version the size query saw, from its first request on.
TEST_F(DownloadTest, EveryRangeRequestCarriesTheSizeQuerysValidator) {
    const QByteArray file = randomBytes(30000, 25);
    publish("ranges.bin", file);
    THttpGetEx http;
    Recorder seen;
    seen.attach(http);
    prepare(http, "ranges.bin", 3, false);

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.lines.last(), "complete");
    int ranged = 0;
    for (const std::string& request : requests()) {
        if (request.find("\r\nRange:") == std::string::npos) continue;
        ++ranged;
        EXPECT_NE(request.find("\r\nIf-Range: \""), std::string::npos) << request;
    }
    EXPECT_EQ(ranged, 3);  // the positioning and parts 1 and 2
}

// A server that stops talking fails the attempt after the stall time-out.
TEST_F(DownloadTest, StalledTransfersFailTheAttempt) {
    struct Case {
        const char* name;
        bool silentPeer;  // takes the connection and never answers
        const char* end;
    };
    const Case cases[] = {{"silent.bin", true, "error"}, {"slow.bin", false, "complete"}};
    for (const Case& c : cases) {
        const QByteArray file = randomBytes(10000, 26);
        publish(c.name, file);
        SilentListener silent;
        upgrade_server::Faults faults;
        faults.delayBeforeBody = std::chrono::minutes(2);
        faults.forRequests = 2;  // the size query reads only the header; the first attempt stalls
        server.setFaults(faults);
        THttpGetEx http;
        Recorder seen;
        seen.attach(http);
        prepare(http, c.name, 1, true);
        if (c.silentPeer) http.URL = QStringLiteral("http://127.0.0.1:%1/x").arg(silent.port());

        // The size query runs inside StartGet: the time-out must end it too.
        QElapsedTimer clock;
        clock.start();
        http.StartGet();
        ASSERT_TRUE(waitFor([&] { return seen.ended; }, 10000)) << c.name;
        EXPECT_LT(clock.elapsed(), 10000) << c.name;

        EXPECT_EQ(seen.lines.last(), c.end) << c.name;
        if (!c.silentPeer) {
            EXPECT_EQ(target.read(c.name), file);
        }
        server.clearFaults();
    }
}

// The part files' disk fills up half way, so every attempt fails on it: the page is shown
// only bytes that are in the part file, and never a part's position going back.
TEST_F(DownloadTest, FullDiskNeverShowsProgressAheadOfThePartFileOrGoingBack) {
    struct Case {
        const char* name;
        int parts;
        bool fromBreakpoint;  // without it every attempt begins its part again
    };
    const Case cases[] = {
        {"resumed.bin", 1, true}, {"two-parts.bin", 2, true}, {"begun-again.bin", 1, false}};
    const QByteArray file = randomBytes(4 << 20, 28);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder parts;
        SmallDisk disk(parts.path(), 1536 * 1024);
        if (!disk.mounted()) GTEST_SKIP() << "no small disk: " << disk.problem().toStdString();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(parts.path()));
        publish(c.name, file);
        const auto partSize = [&](int index) { return QFileInfo(partFile(c.name, index)).size(); };
        THttpGetEx http;
        Recorder seen;
        seen.attach(http);
        std::map<int, std::vector<qint64>> shown;  // positions by part
        std::vector<qint64> aheadOfThePart;
        http.OnProgress = [&](THttpGetEx*, qint64 position, qint64, int index) {
            shown[index].push_back(position);
            // A part begun again is emptied while the last reports of the attempt before
            // are on their way: it is compared at the end only.
            if (c.fromBreakpoint && position > partSize(index)) aheadOfThePart.push_back(position);
        };
        prepare(http, c.name, c.parts, c.fromBreakpoint);

        http.StartGet();
        ASSERT_TRUE(waitFor([&] { return seen.ended; }));

        EXPECT_EQ(seen.lines.last(), "error");
        EXPECT_TRUE(aheadOfThePart.empty())
            << aheadOfThePart.size() << " positions ahead of the part file, the first "
            << aheadOfThePart.front();
        ASSERT_FALSE(shown.empty());
        for (const auto& [index, positions] : shown) {
            EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << "part " << index;
            EXPECT_LE(positions.back(), partSize(index)) << "part " << index;
        }
    }
}

// Each failed try says why, in words that tell the three apart: the system's on a full disk,
// the answer refused, and the transfer's own for a server that is not there.
TEST_F(DownloadTest, AFailedTrySaysWhy) {
    const TempFolder parts;
    SmallDisk disk(parts.path(), 512 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no small disk: " << disk.problem().toStdString();
    publish("file.bin", randomBytes(2 << 20, 31));
    const struct {
        const char* what;
        std::function<void(THttpGetEx&)> arrange;
        QString said;
    } cases[] = {
        {"a full disk",
         [&](THttpGetEx&) { qputenv("XDG_CACHE_HOME", QFile::encodeName(parts.path())); },
         "write " + parts.path() + "/kestrup/file.bin-0.hpt: No space left on device"},
        {"an error page",
         [&](THttpGetEx& http) {
             http.OnGetFileSize = [&](THttpGetEx*, qint64) {
                 upgrade_server::Faults faults;
                 faults.htmlErrorStatus = 503;
                 server.setFaults(faults);
             };
         },
         "get " + urlOf("file.bin") + ": status 503"},
        {"no server",
         [&](THttpGetEx& http) { http.URL = "http://127.0.0.1:1/upload/UpgradeTools/file.bin"; },
         "get http://127.0.0.1:1/upload/UpgradeTools/file.bin: Couldn't connect to server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const LogCapture log("kestrup.download");
        Recorder seen;
        ASSERT_TRUE(runToTheEnd(seen, "file.bin", 1, true, c.arrange));
        EXPECT_EQ(seen.lines.last(), "error");
        EXPECT_TRUE(log.text().contains(c.said)) << log.text().toStdString();
        server.clearFaults();
        qputenv("XDG_CACHE_HOME", QFile::encodeName(temp.path()));
    }
}

// A part's tries pause, from 100 ms doubling up to 1 s, so that ten of them outlast a server
// that is down for a moment. Its first connection is the size query; every later one is a try
// of the one part.
TEST_F(DownloadTest, APartOutlastsAServerThatIsDownForAMoment) {
    const QByteArray file = randomBytes(10000, 29);
    std::atomic<int> dropped{0};
    QElapsedTimer down;  // from the part's first try
    LoopbackPeer peer([&](int n, const std::string& request) {
        if (n > 0 && !down.isValid()) down.start();
        // A third of a second: well within the 6.5 s that the pauses of ten tries come to.
        if (n > 0 && down.elapsed() < 300) {
            ++dropped;
            return std::string();
        }
        return serveFile(file, "\"v1\"", request);
    });
    THttpGetEx http;
    http.clock = platform::Clock(1.0);  // the pauses at their full length
    Recorder seen;
    seen.attach(http);
    prepare(http, "blink.bin", 1, true);
    http.URL = QStringLiteral("http://127.0.0.1:%1/blink.bin").arg(peer.port());

    http.StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.ended; }));

    EXPECT_EQ(seen.lines.last(), "complete");
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(target.read("blink.bin"), file);
}

// A stop ends a pause at once and no try follows: the next download and the window's close
// wait for the worker to end.
TEST_F(DownloadTest, AStopDuringAPauseEndsTheWorkerAtOnce) {
    const QByteArray file = randomBytes(10000, 30);
    std::atomic<int> connections{0};
    LoopbackPeer peer([&](int n, const std::string& request) {
        ++connections;
        return n == 0 ? serveFile(file, "\"v1\"", request) : std::string();
    });
    auto http = std::make_unique<THttpGetEx>();
    http->clock = platform::Clock(100);  // the first pause lasts 10 s
    Recorder seen;
    seen.attach(*http);
    prepare(*http, "paused.bin", 1, true);
    http->URL = QStringLiteral("http://127.0.0.1:%1/paused.bin").arg(peer.port());

    http->StartGet();
    ASSERT_TRUE(waitFor([&] { return seen.count("status 0 End：InternetReadFile") >= 1; }));
    waitFor([] { return false; }, 300);
    EXPECT_EQ(connections, 2) << "tried again without a pause";

    QElapsedTimer stopping;
    stopping.start();
    http->Stop();
    http.reset();  // joins the worker
    EXPECT_LT(stopping.elapsed(), 5000) << "the stop waited for the pause to run out";
    EXPECT_EQ(connections, 2);
    EXPECT_FALSE(seen.ended);
}

// A failed merge leaves the package's name as it was: never a truncated file.
TEST(PartMerge, FailedMergeLeavesTheTargetAsItWas) {
    TempFolder folder;
    folder.write("p-0.hpt", "first part");
    folder.write("package.zip", "the package of an earlier download");

    EXPECT_FALSE(download::mergeParts({folder.file("p-0.hpt"), folder.file("p-1.hpt")},
                                      folder.file("package.zip")));

    EXPECT_EQ(folder.read("package.zip"), "the package of an earlier download");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"p-0.hpt", "package.zip"}));
}

}  // namespace
