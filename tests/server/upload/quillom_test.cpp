/*
 * Tests Quillom, loaded from libquillom.so with dlopen, inside a fixture that makes a fresh
 * current folder with CalData/UPD_1.ini and a Kestrup.ini whose [SERVER] Log names an embedded
 * upgrade server. Quillom(name, model) reads CalData/<name>.ini and sends a GET to
 * /port/addlog.asp. The name, the model and the record's first word go in it percent-encoded as
 * imei, model and data, and the server appends each line to addlog.txt in its catalog. The tests
 * expect 0 once any answer arrives and -1 when there is no record. They expect -2 when the request
 * is not delivered, which writes one Kestrup.log entry unless the record is too long.
 */
#include "server/upload/quillom.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <string>

#include "loopback_peer.h"
#include "support/build_tree.h"
#include "support/temp_folder.h"
#include "upgrade_server.h"

namespace {

using QuillomFunction = decltype(&Quillom);

// Loaded once, from the program folder, the way an outside program loads it.
QuillomFunction quillom() {
    // The library is opened once per test program and never closed, so the pointer stays valid for
    // every test.
    static const QuillomFunction function = [] {
        const QByteArray path = (build_tree::programsFolder() + "libquillom.so").toLocal8Bit();
        void* library = ::dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        // A missing library or symbol gives nullptr, which SetUp reports together with dlerror.
        return library ? reinterpret_cast<QuillomFunction>(::dlsym(library, "Quillom")) : nullptr;
    }();
    return function;
}

// One entry of Kestrup.log, the first: date, clock time, four blanks, the text.
const QRegularExpression kOneLogEntry(
    QStringLiteral("^\r\n[^\r\n]* [0-2]\\d:[0-5]\\d:[0-5]\\d    ([^\r\n]*)$"));

// Runs in a fresh current folder holding the record CalData/UPD_1.ini, with the log server set
// to the embedded server.
class QuillomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes googletest skip the test body.
        ASSERT_NE(quillom(), nullptr) << ::dlerror();
        ASSERT_TRUE(server_.start());
        setLogServer(server_.port());
        folder_.write("CalData/UPD_1.ini", "[PhoneType]\r\nPhoneType=A1\r\n");
    }

    void setLogServer(int port) { setLogServer("127.0.0.1:" + QByteArray::number(port)); }
    void setLogServer(const QByteArray& address) {
        // Rewritten on each call, so a test can point Quillom at another peer after SetUp.
        folder_.write("Kestrup.ini", "[SERVER]\r\nLog=" + address + "\r\n");
    }

    // Member order matters: folder_ exists before current_ switches into it, and in reverse order
    // the old folder is current again before folder_ is removed; server_ follows catalog_ because
    // it takes its path.
    TempFolder folder_;
    CurrentFolder current_{folder_.path()};
    TempFolder catalog_;
    upgrade_server::UpgradeServer server_{catalog_.path().toStdString()};
};

TEST_F(QuillomTest, SendsNameModelAndFirstWordAsTheServerRecordsThem) {
    const struct {
        const char* name;
        const char* model;
        QByteArray record;
        const char* line;
    } cases[] = {
        {"UPD_1", "A1", "[PhoneType]\r\nPhoneType=A1\r\n",
         "imei=UPD_1&model=A1&data=%5BPhoneType%5D"},
        {"Success_860000000000001", "x#y z`w", " \r\n\tfirst second",
         "imei=Success_860000000000001&model=x%23y%20z%60w&data=first"},
        {"a-b.c_~", "型号&a=b", "100%?\n",
         "imei=a-b.c_~&model=%E5%9E%8B%E5%8F%B7%26a%3Db&data=100%25%3F"},
        {"empty", nullptr, "", "imei=empty&model=&data="},
    };
    QByteArray expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder_.write(QStringLiteral("CalData/%1.ini").arg(QString::fromUtf8(c.name)), c.record);
        EXPECT_EQ(quillom()(c.name, c.model), 0);
        // Each delivered request becomes one line in addlog.txt, in call order.
        expected += QByteArray(c.line) + '\n';
    }
    EXPECT_EQ(catalog_.read("addlog.txt"), expected);
    // A delivered record writes no log entry.
    EXPECT_FALSE(QFile::exists("Kestrup.log"));
}

