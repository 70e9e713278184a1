/*
 * Runs an UpgradeServer over the small catalog on a local port and checks its answers from the
 * client's side. Most tests use httplib with URL encoding turned off, so request paths leave
 * exactly as written. Requests that no client library would send go out through sentRequest over a
 * raw socket. Faults set on the server change the answers to the requests that follow: ignored or
 * wrong ranges, error pages, dropped connections, pacing, gzip coding and delays. The server also
 * keeps each request's raw bytes, which the last test reads back.
 */
#include "upgrade_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "catalog_fixture.h"
#include "support/temp_folder.h"

namespace {

using upgrade_server::Faults;
using upgrade_server::UpgradeServer;

// Gives length bytes of the package text starting at from; the default of -1 takes the rest, so
// packageText(4000) is byte 4000 to the end.
std::string packageText(int from = 0, int length = -1) {
    return packageBytes().mid(from, length).toStdString();
}

// A connection to the server with `request` sent byte for byte, for what no HTTP client
// library would send; -1 when either failed.
int sentRequest(int port, const std::string& request) {
    // SOCK_CLOEXEC keeps the descriptor out of any child process.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // Succeeds only if the connect worked and a single send took the whole request. MSG_NOSIGNAL
    // turns a closed peer into an error return instead of SIGPIPE. On success the caller owns the
    // descriptor and must close it.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size()))
        return fd;
    ::close(fd);
    return -1;
}

// The response's status line.
std::string statusLineFor(int port, const std::string& request) {
    const int fd = sentRequest(port, request);
    if (fd < 0) return {};
    std::string response;
    char chunk[512];
    ssize_t got;
    // Reads until a CRLF has arrived or the peer closes. The text before the first CRLF is the
    // status line, or the whole text if no CRLF came.
    while (response.find("\r\n") == std::string::npos &&
           (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0) {
        response.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return response.substr(0, response.find("\r\n"));
}

// What the first read of the response gets: what had arrived with its first bytes.
std::string firstPieceFor(int port, const std::string& request) {
    const int fd = sentRequest(port, request);
    if (fd < 0) return {};
    char chunk[4096];
    // A single recv, so the result shows which bytes reached the socket together; the small-answer
    // test relies on this.
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    ::close(fd);
    return got > 0 ? std::string(chunk, static_cast<std::size_t>(got)) : std::string();
}

class UpgradeServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeSmallCatalog(folder_);
        ASSERT_TRUE(server_.start());
    }

    httplib::Result get(const std::string& path, const httplib::Headers& headers = {}) {
        httplib::Client client("127.0.0.1", server_.port());
        // Turned off so that encoded sequences such as %2F and plain .. parts reach the server as
        // written.
        client.set_url_encode(false);
        return client.Get(path.c_str(), headers);
    }

    // Moves the package's modification time by `shift` from now.
    void touchPackage(std::chrono::seconds shift) {
        const auto file =
            std::filesystem::path(folder_.file("firmware/A1/V2_3/pkg.7z").toStdString());
        // Sets the modification time relative to now; a negative shift dates the file in the past.
        std::filesystem::last_write_time(file,
                                         std::filesystem::file_time_type::clock::now() + shift);
    }

    std::string etagOfPackage() {
        return get("/packages/A1/V2_3/pkg.7z")->get_header_value("ETag");
    }

    TempFolder folder_;
    // Declared after folder_, so the folder already exists when the server is built with its path.
    UpgradeServer server_{folder_.path().toStdString()};
};

TEST_F(UpgradeServerTest, AnswersEachQuestionFromTheCatalog) {
    const std::string base = server_.baseUrl();
    // Each query paired with the exact body the server must send. The file answer is a URL built
    // from baseUrl, and the last four entries fetch files directly.
    const struct {
        std::string path;
        std::string body;
    } cases[] = {
        {"/port/UpdateFiles/?model=A1&imei=123456789123456&vnum=A1_V2_1&t=list", "lV10_0&V2_3&"},
        {"/port/UpdateFiles/?model=A1&imei=123456789123456&vnum=A1_V10_0&t=list", "n"},
        {"/port/UpdateFiles/?model=Z9&imei=123456789123456&vnum=Z9_V1&t=list", "e"},
        {"/port/UpdateFiles/?model=B7&imei=123456789123456&vnum=B7_X0&t=list", "lX1&X2&X3"},
        {"/port/UpdateFiles/?model=A1&imei=1&vnum=A1_V2_1&upvnum=V2_3&t=upinfo",
         "<html>新版特性 V2_3</html>"},
        {"/port/UpdateFiles/?model=A1&imei=1&vnum=A1_V2_1&upvnum=V2_3&t=file",
         base + "/packages/A1/V2_3/pkg.7z"},
        {"/port/UpdateFiles/?model=A1&imei=1&vnum=A1_V2_1&upvnum=V10_0&t=file", "3"},
        {"/port/UpdateFiles/?model=A1&imei=1&vnum=A1_V2_1&upvnum=V9&t=file", "3"},
        {"/port/UpgradeTools/?vnum=v3.09", "9"},
        {"/port/UpgradeTools/?vnum=v3.10", "3"},
        {"/port/UpgradeTools/", "5"},
        {"/upload/UpgradeTools/tmp.rar", "archive bytes"},
        {"/upload/UpgradeTools/tmp.rar.sig", "signature bytes"},
        {"/packages/A1/V2_3/pkg.7z", packageText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = get(c.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->body, c.body);
    }
}

TEST_F(UpgradeServerTest, NamesFromTheRequestStayInsideTheCatalog) {
    // Each path tries to leave its folder, through encoded or plain .. parts or through query
    // values. Each must get 404, and no body may contain v3.10.
    for (const std::string path :
         {"/packages/A1/V2_3/..%2F..%2F..%2Ftool%2Fversion.txt",
          "/packages/A1/..%2F..%2Ftool/version.txt", "/packages/A1/../notes.html",
          "/upload/UpgradeTools/..%2Ftool%2Fversion.txt",
          "/port/UpdateFiles/?model=..&vnum=x&upvnum=tool&t=upinfo"}) {
        SCOPED_TRACE(path);
        const auto result = get(path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 404);
        EXPECT_EQ(result->body.find("v3.10"), std::string::npos);
    }
}

TEST_F(UpgradeServerTest, AddlogAppendsEachQueryAsOneLine) {
    ASSERT_EQ(get("/port/addlog.asp?imei=127.0.0.1&model=UPD_1&data=a`b$$c")->status, 200);
    ASSERT_EQ(get("/port/addlog.asp?imei=127.0.0.1&model=UPD_2&data=")->status, 200);
    // Each query string is appended with a newline and is not decoded; the backtick, the $$ and an
    // empty data value stay as sent.
    EXPECT_EQ(folder_.read("addlog.txt"),
              "imei=127.0.0.1&model=UPD_1&data=a`b$$c\nimei=127.0.0.1&model=UPD_2&data=\n");
}

TEST_F(UpgradeServerTest, AddlogRecordsTheQueryAsSent) {
    // Older clients put values into the query unencoded.
    const std::string queries[] = {"imei=1&model=x#y&data=z", "imei=1&data=a b",
                                   "imei=1&data=a`b#c d", "imei=1&data=q?r", "imei=%23&data=%20"};
    std::string expected;
    for (const std::string& query : queries) {
        SCOPED_TRACE(query);
        // Sent through a raw socket because the request line holds a space, #, ? or %23, which a
        // client library would encode or cut off; the server must still answer 200.
        EXPECT_EQ(statusLineFor(server_.port(),
                                "GET /port/addlog.asp?" + query + " HTTP/1.1\r\nHost:x\r\n\r\n"),
                  "HTTP/1.1 200 OK");
        expected += query + "\n";
    }
    // %23 and %20 stay encoded in the log, just like the other queries.
    EXPECT_EQ(folder_.read("addlog.txt").toStdString(), expected);
}

TEST_F(UpgradeServerTest, ServesByteRangesAndJudgesIfRange) {
    // An hour in the past, so the Last-Modified date is old enough to count as a validator.
    touchPackage(-std::chrono::hours(1));
    const std::string etag = etagOfPackage();
    const std::string lastModified =
        get("/packages/A1/V2_3/pkg.7z")->get_header_value("Last-Modified");
    ASSERT_FALSE(etag.empty());
    const struct {
        std::string range;
        std::string ifRange;
        int status;
        std::string contentRange;
        std::string body;
    } cases[] = {
        {"bytes=4000-", "", 206, "bytes 4000-9999/10000", packageText(4000)},
        {"bytes=0-9", "", 206, "bytes 0-9/10000", packageText(0, 10)},
        {"bytes=-10", "", 206, "bytes 9990-9999/10000", packageText(9990)},
        {"bytes=9000-20000", "", 206, "bytes 9000-9999/10000", packageText(9000)},
        {"bytes=10000-", "", 416, "bytes */10000", ""},
        {"bytes=4000-", etag, 206, "bytes 4000-9999/10000", packageText(4000)},
        {"bytes=4000-", lastModified, 206, "bytes 4000-9999/10000", packageText(4000)},
        {"bytes=4000-", "\"another-file\"", 200, "", packageText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.range + " If-Range " + c.ifRange);
        httplib::Headers headers{{"Range", c.range}};
        // If-Range is added only for the cases that have one.
        if (!c.ifRange.empty()) headers.emplace("If-Range", c.ifRange);
        const auto result = get("/packages/A1/V2_3/pkg.7z", headers);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, c.status);
        EXPECT_EQ(result->get_header_value("Content-Range"), c.contentRange);
        EXPECT_EQ(result->body, c.body);
        // Also the 416: a client judges by it whether its complete copy is current.
        EXPECT_EQ(result->get_header_value("ETag"), etag);
    }
}

TEST_F(UpgradeServerTest, ChangedFileGetsANewValidatorAndIsSentWhole) {
    const std::string oldTag = etagOfPackage();
    // New content of another length; the old ETag no longer matches, so the range is dropped.
    folder_.write("firmware/A1/V2_3/pkg.7z", "a new package");
    const auto result =
        get("/packages/A1/V2_3/pkg.7z", {{"Range", "bytes=4-"}, {"If-Range", oldTag}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "a new package");
    EXPECT_NE(result->get_header_value("ETag"), oldTag);
}

TEST_F(UpgradeServerTest, DateOfAFileChangedWithinTheSecondDoesNotValidate) {
    // A time in the future stands for "this second": another version may still follow in it.
    touchPackage(std::chrono::hours(1));
    const auto first = get("/packages/A1/V2_3/pkg.7z");
    // Even the date the server itself just sent does not make the range count; the whole file
    // comes back with 200.
    const auto result =
        get("/packages/A1/V2_3/pkg.7z",
            {{"Range", "bytes=4000-"}, {"If-Range", first->get_header_value("Last-Modified")}});
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, packageText());
}

TEST_F(UpgradeServerTest, FaultsChangeTheAnswers) {
    const httplib::Headers range{{"Range", "bytes=4000-"}};
    Faults faults;
    // With ignoreRange the Range header has no effect and the whole file is sent.
    faults.ignoreRange = true;
    server_.setFaults(faults);
    auto result = get("/packages/A1/V2_3/pkg.7z", range);
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, packageText());

