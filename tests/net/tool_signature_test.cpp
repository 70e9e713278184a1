#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>

#include "catalog_fixture.h"
#include "selfupdate/signature/update_signature.h"
#include "signing_key.h"
#include "support/temp_folder.h"
#include "upgrade_server.h"

namespace {

using upgrade_server::UpgradeServer;

// A catalog served with a signing key made for the test; signatures are fetched into the
// catalog folder and checked the way the tool checks them.
class ToolSignatureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeSmallCatalog(folder_);
        folder_.write("signing.key", "a file that was there before, readable by all");
        const auto madeKey = upgrade_server::makeSigningKey(keyFile().toStdString());
        ASSERT_TRUE(madeKey);
        publicKey_ = QByteArray::fromStdString(*madeKey);
        ASSERT_TRUE(server_.setSigningKey(keyFile().toStdString()));
        ASSERT_TRUE(server_.start());
    }

    QString keyFile() const { return folder_.file("signing.key"); }

    httplib::Result fetchSignature() {
        httplib::Client client("127.0.0.1", server_.port());
        auto result = client.Get("/upload/UpgradeTools/tmp.rar.sig");
        if (result) folder_.write("fetched.sig", QByteArray::fromStdString(result->body));
        return result;
    }

    bool fetchedSignatureMatchesArchive() const {
        return selfupdate::signatureMatches(folder_.file("tool/tmp.rar"),
                                            folder_.file("fetched.sig"), publicKey_);
    }

    TempFolder folder_;
    UpgradeServer server_{folder_.path().toStdString()};
    QByteArray publicKey_;
};

TEST_F(ToolSignatureTest, SignsTheArchiveAsItIsWhenAsked) {
    ASSERT_EQ(fetchSignature()->status, 200);
    EXPECT_TRUE(fetchedSignatureMatchesArchive());

    // The stored signature file is not what a server with a key hands out, and a replaced
    // archive is signed afresh.
    folder_.write("tool/tmp.rar", QByteArray(300 * 1024, 'n'));
    EXPECT_FALSE(fetchedSignatureMatchesArchive());
    ASSERT_EQ(fetchSignature()->status, 200);
    EXPECT_TRUE(fetchedSignatureMatchesArchive());

    QFile::remove(folder_.file("tool/tmp.rar"));
    EXPECT_EQ(fetchSignature()->status, 404);
}

TEST_F(ToolSignatureTest, KeyFileIsPrivateAndOnlyAKeyIsTaken) {
    struct stat status {};
    ASSERT_EQ(::stat(keyFile().toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    QByteArray otherHalf = folder_.read("signing.key");
    otherHalf[40] = static_cast<char>(otherHalf[40] ^ 1);
    folder_.write("bad.key", otherHalf);
    folder_.write("short.key", folder_.read("signing.key").left(63));
    for (const char* file : {"bad.key", "short.key", "missing.key"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(server_.setSigningKey(folder_.file(file).toStdString()));
    }
    // The key in force stays.
    ASSERT_EQ(fetchSignature()->status, 200);
    EXPECT_TRUE(fetchedSignatureMatchesArchive());
}

}  // namespace
