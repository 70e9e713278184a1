#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "app/session.h"
#include "flash/datacopy/data_copy.h"
#include "meta/meta_link.h"
#include "platform/text_codec.h"
#include "support/temp_folder.h"
#include "virtual_phone.h"

namespace {

const QByteArray kPrefix = platform::encodeGbk(QStringLiteral("E:\\系统文件\\"));

// A program folder with a package unpacked into Temp and a phone held in
// META mode on the connection the flash thread uses.
class DataCopyToPhone : public ::testing::Test {
  protected:
    void SetUp() override {
        home_.write("test.txt", "test");
        bus_.plugPhone();
        ASSERT_TRUE(session_.metaHandle.obtain());
        std::uint32_t chipType = 0;
        ASSERT_EQ(meta::connectInMetaMode(session_, 3, &chipType), 0);
    }
    void TearDown() override { meta::endMetaMode(handle()); }

    meta::MetaHandle handle() const { return session_.metaHandle.handle(); }
    QString programFolder() const { return home_.path() + '/'; }
    void writeList(const QByteArray& bytes) const { home_.write("Temp/config/piclist.cfg", bytes); }
    flash::CopyProgress progress() {
        return [this](int copied, int total) {
            labels_.append(QStringLiteral("%1/%2").arg(copied).arg(total));
        };
    }

