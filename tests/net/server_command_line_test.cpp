#include <gtest/gtest.h>
#include <httplib.h>

#include <QProcess>
#include <QRegularExpression>

#include "catalog_fixture.h"
#include "selfupdate/signature/update_signature.h"
#include "support/build_tree.h"
#include "support/temp_folder.h"

namespace {

const QString kServer = build_tree::programsFolder() + QStringLiteral("kestrup-server");

// Starts the server on a free port and returns that port, read from its first line.
int startServer(QProcess& process, const QStringList& arguments) {
    process.start(kServer, arguments);
    if (!process.waitForReadyRead(10000)) return 0;
    const auto match = QRegularExpression(QStringLiteral("listening on 127\\.0\\.0\\.1:(\\d+)"))
                           .match(QString::fromUtf8(process.readLine()));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

TEST(ServerCommandLine, SwitchesReachTheServerAndTermStopsIt) {
    TempFolder catalog;
    writeSmallCatalog(catalog);
    QProcess process;
    const int port = startServer(
        process, {catalog.path(), "--port", "0", "--ignore-range", "--gzip-body", "--drip-ms", "1",
                  "--fault-requests", "1", "--request-log", catalog.file("requests.log")});
    ASSERT_GT(port, 0);

    httplib::Client client("127.0.0.1", port);
    client.set_decompress(false);
    const httplib::Headers range{{"Range", "bytes=4000-"}};
    const auto faulty = client.Get("/packages/A1/V2_3/pkg.7z", range);
    EXPECT_EQ(faulty->status, 200);
    EXPECT_EQ(faulty->get_header_value("Content-Encoding"), "gzip");
    const auto proper = client.Get("/packages/A1/V2_3/pkg.7z", range);
    EXPECT_EQ(proper->status, 206);
    EXPECT_FALSE(proper->has_header("Content-Encoding"));
    EXPECT_EQ(catalog.read("requests.log").count("GET /packages/A1/V2_3/pkg.7z HTTP/1.1\r\n"), 2);

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(ServerCommandLine, MakesAKeyPairAndSignsTheToolUpdateWithIt) {
    TempFolder catalog;
    writeSmallCatalog(catalog);
    QProcess making;
    making.start(kServer, {"--make-signing-key", catalog.file("signing.key")});
    ASSERT_TRUE(making.waitForFinished(10000));
    ASSERT_EQ(making.exitCode(), 0);
    const QByteArray publicKey = QByteArray::fromBase64(making.readAllStandardOutput().trimmed());
    ASSERT_EQ(publicKey.size(), 32);

    QProcess process;
    const int port = startServer(
        process, {catalog.path(), "--port", "0", "--signing-key", catalog.file("signing.key")});
    ASSERT_GT(port, 0);
    const auto signature =
        httplib::Client("127.0.0.1", port).Get("/upload/UpgradeTools/tmp.rar.sig");
    ASSERT_TRUE(signature);
    catalog.write("fetched.sig", QByteArray::fromStdString(signature->body));
    EXPECT_TRUE(selfupdate::signatureMatches(catalog.file("tool/tmp.rar"),
                                             catalog.file("fetched.sig"), publicKey));
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));

    QProcess refusing;
    refusing.start(kServer, {catalog.path(), "--signing-key", catalog.file("tool/tmp.rar")});
    ASSERT_TRUE(refusing.waitForFinished(10000));
    EXPECT_EQ(refusing.exitCode(), 1);
}

TEST(ServerCommandLine, BadArgumentsShowTheUsage) {
    for (const QStringList& arguments :
         {QStringList{}, QStringList{"catalog", "--port"}, QStringList{"catalog", "--rate", "x"},
          QStringList{"catalog", "--unknown"}, QStringList{"catalog", "--drip-ms", "0"},
          QStringList{"catalog", "--drip-ms"}, QStringList{"--make-signing-key"},
          QStringList{"catalog", "--make-signing-key", "key"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess process;
        process.start(kServer, arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 2);
        EXPECT_TRUE(process.readAllStandardError().startsWith("usage: kestrup-server"));
    }
}

}  // namespace