TEST_F(QuillomTest, AnyAnswerOfTheServerCounts) {
    for (const std::string reply : {"HTTP/1.1 500 Internal Server Error\r\n\r\n<html>",
                                    "HTTP/1.0 404 Not Found\r\n\r\n", "no http at all", ""}) {
        SCOPED_TRACE(reply);
        LoopbackPeer peer(reply);
        setLogServer(peer.port());
        // Without a connection the peer would wait for one for ever.
        ASSERT_EQ(quillom()("UPD_1", "A1"), 0);
        // The request line and a Host header carrying the peer's own port.
        EXPECT_TRUE(peer.received().starts_with(
            "GET /port/addlog.asp?imei=UPD_1&model=A1&data=%5BPhoneType%5D HTTP/1.1\r\n"
            "Host:127.0.0.1:" +
            std::to_string(peer.port()) + "\r\n"));
    }
    EXPECT_FALSE(QFile::exists("Kestrup.log"));
}

TEST_F(QuillomTest, NoRecordInCalDataSendsNothing) {
    // Each name but the first has a file it would reach if it were taken as a path.
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"UPD_2", nullptr},
        {nullptr, nullptr},
        {"../outside", "outside.ini"},
        {"sub/rec", "CalData/sub/rec.ini"},
        {"sub\\rec", "CalData/sub\\rec.ini"},
        {"..", "CalData/...ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(none)");
        if (c.file) folder_.write(c.file, "word");
        // Names that would leave CalData or reach into a subfolder are not taken as paths, and a
        // null name is refused too; each gives -1.
        EXPECT_EQ(quillom()(c.name, "A1"), -1);
    }
    // Nothing reaches the server and nothing is logged for a missing record.
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(QFile::exists("Kestrup.log"));
}

TEST_F(QuillomTest, UnreachableServerWritesOneLogLine) {
    const struct {
        QByteArray address;
        QString text;
    } cases[] = {
        {"127.0.0.1:" + QByteArray::number(closedLoopbackPort()), "connect执行失败!"},
        {"no-such-host.invalid", "根据主机名获得IP地址失败!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // Removed so that each case leaves exactly one entry.
        QFile::remove("Kestrup.log");
        setLogServer(c.address);
        EXPECT_EQ(quillom()("UPD_1", "A1"), -2);
        const QString log = QString::fromUtf8(folder_.read("Kestrup.log"));
        EXPECT_EQ(kOneLogEntry.match(log).captured(1), c.text) << log.toStdString();
    }
}

// A server that takes the request and never answers, or whose accept queue is
// full: the record did not arrive, so it is not reported as sent.
TEST_F(QuillomTest, AServerThatNeverAnswersIsNoSendAndOneLogLine) {
    // Scales the tool's fixed waits, so waiting for an answer ends quickly.
    qputenv("KESTRUP_TIME_SCALE", "0.03");
    const SilentListener silent;
    const FullQueueListener full;
    const struct {
        const char* name;
        int port;
        const char* text;
    } cases[] = {
        {"silent", silent.port(), "服务器没有准备好!"},
        {"accept queue full", full.port(), "connect执行失败!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove("Kestrup.log");
        setLogServer(c.port);
        EXPECT_EQ(quillom()("UPD_1", "A1"), -2);
        const QString log = QString::fromUtf8(folder_.read("Kestrup.log"));
        EXPECT_EQ(kOneLogEntry.match(log).captured(1), c.text) << log.toStdString();
    }
    qunsetenv("KESTRUP_TIME_SCALE");
}

TEST_F(QuillomTest, RecordTooLongForOneRequestSendsNothing) {
    // A 1000-byte model makes the request too long: -2, with no request sent and no log entry.
    EXPECT_EQ(quillom()("UPD_1", std::string(1000, 'x').c_str()), -2);
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_FALSE(QFile::exists("Kestrup.log"));
}

}  // namespace
