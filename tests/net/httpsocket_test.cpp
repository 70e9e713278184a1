/*
 * Checks CHttpSocket from the request text BuildRequest writes through the open, connect, send,
 * receive and header steps, against the reference upgrade server with injected faults, against
 * scripted loopback peers and against listeners that never answer or never accept; then the net
 * helpers that ask a server, fetch a document or form a URL. Failures are written to Kestrup.log
 * in the current folder, so socket tests run with a temporary current folder and read the entries
 * back from there.
 */
#include "net/httpsocket.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "catalog_fixture.h"
#include "common/unitly.h"
#include "loopback_peer.h"
#include "net/server_query.h"
#include "support/temp_folder.h"
#include "upgrade_server.h"

namespace {

using upgrade_server::Faults;
using upgrade_server::UpgradeServer;

const char kListPath[] = "/port/UpdateFiles/?model=A1&imei=123456789123456&vnum=A1_V2_1&t=list";
// These lines carry no blank after the colon, as BuildRequest writes them.
const std::string kAgentAndConnection =
    "User-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"
    "Connection:Keep-Alive\r\n";

// The exact bytes expected on the wire: request line, Host, Accept, the fixed agent and connection
// lines, an optional Range line and the closing blank line.
std::string requestFor(const std::string& path, const std::string& rangeLine = "") {
    return "GET " + path + " HTTP/1.1\r\nHost:127.0.0.1\r\nAccept:*/*\r\n" + kAgentAndConnection +
           rangeLine + "\r\n";
}

std::string build(CHttpSocket& socket, const char* path, std::int32_t first = 0,
                  std::int32_t last = 0, const char* cookie = nullptr,
                  const char* referer = nullptr, const char* accept = nullptr) {
    // BuildRequest returns the text and reports its length through this reference; comparing with
    // strlen ties the two together, so the text has no embedded zero.
    std::int32_t length = -1;
    const char* text =
        socket.BuildRequest("127.0.0.1", path, length, cookie, referer, first, last, 0, accept);
    EXPECT_EQ(static_cast<std::size_t>(length), std::strlen(text));
    return std::string(text, static_cast<std::size_t>(length));
}

// The steps every page runs for one question, each one run even when an earlier one failed.
struct Query {
    int opened = 0;
    int connected = 0;
    int sent = 0;
    int timeoutSet = 0;
    // Byte count of the first Receive; zero or less means no body arrived.
    std::int32_t received = 0;
    std::string body;
    std::string header;
};

Query runQuery(CHttpSocket& socket, const char* host, int port) {
    Query query;
    query.opened = socket.OpenSocket();
    query.connected = socket.Connect(host, port);
    // A null buffer sends the request built earlier on the same socket.
    query.sent = socket.SendRequest(nullptr, 0);
    query.timeoutSet = socket.SetTimeout(30, 0);
    char buffer[1024] = {};
    // Receive comes before the header read, yet the tests expect only body bytes in the buffer and
    // the full header afterwards: the header is already off the stream by then.
    query.received = socket.Receive(buffer, sizeof buffer);
    if (query.received > 0) query.body.assign(buffer, static_cast<std::size_t>(query.received));
    std::int32_t headerLength = 0;
    const char* header = socket.ReadResponseHeader(headerLength);
    // A negative header length is clamped to 0, giving an empty header.
    query.header.assign(header, static_cast<std::size_t>(std::max(headerLength, 0)));
    socket.Close();
    return query;
}

Query ask(int port, const char* path, std::int32_t firstByte = 0) {
    CHttpSocket socket;
    build(socket, path, firstByte);
    return runQuery(socket, "127.0.0.1", port);
}

QStringList logEntries(const TempFolder& folder) {
    QStringList entries = QString::fromUtf8(folder.read("Kestrup.log")).split("\r\n");
    entries.removeFirst();  // the file begins with the first entry's line break
    // Everything before the first four-space gap is cut, leaving the message text.
    for (QString& entry : entries) entry = entry.mid(entry.indexOf("    ") + 4);
    return entries;
}

TEST(BuildRequest, WritesTheLinesInOrderWithoutBlanksAfterTheColons) {
    CHttpSocket plain;
    EXPECT_EQ(build(plain, "/p?a=1"), requestFor("/p?a=1"));

    CHttpSocket everything;
    EXPECT_EQ(build(everything, "/p", 0, 0, "id=7", "http://ref/", "text/html"),
              "GET /p HTTP/1.1\r\nHost:127.0.0.1\r\nReferer:http://ref/\r\n"
              "Accept:text/html\r\n" +
                  kAgentAndConnection + "Set Cookie:0id=7\r\n\r\n");
}

TEST(BuildRequest, WritesARangeLineOnlyFromAPositiveFirstByte) {
    // A Range line appears only for a positive first byte; the last byte is written only when it
    // lies beyond the first, so 500-500 and 500-20 become open ranges.
    const struct {
        std::int32_t first;
        std::int32_t last;
        std::string line;
    } cases[] = {
        {500, 0, "Range: bytes=500-\r\n"},
        {500, 999, "Range: bytes=500-999\r\n"},
        {500, 500, "Range: bytes=500-\r\n"},
        {500, 20, "Range: bytes=500-\r\n"},
        {0, 999, ""},
        {-5, 999, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        CHttpSocket socket;
        EXPECT_EQ(build(socket, "/f", c.first, c.last), requestFor("/f", c.line));
    }
}

TEST(BuildRequest, RefusesARequestThatWouldNotFitItsBuffer) {
    // fixed is the request with an empty path; a path of 1023 - fixed characters brings the text
    // to 1023 bytes.
    const std::size_t fixed = requestFor("").size();
    CHttpSocket socket;
    // 1023 bytes of text and the terminating zero fill the 1024-byte buffer exactly.
    const std::string fits = "/" + std::string(1023 - fixed - 1, 'a');
    EXPECT_EQ(build(socket, fits.c_str()).size(), 1023u);

    const std::string tooLong = fits + "a";
    std::int32_t length = -1;
    const char* text = socket.BuildRequest("127.0.0.1", tooLong.c_str(), length, nullptr, nullptr,
                                           0, 0, 0, nullptr);
    // One byte more and BuildRequest gives up: length 0 and an empty string rather than a cut
    // request.
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(text, "");
}

class HttpSocketTest : public ::testing::Test {
  protected:
    // SocketErrorCode lives outside any socket and keeps its value between tests, so it is reset
    // here.
    void SetUp() override {
        writeSmallCatalog(catalog_);
        ASSERT_TRUE(server_.start());
        SocketErrorCode = 0;
    }

    void misbehave(const Faults& faults) { server_.setFaults(faults); }

    TempFolder catalog_;
    UpgradeServer server_{catalog_.path().toStdString()};
    TempFolder work_;
    CurrentFolder inWork_{work_.path()};  // Kestrup.log lands here
};

TEST_F(HttpSocketTest, SendsTheRequestByteForByteAndReceivesTheAnswer) {
    const Query query = ask(server_.port(), kListPath);
    EXPECT_EQ(query.opened, 1);
    EXPECT_EQ(query.connected, 1);
    EXPECT_EQ(query.sent, 1);
    EXPECT_EQ(query.timeoutSet, 1);
    // The list answer of the small catalog, read whole by the first receive.
    EXPECT_EQ(query.body, "lV10_0&V2_3&");
    EXPECT_TRUE(query.header.starts_with("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(query.header.ends_with("\r\n\r\n"));

    const Query ranged = ask(server_.port(), "/packages/A1/V2_3/pkg.7z", 4000);
    EXPECT_TRUE(ranged.header.starts_with("HTTP/1.1 206"));
    // Compared only over as many bytes as the first receive delivered, from byte 4000 of the
    // package.
    EXPECT_EQ(ranged.body, packageBytes().mid(4000, ranged.received).toStdString());

    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], requestFor(kListPath));
    EXPECT_EQ(requests[1], requestFor("/packages/A1/V2_3/pkg.7z", "Range: bytes=4000-\r\n"));
    // A run without failure writes no log.
    EXPECT_FALSE(QFile::exists(work_.file("Kestrup.log")));
}

TEST_F(HttpSocketTest, HeaderOverItsBufferIsCutAndTheRestArrivesAsBody) {
    Faults faults;
    // With 3000 filler bytes in the header, only its first 1024 are kept as header and the next
    // 1024 fill the receive buffer as if they were body.
    faults.oversizedHeaderBytes = 3000;
    misbehave(faults);
    const Query query = ask(server_.port(), kListPath);
    ASSERT_EQ(query.header.size(), 1024u);
    EXPECT_TRUE(query.header.ends_with("xxxx"));
    ASSERT_EQ(query.received, 1024);
    EXPECT_EQ(query.body, std::string(1024, 'x'));
}

TEST_F(HttpSocketTest, BodyLaterThanTheReceiveTimeoutIsNoAnswer) {
    Faults faults;
    // The body comes 500 ms after the header, later than the receive timeout runQuery sets, while
    // the complete header is still kept.
    faults.delayBeforeBody = std::chrono::milliseconds(500);
    misbehave(faults);
    CHttpSocket socket;
    build(socket, kListPath);
    const Query query = runQuery(socket, "127.0.0.1", server_.port());
    EXPECT_EQ(query.sent, 1);
    EXPECT_TRUE(query.header.ends_with("\r\n\r\n"));
    // No bytes count as an answer, and the timeout itself is not logged.
    EXPECT_LE(query.received, 0);
    char buffer[16];
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer), 0);  // closed by the empty receive
    EXPECT_FALSE(QFile::exists(work_.file("Kestrup.log")));
}