    // The phone's files as (path below fs/, content), e.g. "D/test.txt".
    QByteArray onPhone(const QString& path) const {
        QFile file(bus_.phoneFolder() + "/fs/" + path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    int filesOpened() const {
        return bus_.trace().filter(QRegularExpression("^meta_dll 148 ")).size();
    }

    TempFolder home_;
    VirtualBus bus_;
    shell::Session session_;
    QStringList labels_;
};

TEST_F(DataCopyToPhone, SimpleCopySendsProgramFolderFilesToTheirPhonePaths) {
    home_.write("Temp/a.jpg", "picture");
    writeList(kPrefix + "Temp\\a.jpg*D:\\Photos\\a.jpg\r\n");

    EXPECT_EQ(flash::CountDataFiles(programFolder()), 1);
    EXPECT_EQ(flash::SimpleDataCopy(handle(), programFolder(), progress()), 0);
    EXPECT_EQ(onPhone("D/Photos/a.jpg"), "picture");
    EXPECT_EQ(onPhone("D/test.txt"), "test");
    EXPECT_EQ(labels_, (QStringList{"1/2", "2/2"}));
}

TEST_F(DataCopyToPhone, FullCopySendsConfigFilesAndCountsEachCopy) {
    home_.write("Temp/config/qq2010/x.jar", "java");
    home_.write("Temp/config/photo/b.jpg", "photo");
    writeList("\\qq2010\\x.jar\r\n\\photo\\b.jpg\r\n");

    EXPECT_EQ(flash::CountDataFiles(programFolder()), 2);
    EXPECT_EQ(flash::FullDataCopy(handle(), programFolder(), progress()), 0);
    EXPECT_EQ(onPhone("C/store/x.jar"), "java");
    EXPECT_EQ(onPhone("D/photo/b.jpg"), "photo");
    EXPECT_EQ(onPhone("D/test.txt"), "test");
    EXPECT_EQ(labels_, (QStringList{"1/3", "2/3", "3/3"}));
}

TEST_F(DataCopyToPhone, EmptyListCopiesOnlyTestTxt) {
    using Copy = meta::ChipStatus (*)(meta::MetaHandle, const QString&, const flash::CopyProgress&);
    for (const Copy copy : {Copy(flash::SimpleDataCopy), Copy(flash::FullDataCopy)}) {
        writeList("");
        labels_.clear();
        const int openedBefore = filesOpened();

        EXPECT_EQ(flash::CountDataFiles(programFolder()), 0);
        EXPECT_EQ(copy(handle(), programFolder(), progress()), 0);
        EXPECT_EQ(filesOpened() - openedBefore, 1);
        EXPECT_EQ(labels_, (QStringList{"1/1"}));
        EXPECT_EQ(onPhone("D/test.txt"), "test");
    }
}

TEST_F(DataCopyToPhone, WithoutAListFileNothingIsCopied) {
    EXPECT_EQ(flash::CountDataFiles(programFolder()), 0);
    EXPECT_EQ(flash::SimpleDataCopy(handle(), programFolder(), progress()), 0);
    EXPECT_EQ(flash::FullDataCopy(handle(), programFolder(), progress()), 0);
    EXPECT_EQ(filesOpened(), 0);
    EXPECT_TRUE(labels_.isEmpty());
}

TEST_F(DataCopyToPhone, FirstFailingCallEndsTheCopy) {
    home_.write("Temp/config/qq2010/x.jar", "java");
    home_.write("Temp/config/photo/b.jpg", "photo");
    writeList("\\qq2010\\x.jar\r\n\\photo\\b.jpg\r\n");
    bus_.setFault("unplug_at", "meta_dll:148:2");

    EXPECT_EQ(flash::FullDataCopy(handle(), programFolder(), progress()), 1001);
    EXPECT_EQ(onPhone("C/store/x.jar"), "java");
    EXPECT_EQ(onPhone("D/photo/b.jpg"), "<missing>");
    EXPECT_EQ(onPhone("D/test.txt"), "<missing>");
    EXPECT_EQ(labels_, (QStringList{"1/3"}));
}

TEST_F(DataCopyToPhone, MissingPcFileFailsItsCopyAndStopsTheRest) {
    const struct {
        const char* name;
        QStringList dataFiles;
        bool testTxt;
        QStringList labels;
    } cases[] = {
        {"missing test.txt fails only the last copy", {"a.jpg", "b.jpg"}, false, {"1/3", "2/3"}},
        {"a missing data file stops the copy", {"b.jpg"}, true, {}},
    };
    for (const auto& c : cases) {
        TempFolder home;
        for (const QString& file : c.dataFiles) home.write("Temp/config/" + file, "data");
        if (c.testTxt) home.write("test.txt", "test");
        home.write("Temp/config/piclist.cfg", "\\a.jpg\r\n\\b.jpg\r\n");
        labels_.clear();

        EXPECT_NE(flash::FullDataCopy(handle(), home.path() + '/', progress()), 0) << c.name;
        EXPECT_EQ(labels_, c.labels) << c.name;
    }
}

TEST_F(DataCopyToPhone, ListsBeyondTheLimitsAreNotCopiedAtAll) {
    const QByteArray longName(250, 'a');
    const struct {
        const char* name;
        QByteArray list;
    } cases[] = {
        {"4096 lines leave no room for test.txt", QByteArray("\\b.jpg\r\n").repeated(4096)},
        {"a phone path over 255 bytes", "\\photo\\b.jpg\r\n\\" + longName + ".jpg\r\n"},
        {"a PC file outside the package", "\\photo\\b.jpg\r\n\\..\\..\\Kestrup.ini\r\n"},
    };
    home_.write("Temp/config/photo/b.jpg", "photo");
    for (const auto& c : cases) {
        writeList(c.list);

        EXPECT_EQ(flash::FullDataCopy(handle(), programFolder(), progress()),
                  flash::kCopyListRefused)
            << c.name;
        EXPECT_EQ(filesOpened(), 0) << c.name;
        EXPECT_TRUE(labels_.isEmpty()) << c.name;
    }
    // 4095 lines fit: the copy starts (and the phone, leaving at the first
    // open, ends it there).
    writeList(QByteArray("\\photo\\b.jpg\r\n").repeated(4095));
    bus_.setFault("unplug_at", "meta_dll:148:1");
    EXPECT_EQ(flash::FullDataCopy(handle(), programFolder(), {}), 1001);
    EXPECT_EQ(filesOpened(), 1);
}

TEST_F(DataCopyToPhone, CopyCountOutsideTheListSendsNothing) {
    flash::CopyList list;
    ASSERT_TRUE(list.assign({{"D:\\test.txt", programFolder() + "test.txt"}}));
    for (const int n : {-1, flash::CopyList::kMaxEntries + 1}) {
        EXPECT_EQ(flash::CopyFilesToPhone(handle(), list, n, progress()), flash::kCopyListRefused)
            << n;
        EXPECT_EQ(filesOpened(), 0) << n;
    }
    EXPECT_EQ(flash::CopyFilesToPhone(handle(), list, 0, progress()), 0);
    EXPECT_EQ(filesOpened(), 0);
    EXPECT_TRUE(labels_.isEmpty());
}

}  // namespace
