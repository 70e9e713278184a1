/*
 * Checks the rules that turn a copy list file into phone and PC path pairs. It covers backslash
 * collapsing, the twelve-byte prefix drop, the simple and full line formats, refusal of PC paths
 * that climb out of the program folder, the fixed-size CopyList buffer, and reading the list file
 * from disk. Each test loops over a local table of cases and streams the case text or name into
 * the failure message. In every case shown, both path builders give an empty result on refusal and
 * otherwise end with the test.txt pair.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "flash/datacopy/copy_list.h"
#include "flash/datacopy/list_file.h"
#include "flash/datacopy/list_rules.h"
#include "platform/text_codec.h"
#include "support/temp_folder.h"

namespace {

using flash::CopyList;
using flash::CopyPaths;

// Program folder passed to both path builders; every expected PC path starts with it, and a line
// without a star maps to it alone.
const QString kFolder = QStringLiteral("/pc/");
// Twelve GBK bytes: "E:\" is three, the four Chinese characters are two each, and the closing
// backslash is one, so dropSimplePrefix removes exactly this text.
const QString kPrefix = QStringLiteral("E:\\系统文件\\");
// The pair both builders append after the list's own entries, even for an empty list.
const CopyPaths kTestFile{"D:\\test.txt", "/pc/test.txt"};

// Runs of two, three and four backslashes, including runs at both ends, each shrink to one; an
// empty string stays empty.
TEST(CollapseBackslashes, RunsOfAnyLengthBecomeOne) {
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"a\\b", "a\\b"},
        {"a\\\\b", "a\\b"},
        {"a\\\\\\b", "a\\b"},
        {"a\\\\\\\\b", "a\\b"},
        {"\\\\a\\\\\\\\\\b\\\\", "\\a\\b\\"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flash::collapseBackslashes(c.text), c.expected) << c.text.toStdString();
}

// The cut is counted in GBK bytes, not characters. Any twelve ASCII characters go too, a line
// shorter than twelve bytes leaves nothing, and a character straddling byte twelve is dropped
// whole.
TEST(DropSimplePrefix, SkipsTwelveGbkBytesWhateverTheyHold) {
    const struct {
        QString line;
        QString rest;
    } cases[] = {
        {kPrefix + "Temp\\a.jpg*D:\\a.jpg", "Temp\\a.jpg*D:\\a.jpg"},
        {"123456789012Temp\\a.jpg", "Temp\\a.jpg"},
        // The twelfth byte is the first half of 件: the whole character goes.
        {"E:\\系统文件件abc", "abc"},
        {"short", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(flash::dropSimplePrefix(c.line), c.rest) << c.line.toStdString();
}

// After the prefix, a simple line is PC part, star, phone part. The PC part goes under the folder
// with backslashes turned to slashes, so "Temp\a.jpg" gives "/pc/Temp/a.jpg". Splitting stops at
// the first star, so later stars stay in the phone path.
TEST(SimpleCopyPaths, SplitsEachLineAtTheFirstStarThenAddsTestTxt) {
    const struct {
        const char* name;
        QStringList lines;
        std::vector<CopyPaths> copies;
    } cases[] = {
        {"picture",
         {kPrefix + "Temp\\a.jpg*D:\\Photos\\a.jpg"},
         {{"D:\\Photos\\a.jpg", "/pc/Temp/a.jpg"}, kTestFile}},
        {"no star: the program folder and the whole rest",
         {kPrefix + "D:\\Photos\\a.jpg"},
         {{"D:\\Photos\\a.jpg", "/pc/"}, kTestFile}},
        {"second star belongs to the phone path",
         {kPrefix + "a*b*c"},
         {{"b*c", "/pc/a"}, kTestFile}},
        {"doubled backslashes on both sides",
         {kPrefix + "Temp\\\\\\\\a.jpg*D:\\\\Photos\\\\a.jpg"},
         {{"D:\\Photos\\a.jpg", "/pc/Temp/a.jpg"}, kTestFile}},
        {"empty list", {}, {kTestFile}},
        {"two lines keep their order",
         {kPrefix + "Temp\\a.jpg*D:\\a.jpg", kPrefix + "Temp\\b.mp3*D:\\b.mp3"},
         {{"D:\\a.jpg", "/pc/Temp/a.jpg"}, {"D:\\b.mp3", "/pc/Temp/b.mp3"}, kTestFile}},
    };
    for (const auto& c : cases) {
        // ASSERT ends the whole test on a refusal, so the dereference below never sees an empty
        // result.
        const auto copies = flash::simpleCopyPaths(c.lines, kFolder);
        ASSERT_TRUE(copies) << c.name;
        EXPECT_EQ(*copies, c.copies) << c.name;
    }
}

TEST(FullCopyPaths, SendsQq2010ToStoreOnCAndTheRestToD) {
    const struct {
        const char* name;
        QStringList lines;
        std::vector<CopyPaths> copies;
    } cases[] = {
        {"package lines",
         {"\\qq2010\\x.jar", "\\photo\\b.jpg"},
         {{"C:\\store\\x.jar", "/pc/Temp/config/qq2010/x.jar"},
          {"D:\\photo\\b.jpg", "/pc/Temp/config/photo/b.jpg"},
          kTestFile}},
        {"every qq2010 becomes store",
         {"\\qq2010\\qq2010.jar"},
         {{"C:\\store\\store.jar", "/pc/Temp/config/qq2010/qq2010.jar"}, kTestFile}},
        {"store folder goes to C as it is",
         {"\\store\\y.jar"},
         {{"C:\\store\\y.jar", "/pc/Temp/config/store/y.jar"}, kTestFile}},
        {"the six characters must match exactly",
         {"\\QQ2010\\x.jar", "\\stores\\y.jar", "\\a\\qq2010\\z.jar"},
         {{"D:\\QQ2010\\x.jar", "/pc/Temp/config/QQ2010/x.jar"},
          {"D:\\stores\\y.jar", "/pc/Temp/config/stores/y.jar"},
          {"D:\\a\\qq2010\\z.jar", "/pc/Temp/config/a/qq2010/z.jar"},
          kTestFile}},
        {"a later qq2010 line also takes the first special place",
         {"\\store\\y.jar", "\\b.jpg", "\\qq2010\\x.jar"},
         {{"C:\\store\\x.jar", "/pc/Temp/config/qq2010/x.jar"},
          {"D:\\b.jpg", "/pc/Temp/config/b.jpg"},
          {"C:\\store\\x.jar", "/pc/Temp/config/qq2010/x.jar"},
          kTestFile}},
        {"a later store line leaves its place empty",
         {"\\qq2010\\x.jar", "\\store\\y.jar", "\\b.jpg"},
         {{"C:\\store\\x.jar", "/pc/Temp/config/qq2010/x.jar"},
          {},
          {"D:\\b.jpg", "/pc/Temp/config/b.jpg"},
          kTestFile}},
        {"any first character is skipped, backslashes collapse",
         {"*photo\\\\\\\\b.jpg"},
         {{"D:\\photo\\b.jpg", "/pc/Temp/config/photo/b.jpg"}, kTestFile}},
        {"empty list", {}, {kTestFile}},
    };
    for (const auto& c : cases) {
        const auto copies = flash::fullCopyPaths(c.lines, kFolder);
        ASSERT_TRUE(copies) << c.name;
        EXPECT_EQ(*copies, c.copies) << c.name;
    }
}

// Both builders refuse when ".." components, written with backslashes or slashes, would lead the
// PC path above the folder. "..b.jpg" is an ordinary file name and passes.
TEST(CopyPathRules, RefuseAPcFileOutsideTheirFolder) {
    EXPECT_FALSE(flash::simpleCopyPaths({kPrefix + "..\\secret*D:\\a"}, kFolder));
    EXPECT_FALSE(flash::simpleCopyPaths({kPrefix + "Temp\\..\\..\\x*D:\\a"}, kFolder));
    EXPECT_FALSE(flash::fullCopyPaths({"\\..\\..\\Kestrup.ini"}, kFolder));
    EXPECT_FALSE(flash::fullCopyPaths({"\\photo/../../../x"}, kFolder));
    EXPECT_TRUE(flash::fullCopyPaths({"\\photo\\..b.jpg"}, kFolder));
}

// Each pair is stored as UTF-8 with a terminating NUL. A default pair and every slot past the
// given pairs read as empty strings, and timeoutMs starts at zero.
TEST(CopyList, HoldsPathsAsNulTerminatedUtf8) {
    CopyList list;
    ASSERT_TRUE(list.assign({{"D:\\图片\\a.jpg", "/pc/Temp/a.jpg"}, {}}));
    EXPECT_STREQ(list.phonePath(0), "D:\\图片\\a.jpg");
    EXPECT_STREQ(list.pcPath(0), "/pc/Temp/a.jpg");
    EXPECT_STREQ(list.phonePath(1), "");
    EXPECT_STREQ(list.pcPath(CopyList::kMaxEntries - 1), "");
    EXPECT_EQ(list.timeoutMs, 0u);
}

// A refused assign does not keep the old list: slot 0, filled with an old pair first, reads empty
// afterwards. Limits are in UTF-8 bytes, so 255 fits and 256 does not. Thus 85 three-byte
// characters fit, and one more ASCII byte tips them over. An embedded NUL and more than
// kMaxEntries pairs are refused as well.
TEST(CopyList, RefusesWhatDoesNotFitAndLeavesEveryEntryEmpty) {
    const QString longest = QString(CopyList::kMaxPathBytes, 'a');
    const QString chinese85 = QString(85, QChar(0x56FE));  // 255 UTF-8 bytes
    const struct {
        const char* name;
        std::vector<CopyPaths> entries;
        bool fits;
    } cases[] = {
        {"255-byte phone path", {{longest, "x"}}, true},
        {"255-byte PC path", {{"x", longest}}, true},
        {"255 bytes of Chinese", {{chinese85, "x"}}, true},
        {"256-byte phone path", {{longest + 'a', "x"}}, false},
        {"256-byte PC path", {{"x", longest + 'a'}}, false},
        {"Chinese over 255 bytes", {{chinese85 + 'a', "x"}}, false},
        {"NUL would end the path early", {{QString("D:\\a") + QChar(0) + "b", "x"}}, false},
        {"4096 entries", std::vector<CopyPaths>(CopyList::kMaxEntries, {"D:\\a", "/pc/a"}), true},
        {"4097 entries", std::vector<CopyPaths>(CopyList::kMaxEntries + 1, {"D:\\a", "/pc/a"}),
         false},
    };
    for (const auto& c : cases) {
        CopyList list;
        // The old pair is what makes the clearing on refusal visible in slot 0.
        ASSERT_TRUE(list.assign({{"D:\\old", "/pc/old"}}));
        EXPECT_EQ(list.assign(c.entries), c.fits) << c.name;
        // On refusal the expected first slot is the empty pair.
        const CopyPaths first = c.fits ? c.entries.front() : CopyPaths{};
        EXPECT_EQ(list.phonePath(0), first.phonePath.toUtf8()) << c.name;
        EXPECT_EQ(list.pcPath(0), first.pcPath.toUtf8()) << c.name;
    }
}

// Breaks may be CR LF, LF or a lone CR. A final break adds no empty line, but empty lines inside
// are kept. An empty file gives no lines, while a lone break gives one empty line. A UTF-8 byte
// order mark is stripped, and GBK bytes come back as the same text.
TEST(ReadListFile, GivesTheLinesAsATextListDoes) {
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"CR LF", "\\a\r\n\\b\r\n", {"\\a", "\\b"}},
        {"LF without a final break", "\\a\n\\b", {"\\a", "\\b"}},
        {"lone CR", "\\a\r\\b\r", {"\\a", "\\b"}},
        {"empty lines inside count", "\\a\r\n\r\n\\b\r\n", {"\\a", "", "\\b"}},
        {"empty file", "", {}},
        {"only a break", "\r\n", {""}},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF\\a\r\n", {"\\a"}},
        {"GBK",
         platform::encodeGbk(kPrefix + "Temp\\图.jpg*D:\\图.jpg\r\n"),
         {kPrefix + "Temp\\图.jpg*D:\\图.jpg"}},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case, so no case reads a file left by an earlier one.
        TempFolder folder;
        folder.write("piclist.cfg", c.bytes);
        EXPECT_EQ(flash::readListFile(folder.file("piclist.cfg")), c.lines) << c.name;
    }
}

// A missing file gives a result that tests false, not an empty list. listFilePath places the file
// under Temp/config of the given folder.
TEST(ReadListFile, GivesNothingWithoutAFile) {
    TempFolder folder;
    EXPECT_FALSE(flash::readListFile(folder.file("piclist.cfg")));
    EXPECT_EQ(flash::listFilePath("/pc/"), "/pc/Temp/config/piclist.cfg");
}

}  // namespace