TEST_F(HttpSocketTest, HtmlErrorPageIsReceivedAsBody) {
    Faults faults;
    // An error status with an HTML page is no socket failure: the page arrives as body and nothing
    // is logged.
    faults.htmlErrorStatus = 404;
    misbehave(faults);
    const Query query = ask(server_.port(), kListPath);
    EXPECT_TRUE(query.header.starts_with("HTTP/1.1 404"));
    ASSERT_GT(query.received, 0);
    EXPECT_EQ(query.body.front(), '<');
    EXPECT_FALSE(QFile::exists(work_.file("Kestrup.log")));
}

TEST_F(HttpSocketTest, UnknownHostIsLoggedOnceAndTheLaterStepsFailQuietly) {
    CHttpSocket socket;
    build(socket, kListPath);
    // The .invalid name never resolves, so Connect fails; send and receive then return 0 without
    // logging their own entries, leaving one entry and no request at the server.
    const Query query = runQuery(socket, "kestrup-no-such-host.invalid", server_.port());
    EXPECT_EQ(query.opened, 1);
    EXPECT_EQ(query.connected, 0);
    EXPECT_EQ(query.sent, 0);
    EXPECT_EQ(query.received, 0);
    EXPECT_EQ(SocketErrorCode, 1003);
    EXPECT_EQ(logEntries(work_), QStringList{"根据主机名获得IP地址失败!"});
    EXPECT_TRUE(server_.requests().empty());
}

