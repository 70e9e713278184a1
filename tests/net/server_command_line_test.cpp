/*
 * Runs the kestrup-server program from the build tree as a child process and checks its command
 * line from outside. Each serving test writes a small catalog into a temporary folder, starts the
 * server on port 0, and learns the real port from its first output line. It then talks to the
 * server with an httplib client. Other tests only wait for the program to exit and check its exit
 * code and output. The tests cover fault switches reaching the server, making a key pair and
 * signing offline, and the usage message for bad arguments.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <QProcess>
#include <QRegularExpression>

#include "catalog_fixture.h"
#include "signing/vendor_signature.h"
#include "support/build_tree.h"
#include "support/temp_folder.h"

namespace {

const QString kServer = build_tree::programsFolder() + QStringLiteral("kestrup-server");

// Starts the server on a free port and returns that port, read from its first line.
int startServer(QProcess& process, const QStringList& arguments) {
    process.start(kServer, arguments);
    // Waits up to 10 s for the first output. A missing or unmatched line yields 0, which every
    // caller rejects with ASSERT_GT.
    if (!process.waitForReadyRead(10000)) return 0;
    const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                           .match(QString::fromUtf8(process.readLine()));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

TEST(ServerCommandLine, SwitchesReachTheServerAndTermStopsIt) {
    TempFolder catalog;
    writeSmallCatalog(catalog);
    QProcess process;
    // The asserts below show --fault-requests 1 limiting the faults to the first request, so the
    // same request made twice meets the faulty answer and then the proper one.
    const int port = startServer(
        process, {catalog.path(), "--port", "0", "--ignore-range", "--gzip-body", "--drip-ms", "1",
                  "--fault-requests", "1", "--request-log", catalog.file("requests.log")});
    ASSERT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    // Decompression is off so the Content-Encoding header and the coded body reach the test as the
    // server sent them.
    client.set_decompress(false);
    // A proper server answers this range with a 206 without coding. The faulty first answer
    // ignores the range with a 200 and gzips the body.
    const httplib::Headers range{{"Range", "bytes=4000-"}};
    const auto faulty = client.Get("/packages/A1/V2_3/pkg.7z", range);
    EXPECT_EQ(faulty->status, 200);
    EXPECT_EQ(faulty->get_header_value("Content-Encoding"), "gzip");
    const auto proper = client.Get("/packages/A1/V2_3/pkg.7z", range);
    EXPECT_EQ(proper->status, 206);
    EXPECT_FALSE(proper->has_header("Content-Encoding"));
    // The request log records both requests with their full request line.
    EXPECT_EQ(catalog.read("requests.log").count("GET /packages/A1/V2_3/pkg.7z HTTP/1.1\r\n"), 2);

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    // terminate sends SIGTERM; a normal exit with code 0 shows the server handles that signal
    // instead of being killed by it.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(ServerCommandLine, MakesAKeyPairSignsTheCatalogOfflineAndServesItWithoutTheKey) {
    TempFolder catalog;
    writeSmallCatalog(catalog);
    QProcess making;
    making.start(kServer, {"--make-signing-key", catalog.file("signing.key")});
    ASSERT_TRUE(making.waitForFinished(10000));
    ASSERT_EQ(making.exitCode(), 0);
    // The key-making mode prints the public key in base64 on standard output, which decodes to 32
    // bytes.
    const QByteArray publicKey = QByteArray::fromBase64(making.readAllStandardOutput().trimmed());
    ASSERT_EQ(publicKey.size(), 32);

    QProcess signing;
    // Only this signing run reads the secret key. The serving server below is started without it
    // and serves the .sig files written here.
    signing.start(kServer, {"--sign", catalog.path(), "--signing-key", catalog.file("signing.key")});
    ASSERT_TRUE(signing.waitForFinished(10000));
    ASSERT_EQ(signing.exitCode(), 0);

    QProcess process;
    const int port = startServer(process, {catalog.path(), "--port", "0"});
    ASSERT_GT(port, 0);
    httplib::Client client("127.0.0.1", port);
    const auto toolSignature = client.Get("/upload/UpgradeTools/tmp.rar.sig");
    const auto packageSignature = client.Get("/packages/A1/V2_3/pkg.7z.sig");
    ASSERT_TRUE(toolSignature && packageSignature);
    catalog.write("tool.sig", QByteArray::fromStdString(toolSignature->body));
    catalog.write("package.sig", QByteArray::fromStdString(packageSignature->body));
    EXPECT_TRUE(signing::checkUpdateSignature(catalog.file("tool/tmp.rar"),
                                              catalog.file("tool.sig"), publicKey));
    // The package signature is also checked against the pair A1 and V2_3 from the package's path.
    EXPECT_TRUE(signing::checkPackageSignature(catalog.file("firmware/A1/V2_3/pkg.7z"),
                                               catalog.file("package.sig"), publicKey,
                                               {"A1", "V2_3"}));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));

    QProcess refusing;
    // A file that is not a signing key gives exit code 1, a failure distinct from the usage
    // error's 2.
    refusing.start(kServer, {"--sign", catalog.path(), "--signing-key", catalog.file("tool/tmp.rar")});
    ASSERT_TRUE(refusing.waitForFinished(10000));
    EXPECT_EQ(refusing.exitCode(), 1);
}

TEST(ServerCommandLine, BadArgumentsShowTheUsage) {
    // Each list is a usage error: a missing or non-numeric value, an unknown switch, a zero drip
    // interval, a signing mode without its pieces, or a mix of the serving, key-making and signing
    // modes.
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"catalog", "--port"}, QStringList{"catalog", "--rate", "x"},
          QStringList{"catalog", "--unknown"}, QStringList{"catalog", "--drip-ms", "0"},
          QStringList{"catalog", "--drip-ms"}, QStringList{"--make-signing-key"},
          QStringList{"catalog", "--make-signing-key", "key"},
          // The serving server holds no secret key; signing needs one.
          QStringList{"catalog", "--signing-key", "key"}, QStringList{"--sign", "catalog"},
          QStringList{"catalog", "--sign", "catalog", "--signing-key", "key"}}) {
        // Names the failing argument list in the test output.
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess process;
        process.start(kServer, arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2);
        // Exit code 2 and a usage line on standard error, unlike the exit code 1 of a failed
        // signing above.
        EXPECT_TRUE(process.readAllStandardError().startsWith("usage: kestrup-server"));
    }
}

}  // namespace