    faults = Faults{};
    // With wrongRange the answer is a 206 for bytes 0-5999, although 4000- was asked for.
    faults.wrongRange = true;
    server_.setFaults(faults);
    result = get("/packages/A1/V2_3/pkg.7z", range);
    EXPECT_EQ(result->status, 206);
    EXPECT_EQ(result->get_header_value("Content-Range"), "bytes 0-5999/10000");
    EXPECT_EQ(result->body, packageText(0, 6000));

    faults = Faults{};
    // An HTML error page with status 500, plus an X-Filler header of 2000 bytes.
    faults.htmlErrorStatus = 500;
    faults.oversizedHeaderBytes = 2000;
    server_.setFaults(faults);
    result = get("/port/UpgradeTools/?vnum=v3.09");
    EXPECT_EQ(result->status, 500);
    EXPECT_TRUE(result->body.starts_with("<html>"));
    EXPECT_EQ(result->get_header_value("X-Filler").size(), 2000u);

    faults = Faults{};
    faults.ignoreRange = true;
    faults.forRequests = 0;  // for no request at all
    // With forRequests at 0 the faults apply to no request, so the range is honoured.
    server_.setFaults(faults);
    EXPECT_EQ(get("/packages/A1/V2_3/pkg.7z", range)->status, 206);
}