TEST_F(HttpSocketTest, RefusedConnectionIsLoggedOnce) {
    // closedLoopbackPort gives a port with no listener, so the connection is refused.
    const Query query = ask(closedLoopbackPort(), kListPath);
    EXPECT_EQ(query.connected, 0);
    EXPECT_EQ(query.sent, 0);
    EXPECT_EQ(query.received, 0);
    EXPECT_EQ(logEntries(work_), QStringList{"connect执行失败!"});
}

TEST_F(HttpSocketTest, RefusedRequestIsNeverSent) {
    LoopbackPeer peer("HTTP/1.1 200 OK\r\n\r\nl1&");
    CHttpSocket socket;
    const std::string tooLong(1100, 'a');
    std::int32_t length = 0;
    // A 1100-byte path overflows the request buffer, so nothing is built; Connect still succeeds,
    // but SendRequest returns 0, the peer sees no bytes and one entry is logged.
    socket.BuildRequest("127.0.0.1", tooLong.c_str(), length, nullptr, nullptr, 0, 0, 0, nullptr);
    ASSERT_EQ(socket.OpenSocket(), 1);
    ASSERT_EQ(socket.Connect("127.0.0.1", peer.port()), 1);
    EXPECT_EQ(socket.SendRequest(nullptr, 0), 0);
    socket.Close();
    EXPECT_EQ(peer.received(), "");
    EXPECT_EQ(logEntries(work_), QStringList{"发送请求头!"});
}

