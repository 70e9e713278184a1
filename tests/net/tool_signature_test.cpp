/*
 * Signs a small catalog with a freshly made key, serves it from an UpgradeServer that holds no
 * key, and checks the fetched signatures with the tool's signing checks. SetUp makes the key over
 * a file already named signing.key and keeps the public half in publicKey_. signCatalog reads the
 * private key back from that file on every call, so a test may sign more than once. The tests
 * check which model, version and kind of file a signature vouches for. They also check that
 * signing again follows changed files, and that the key file is private and only a whole key is
 * read back.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "catalog_fixture.h"
#include "catalog_signing.h"
#include "signing/vendor_signature.h"
#include "signing_key.h"
#include "support/temp_folder.h"
#include "upgrade_server.h"

namespace {

using signing::PackageLabel;

// A catalog signed offline with a key made for the test, then served by a server that holds
// no key; what it serves is checked the way the tool checks it.
class CatalogSigningTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeSmallCatalog(folder_);
        // A world-readable file is already in place, so the key test can show that making the key
        // leaves the file private rather than keeping the old mode.
        folder_.write("signing.key", "a file that was there before, readable by all");
        // The value returned on success is kept as publicKey_ and used for every check below; the
        // ASSERT ends SetUp when nothing came back.
        const auto madeKey = upgrade_server::makeSigningKey(keyFile().toStdString());
        ASSERT_TRUE(madeKey);
        publicKey_ = QByteArray::fromStdString(*madeKey);
    }

    QString keyFile() const { return folder_.file("signing.key"); }

    // Reads the key file anew on each call; problems show up in the report's failure text, which
    // the tests require to be empty.
    upgrade_server::SigningReport signCatalog() const {
        return upgrade_server::signCatalog(folder_.path().toStdString(),
                                           *upgrade_server::readSigningKey(keyFile().toStdString()));
    }

    // The file the server sends for path, kept as `name`; its status.
    int fetch(const upgrade_server::UpgradeServer& server, const char* path, const QString& name) {
        // A new client for each call; with no response at all the status returned is 0.
        const auto result = httplib::Client("127.0.0.1", server.port()).Get(path);
        if (!result) return 0;
        // Creates the parent folders of name, so that a name such as fetched/pkg.sig can be
        // written.
        QDir().mkpath(QFileInfo(folder_.file(name)).path());
    folder_.write(name, QByteArray::fromStdString(result->body));
        return result->status;
    }

    TempFolder folder_;
    QByteArray publicKey_;
};

TEST_F(CatalogSigningTest, EveryPackageIsSignedForItsOwnModelAndVersionAndServedAsAFile) {
    const upgrade_server::SigningReport report = signCatalog();
    ASSERT_TRUE(report.failure.empty()) << report.failure;
    EXPECT_EQ(report.written.size(), 3u);  // two packages and the tool update

    upgrade_server::UpgradeServer server(folder_.path().toStdString());
    ASSERT_TRUE(server.start());
    // The signatures are fetched over HTTP, so the checks cover the bytes the server sends and not
    // only what signCatalog wrote.
    ASSERT_EQ(fetch(server, "/packages/A1/V2_3/pkg.7z.sig", "fetched/pkg.sig"), 200);
    ASSERT_EQ(fetch(server, "/upload/UpgradeTools/tmp.rar.sig", "fetched/tool.sig"), 200);
    // The signature beside a package is never offered as the package.
    EXPECT_EQ(httplib::Client("127.0.0.1", server.port())
                  .Get("/port/UpdateFiles/?model=A1&vnum=A1_V2_1&upvnum=V2_3&t=file")
                  ->body,
              server.baseUrl() + "/packages/A1/V2_3/pkg.7z");

    const QString package = folder_.file("firmware/A1/V2_3/pkg.7z");
    const QString signature = folder_.file("fetched/pkg.sig");
    // Each label differs from the signed one in one way. The last one splits A1V2_3 at another
    // place, so a signature over model and version joined without a boundary would match it.
    const struct {
        const char* what;
        PackageLabel label;
        bool matches;
    } cases[] = {
        {"its model and version", {"A1", "V2_3"}, true},
        {"another version of the model", {"A1", "V2_1"}, false},
        {"another model", {"B7", "V2_3"}, false},
        {"names run together", {"A1V", "2_3"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(signing::checkPackageSignature(package, signature, publicKey_, c.label).ok(),
                  c.matches);
    }
    // A package in another version folder carries its own signature, written beside it as
    // old.7z.sig.
    EXPECT_TRUE(signing::checkPackageSignature(folder_.file("firmware/A1/V2_1/old.7z"),
                                               folder_.file("firmware/A1/V2_1/old.7z.sig"),
                                               publicKey_, {"A1", "V2_1"}));
    // A package's signature does not vouch for a tool update, nor the other way round.
    EXPECT_FALSE(signing::checkUpdateSignature(package, signature, publicKey_));
    const QString archive = folder_.file("tool/tmp.rar");
    EXPECT_TRUE(signing::checkUpdateSignature(archive, folder_.file("fetched/tool.sig"), publicKey_));
    // The tool's signature fails as a package signature even with the right model and version.
    EXPECT_FALSE(signing::checkPackageSignature(archive, folder_.file("fetched/tool.sig"),
                                                publicKey_, {"A1", "V2_3"}));
}

TEST_F(CatalogSigningTest, SigningAgainReplacesEverySignatureWithOneOfTheFileAsItIsNow) {
    ASSERT_TRUE(signCatalog().failure.empty());
    // 300 KiB of new content, so the signature written before no longer matches the file.
    folder_.write("tool/tmp.rar", QByteArray(300 * 1024, 'n'));
    const QString archive = folder_.file("tool/tmp.rar");
    EXPECT_FALSE(signing::checkUpdateSignature(archive, archive + ".sig", publicKey_));
    ASSERT_TRUE(signCatalog().failure.empty());
    EXPECT_TRUE(signing::checkUpdateSignature(archive, archive + ".sig", publicKey_));
    // After signing, no .sig.part file may be left in the tool folder.
    EXPECT_FALSE(QFile::exists(folder_.file("tool/tmp.rar.sig.part")));
}

TEST_F(CatalogSigningTest, KeyFileIsPrivateAndOnlyAKeyIsTaken) {
    struct stat status {};
    ASSERT_EQ(::stat(keyFile().toLocal8Bit().constData(), &status), 0);
    // Only the owner's read and write bits, checked after makeSigningKey replaced the
    // world-readable file from SetUp.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    QByteArray otherHalf = folder_.read("signing.key");
    // A one-bit change, a file cut to 63 bytes and a file that does not exist must each be refused
    // by readSigningKey.
    otherHalf[40] = static_cast<char>(otherHalf[40] ^ 1);
    folder_.write("bad.key", otherHalf);
    folder_.write("short.key", folder_.read("signing.key").left(63));
    for (const char* file : {"bad.key", "short.key", "missing.key"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(upgrade_server::readSigningKey(folder_.file(file).toStdString()));
    }
}

}  // namespace