TEST_F(UpgradeServerTest, DroppedConnectionDeliversOnlyTheFirstBytes) {
    Faults faults;
    // Only the first 1500 body bytes go out and then the connection drops. The content receiver
    // sees exactly those bytes, and the Get reports no result.
    faults.dropAfterBodyBytes = 1500;
    faults.forRequests = 1;
    server_.setFaults(faults);

    httplib::Client client("127.0.0.1", server_.port());
    std::string received;
    const auto dropped = client.Get("/packages/A1/V2_3/pkg.7z", [&](const char* data, size_t n) {
        received.append(data, n);
        return true;
    });
    EXPECT_FALSE(dropped);
    EXPECT_EQ(received, packageText(0, 1500));

    // The fault was for one request only.
    EXPECT_EQ(get("/packages/A1/V2_3/pkg.7z")->body, packageText());
}

TEST_F(UpgradeServerTest, RateLimitSlowsEachConnection) {
    Faults faults;
    // 40000 bytes per second against the 10000-byte package; the check below allows some slack.
    faults.rateLimitBytesPerSecond = 40000;
    server_.setFaults(faults);
    const auto start = std::chrono::steady_clock::now();
    const auto result = get("/packages/A1/V2_3/pkg.7z");
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, packageText());
    // Paced at 40000 bytes/s, the last of 10000 bytes leaves about 240 ms after the first.
    EXPECT_GE(elapsed, std::chrono::milliseconds(200));
}

