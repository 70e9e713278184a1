/*
 * Drives the data copy functions against a virtual phone held in META mode. Each test writes a
 * list file into the package's Temp/config folder, runs a copy, then reads the phone's file tree
 * and call trace from the virtual bus to see which files arrived where, the progress labels
 * reported and the copy calls sent. Faults set on the bus make the phone leave at a chosen call,
 * showing where the copy stops and what it returns. Lists beyond the entry count, path length or
 * package folder are refused before any file is opened.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "core/status.h"
#include "flash/datacopy/data_copy.h"
#include "meta/meta_link.h"
#include "platform/text_codec.h"
#include "shell/session.h"
#include "support/temp_folder.h"
#include "virtual_phone.h"

namespace {

// A program folder with a package unpacked into Temp and a phone held in
// META mode on the connection the flash thread uses.
class DataCopyToPhone : public ::testing::Test {
  protected:
    void SetUp() override {
        // test.txt in the program folder is the file every copy sends last, after the listed ones.
        home_.write("test.txt", "test");
        bus_.plugPhone();
        ASSERT_TRUE(session_.metaHandle.obtain());
        ASSERT_TRUE(session_.sla.create());  // the phone checks the connect's authentication
        std::uint32_t chipType = 0;
        ASSERT_EQ(meta::connectInMetaMode(session_.metaLink(), 3, &chipType), 0);
    }
    void TearDown() override { meta::endMetaMode(handle()); }

    meta::MetaHandle handle() const { return session_.metaHandle.handle(); }
    QString programFolder() const { return home_.path() + '/'; }
    void writeList(const QByteArray& bytes) const { home_.write("Temp/config/piclist.cfg", bytes); }
    flash::CopyProgress progress() {
        // Records each report as "copied/total", so tests compare the whole sequence of reports.
        return [this](int copied, int total) {
            labels_.append(QStringLiteral("%1/%2").arg(copied).arg(total));
        };
    }

    // What a file of the phone holds (path below fs/, e.g. "D/test.txt").
    QByteArray onPhone(const QString& path) const {
        QFile file(bus_.phoneFolder() + "/fs/" + path);
        // A readable placeholder, so a file that never arrived fails the comparison with a clear
        // value.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // The copy calls the phone received, in order: "148 154 149 …".
    QString copyCalls() const {
        // Each file copy shows in the trace as 148, 154 and 149 in turn; the string keeps their
        // order across all copies so far.
        static const QRegularExpression copyCall("^meta_dll (148|154|149) ");
        QStringList ordinals;
        for (const QString& line : bus_.trace())
            if (const auto match = copyCall.match(line); match.hasMatch())
                ordinals.append(match.captured(1));
        return ordinals.join(' ');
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
    // The PC path before the asterisk maps into the program folder's Temp, the part after it is
    // the phone path below fs/.
    const QString line = QStringLiteral("E:\\系统文件\\Temp\\图.jpg*D:\\Photos\\图.jpg\r\n");
    const struct {
        const char* name;
        QByteArray list;
    } cases[] = {
        {"GBK list", platform::encodeGbk(line)},
        {"UTF-8 list", line.toUtf8()},
    };
    home_.write("Temp/图.jpg", "picture");
    for (const auto& c : cases) {
        writeList(c.list);
        labels_.clear();
        // Cleared so the second encoding cannot pass on the file the first one copied.
        QFile::remove(bus_.phoneFolder() + "/fs/D/Photos/图.jpg");

        EXPECT_EQ(flash::CountDataFiles(programFolder()), 1) << c.name;
        EXPECT_EQ(flash::SimpleDataCopy(handle(), programFolder(), progress()), 0) << c.name;
        EXPECT_EQ(onPhone("D/Photos/图.jpg"), "picture") << c.name;
        EXPECT_EQ(onPhone("D/test.txt"), "test") << c.name;
        // The count of 1 excludes test.txt, but the progress total of 2 includes it.
        EXPECT_EQ(labels_, (QStringList{"1/2", "2/2"})) << c.name;
    }
}

TEST_F(DataCopyToPhone, FullCopySendsConfigFilesAndCountsEachCopy) {
    home_.write("Temp/config/qq2010/x.jar", "java");
    home_.write("Temp/config/photo/b.jpg", "photo");
    // Lines without an asterisk name files under Temp/config; here x.jar lands in C/store and the
    // photo file in D/photo.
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
    // Casting both functions to one pointer type lets the same body run for the simple and the
    // full copy.
    for (const Copy copy : {Copy(flash::SimpleDataCopy), Copy(flash::FullDataCopy)}) {
        writeList("");
        labels_.clear();
        const int openedBefore = filesOpened();

        EXPECT_EQ(flash::CountDataFiles(programFolder()), 0);
        EXPECT_EQ(copy(handle(), programFolder(), progress()), 0);
        // Only test.txt is opened, so an empty list still yields one copy and one report.
        EXPECT_EQ(filesOpened() - openedBefore, 1);
        EXPECT_EQ(labels_, (QStringList{"1/1"}));
        EXPECT_EQ(onPhone("D/test.txt"), "test");
    }
}

TEST_F(DataCopyToPhone, WithoutAListFileNothingIsCopied) {
    // Unlike an empty list, no list file means test.txt is not copied either, and no progress is
    // reported.
    EXPECT_EQ(flash::CountDataFiles(programFolder()), 0);
    EXPECT_EQ(flash::SimpleDataCopy(handle(), programFolder(), progress()), 0);
    EXPECT_EQ(flash::FullDataCopy(handle(), programFolder(), progress()), 0);
    EXPECT_EQ(filesOpened(), 0);
    EXPECT_TRUE(labels_.isEmpty());
}

struct PhoneLeaves {
    // Written as "library:ordinal:n", the n-th call of that ordinal.
    const char* at;  // the call at which the phone leaves the bus
    QStringList labels;
    QString calls;
};

// Names each parameter by its fault point in test output.
void PrintTo(const PhoneLeaves& leaves, std::ostream* out) { *out << leaves.at; }

class FirstFailingCall : public DataCopyToPhone,
                         public ::testing::WithParamInterface<PhoneLeaves> {};

TEST_P(FirstFailingCall, EndsTheCopy) {
    home_.write("Temp/config/qq2010/x.jar", "java");
    home_.write("Temp/config/photo/b.jpg", "photo");
    writeList("\\qq2010\\x.jar\r\n\\photo\\b.jpg\r\n");
    bus_.setFault("unplug_at", GetParam().at);

    EXPECT_EQ(flash::FullDataCopy(handle(), programFolder(), progress()), 1001);
    EXPECT_EQ(labels_, GetParam().labels);
    EXPECT_EQ(copyCalls(), GetParam().calls);
    // In every case the copy stops before test.txt is sent.
    EXPECT_EQ(onPhone("D/test.txt"), "<missing>");
}

// A label appears only after a file's 149 call succeeds: leaving at the first 154 gives none,
// leaving at the second 149 still gives just "1/3".
INSTANTIATE_TEST_SUITE_P(
    DataCopyToPhone, FirstFailingCall,
    ::testing::Values(PhoneLeaves{"meta_dll:148:2", {"1/3"}, "148 154 149 148"},
                      PhoneLeaves{"meta_dll:154:1", {}, "148 154"},
                      PhoneLeaves{"meta_dll:149:2", {"1/3"}, "148 154 149 148 154 149"}));

TEST_F(DataCopyToPhone, MissingPcFileFailsItsCopyAndStopsTheRest) {
    const struct {
        const char* name;
        QStringList dataFiles;
        bool testTxt;
        QStringList labels;
        QString calls;
    } cases[] = {
        {"missing test.txt fails only the last copy",
         {"a.jpg", "b.jpg"},
         false,
         {"1/3", "2/3"},
         "148 154 149 148 154 149 148 154"},
        {"a missing data file stops the copy", {"b.jpg"}, true, {}, "148 154"},
    };
    // In both cases the phone-side open and 154 run before the missing PC file fails that copy,
    // and no later copy starts.
    for (const auto& c : cases) {
        // A fresh folder per case, so the fixture's test.txt is absent where the case asks.
        TempFolder home;
        for (const QString& file : c.dataFiles) home.write("Temp/config/" + file, "data");
        if (c.testTxt) home.write("test.txt", "test");
        home.write("Temp/config/piclist.cfg", "\\a.jpg\r\n\\b.jpg\r\n");
        labels_.clear();
        // The trace grows across cases, so only calls after this offset are compared; trimmed
        // drops the space that joins them to earlier ones.
        const qsizetype callsBefore = copyCalls().size();

        EXPECT_EQ(flash::FullDataCopy(handle(), home.path() + '/', progress()),
                  phonesim::status::kFileError)
            << c.name;
        EXPECT_EQ(labels_, c.labels) << c.name;
        EXPECT_EQ(copyCalls().mid(callsBefore).trimmed(), c.calls) << c.name;
    }
}

TEST_F(DataCopyToPhone, ListsBeyondTheLimitsAreNotCopiedAtAll) {
    const QByteArray longName(250, 'a');
    const struct {
        const char* name;
        QByteArray list;
    } cases[] = {
        {"4096 lines leave no room for test.txt", QByteArray("\\b.jpg\r\n").repeated(4096)},
        {"a line whose paths pass 255 bytes", "\\photo\\b.jpg\r\n\\" + longName + ".jpg\r\n"},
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
    // Failing at the first open proves the 4095-line list passed the checks without copying
    // thousands of files; an empty progress callback is accepted.
    bus_.setFault("unplug_at", "meta_dll:148:1");
    EXPECT_EQ(flash::FullDataCopy(handle(), programFolder(), {}), 1001);
    EXPECT_EQ(filesOpened(), 1);
}

TEST_F(DataCopyToPhone, CopyCountOutsideTheListSendsNothing) {
    flash::CopyList list;
    ASSERT_TRUE(list.assign({{"D:\\test.txt", programFolder() + "test.txt"}}));
    // Counts below zero or past kMaxEntries are refused without opening anything.
    for (const int n : {-1, flash::CopyList::kMaxEntries + 1}) {
        EXPECT_EQ(flash::CopyFilesToPhone(handle(), list, n, progress()), flash::kCopyListRefused)
            << n;
        EXPECT_EQ(filesOpened(), 0) << n;
    }
    // A count of zero succeeds, sends nothing and reports no progress, even though the list holds
    // one entry.
    EXPECT_EQ(flash::CopyFilesToPhone(handle(), list, 0, progress()), 0);
    EXPECT_EQ(filesOpened(), 0);
    EXPECT_TRUE(labels_.isEmpty());
}

}  // namespace