TEST_F(HttpSocketTest, HeaderReadEndsWhenThePeerCloses) {
    // The peer sends half a header and closes: the header read returns what came, without a blank
    // line, and the receive gets 0.
    LoopbackPeer peer("HTTP/1.1 200 OK\r\nContent-");
    CHttpSocket socket;
    build(socket, kListPath);
    const Query query = runQuery(socket, "127.0.0.1", peer.port());
    EXPECT_EQ(query.sent, 1);
    EXPECT_EQ(query.header, "HTTP/1.1 200 OK\r\nContent-");
    EXPECT_EQ(query.received, 0);
    EXPECT_EQ(peer.received(), requestFor(kListPath));
}

TEST(HeaderDeadline, ASilentServerFailsTheQueryOnceTheDeadlinePasses) {
    TempFolder work;
    CurrentFolder inWork(work.path());
    SilentListener silent;
    CHttpSocket socket;
    // With 300 ms allowed for the header and a listener that never answers, the query must last at
    // least that long and well under 5 s.
    socket.SetHeaderDeadline(std::chrono::milliseconds(300));
    build(socket, kListPath);
    const auto started = std::chrono::steady_clock::now();
    const Query query = runQuery(socket, "127.0.0.1", silent.port());
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(query.header, "");
    EXPECT_LE(query.received, 0);
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(ConnectDeadline, AServerThatNeverCompletesTheConnectionIsGivenUp) {
    TempFolder work;
    CurrentFolder inWork(work.path());
    FullQueueListener full;
    CHttpSocket socket;
    // The connection is left pending, so Connect can only end by its 300 ms deadline.
    socket.SetConnectDeadline(std::chrono::milliseconds(300));
    ASSERT_EQ(socket.OpenSocket(), 1);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.Connect("127.0.0.1", full.port()), 0);
    const auto waited = std::chrono::steady_clock::now() - started;
    // Held until about the deadline: the connect was pending, not refused.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(5));
    EXPECT_EQ(logEntries(work), QStringList{"connect执行失败!"});
}

TEST(ServerQuery, GivesTheFirstReceiveOrTheFirstStepThatFailed) {
    TempFolder work;
    CurrentFolder inWork(work.path());
    LoopbackPeer answering("HTTP/1.1 200 OK\r\n\r\n9 and more");
    // The body of the first receive is returned as it came, trailing text included.
    const net::ServerReply answered = net::askServer(
        {"127.0.0.1", answering.port()}, "/port/UpgradeTools/?vnum=v3.09", std::chrono::seconds(5));
    EXPECT_EQ(answered.body, QByteArray("9 and more"));
    EXPECT_FALSE(answered.failure);
    EXPECT_EQ(answering.received(), requestFor("/port/UpgradeTools/?vnum=v3.09"));

    LoopbackPeer headerOnly("HTTP/1.1 200 OK\r\n\r\n");
    SilentListener silent;
    const int closed = closedLoopbackPort();
    // Each failing server must give no body and a failure whose text names the URL and the step
    // that failed.
    const std::pair<int, QString> failing[] = {
        {headerOnly.port(), "an answer without a body"},
        {silent.port(), "no answer within 200 ms"},
        {closed, "no connection"},
    };
    for (const auto& [port, problem] : failing) {
        const net::ServerReply reply =
            net::askServer({"127.0.0.1", port}, "/q", std::chrono::milliseconds(200));
        EXPECT_EQ(reply.body, std::nullopt) << problem.toStdString();
        ASSERT_TRUE(reply.failure) << problem.toStdString();
        EXPECT_EQ(reply.failure->text(),
                  QStringLiteral("ask http://127.0.0.1:%1/q: %2").arg(port).arg(problem));
    }
}