// The coded file is what the server serves then: its size, its ranges and their lengths
// count coded bytes, and the validators stay the file's.
TEST_F(UpgradeServerTest, AGzipCodedFileIsServedAsItsOwnRepresentation) {
    const std::string etag = etagOfPackage();
    Faults faults;
    faults.gzipBody = true;
    server_.setFaults(faults);

    // The coded bytes as they come, undecoded.
    httplib::Client client("127.0.0.1", server_.port());
    // Without this, httplib would decode the gzip body, and the coded bytes and their lengths
    // could not be compared.
    client.set_decompress(false);
    const auto whole = client.Get("/packages/A1/V2_3/pkg.7z");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(whole->get_header_value("ETag"), etag);
    // Every gzip stream starts with the bytes 1f 8b.
    ASSERT_TRUE(whole->body.starts_with("\x1f\x8b")) << "no gzip stream";
    EXPECT_NE(whole->body, packageText());

    const auto rest = client.Get("/packages/A1/V2_3/pkg.7z", {{"Range", "bytes=10-"}});
    ASSERT_TRUE(rest);
    // Range numbers count coded bytes. With a coded length L, bytes=10- gives 10-(L-1)/L, and the
    // body is the coded bytes from 10 on.
    const std::string size = std::to_string(whole->body.size());
    EXPECT_EQ(rest->status, 206);
    EXPECT_EQ(rest->get_header_value("Content-Range"),
              "bytes 10-" + std::to_string(whole->body.size() - 1) + "/" + size);
    EXPECT_EQ(rest->body, whole->body.substr(10));
}

TEST_F(UpgradeServerTest, ADripSendsTheBodyOneByteAtATime) {
    Faults faults;
    faults.dripInterval = std::chrono::milliseconds(30);
    server_.setFaults(faults);
    const auto start = std::chrono::steady_clock::now();
    // A suffix range keeps the drip short: ten bytes.
    const auto result = get("/packages/A1/V2_3/pkg.7z", {{"Range", "bytes=-10"}});
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result);
    EXPECT_EQ(result->body, packageText(9990));
    // Nine waits of 30 ms between the ten bytes.
    EXPECT_GE(elapsed, std::chrono::milliseconds(270));
}

// The tool gives an answer's body 30 ms after its header. Sent apart, a busy machine could
// hold the body back longer, so a small answer leaves with its header; a body that a fault
// delays still comes after it.
TEST_F(UpgradeServerTest, ASmallAnswerLeavesInOnePieceWithItsHeader) {
    const std::string path = "/port/UpgradeTools/?vnum=v3.09";
    const std::string question = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string body = get(path)->body;
    ASSERT_FALSE(body.empty());
    // Twenty tries, because a split between header and body may show up only now and then.
    for (int i = 0; i < 20; ++i) {
        const std::string piece = firstPieceFor(server_.port(), question);
        EXPECT_TRUE(piece.ends_with("\r\n\r\n" + body)) << i << ": " << piece;
    }

    Faults faults;
    faults.delayBeforeBody = std::chrono::milliseconds(300);
    server_.setFaults(faults);
    // With the body held back 300 ms, the first read ends at the blank line after the header.
    EXPECT_TRUE(firstPieceFor(server_.port(), question).ends_with("\r\n\r\n"))
        << "the delayed body came with its header";
}

TEST_F(UpgradeServerTest, RecordsTheRawBytesOfEachRequest) {
    get("/port/UpgradeTools/?vnum=v3.09", {{"X-Odd", "a  b"}});
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("GET /port/UpgradeTools/?vnum=v3.09 HTTP/1.1\r\n"));
    EXPECT_NE(requests[0].find("X-Odd: a  b\r\n"), std::string::npos);
    EXPECT_TRUE(requests[0].ends_with("\r\n\r\n"));
    // clearRequests empties the record, so later checks see only new requests.
    server_.clearRequests();
    EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