TEST(ServerQuery, DocumentEndsAtItsLengthOrWhenTheServerCloses) {
    TempFolder work;
    CurrentFolder inWork(work.path());
    using After = LoopbackPeer::AfterReply;
    // Documents up to 16 bytes are accepted; 17 is refused whether announced by Content-Length or
    // found by reading to the close.
    constexpr qsizetype kCap = 16;
    struct Case {
        const char* name;
        std::string reply;
        After after;
        std::optional<QByteArray> document;
    };
    // With a Content-Length the read stops at that many bytes, even on a kept connection, and
    // ignores what follows; without one it ends at the close. A close short of the length or a
    // status other than 200 gives no document.
    const Case cases[] = {
        {"length, connection kept", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nnotes",
         After::KeepOpen, "notes"},
        {"lower-case length, more bytes after the body",
         "HTTP/1.1 200 OK\r\ncontent-length:5\r\n\r\nnotes and more", After::KeepOpen, "notes"},
        {"length of the cap", "HTTP/1.1 200 OK\r\nContent-Length: 16\r\n\r\n0123456789abcdef",
         After::KeepOpen, "0123456789abcdef"},
        {"no length, closed", "HTTP/1.0 200 OK\r\n\r\nnotes and more", After::Close,
         "notes and more"},
        {"closed before the length", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nnotes",
         After::Close, std::nullopt},
        {"not 200", "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\n\r\nnotes", After::KeepOpen,
         std::nullopt},
        {"length over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 17\r\n\r\n0123456789abcdefg",
         After::KeepOpen, std::nullopt},
        {"over the cap without length", "HTTP/1.1 200 OK\r\n\r\n0123456789abcdefg", After::Close,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer peer(c.reply, c.after);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(
            net::fetchDocument({"127.0.0.1", peer.port()}, "/notes", std::chrono::seconds(5), kCap),
            c.document);
        // Each case ends in under 2 s, far inside the 5 s deadline, so none waits on a connection
        // that stays open.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    }
}

// A notes server that announces a page and sends it a byte at a time: each
// receive comes in time, the whole page does not. The deadline covers it all.
TEST(ServerQuery, DocumentHasAnOverallDeadline) {
    TempFolder work;
    CurrentFolder inWork(work.path());
    // The 500 ms limit covers the whole fetch; the 2 s bound checks that it gives up soon after,
    // not per byte.
    LoopbackPeer trickling(
        "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(1000, 'x'),
        LoopbackPeer::AfterReply::Trickle);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(net::fetchDocument({"127.0.0.1", trickling.port()}, "/notes",
                                 std::chrono::milliseconds(500)),
              std::nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(ServerQuery, UrlLeavesOutPort80) {
    // Port 80 is left out of the URL; any other port follows the host.
    EXPECT_EQ(net::serverUrl({"upgrade.example", 80}, "/upload/UpgradeTools/tmp.rar"),
              "http://upgrade.example/upload/UpgradeTools/tmp.rar");
    EXPECT_EQ(net::serverUrl({"127.0.0.1", 8790}, "/x"), "http://127.0.0.1:8790/x");
}

}  // namespace
