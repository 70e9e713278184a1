/*
 * Tests IniFile reading and writing on files written byte for byte in a temporary folder. Reading
 * is checked through tables of parameterised cases: section and key match in any case, blanks and
 * quotes are trimmed, the first of two duplicate keys wins, damaged lines are skipped, and
 * anything not found yields the caller's default. Writing is checked by the exact bytes left in
 * the file, so the position of new sections and keys and the survival of comments are both pinned
 * down. A failed write, to an impossible path or a full disk, must return false and leave the
 * earlier content readable.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include "support/small_disk.h"
#include "support/temp_folder.h"

namespace {

struct ReadCase {
    const char* name;
    const char* content;  // nullptr: no file at all
    const char* section;
    const char* key;
    const char* expected;
};

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, ReadsLikeAProfileFile) {
    const ReadCase& c = GetParam();
    TempFolder folder;
    // When content is null no file is written, so the read meets a missing file and must fall back
    // to "DEF".
    if (c.content) folder.write("a.ini", c.content);
    const platform::IniFile ini(folder.file("a.ini"));
    // The expected text is read as UTF-8, so the gbk_value and utf8_value cases expect the same
    // characters from two encodings of the value in the file.
    EXPECT_EQ(ini.readString(c.section, c.key, "DEF"), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(
        ReadCase{"missing_file", nullptr, "FORM", "bin", "DEF"},
        ReadCase{"missing_section", "[A]\nx=1\n", "FORM", "x", "DEF"},
        ReadCase{"missing_key", "[FORM]\nx=1\n", "FORM", "y", "DEF"},
        ReadCase{"case_insensitive", "[form]\nBIN=c:/x\n", "FORM", "bin", "c:/x"},
        ReadCase{"trims_blanks", "  [ FORM ]  \n  bin  =  v 1  \n", "FORM", "bin", "v 1"},
        ReadCase{"strips_quotes", "[FORM]\nbin=\"a b\"\n", "FORM", "bin", "a b"},
        ReadCase{"empty_value", "[FORM]\nbin=\n", "FORM", "bin", ""},
        ReadCase{"crlf_lines", "[FORM]\r\nbin=x\r\n", "FORM", "bin", "x"},
        ReadCase{"first_of_duplicates", "[FORM]\nbin=1\nbin=2\n", "FORM", "bin", "1"},
        ReadCase{"comment_not_a_key", "[FORM]\n;bin=1\n", "FORM", "bin", "DEF"},
        ReadCase{"key_of_other_section", "[A]\nbin=1\n[FORM]\nz=2\n", "FORM", "bin", "DEF"},
        ReadCase{"damaged_lines_skipped", "[FORM\ngarbage\n=novalue\n[FORM]\nbin=ok\n", "FORM",
                 "bin", "ok"},
        ReadCase{"binary_garbage", "\xff\xfe\x00\x01[[[\n\x80\x81=\n", "FORM", "bin", "DEF"},
        ReadCase{"gbk_value", "[UIMT]\nZ1=\xd6\xd0\xce\xc4\n", "UIMT", "Z1", "中文"},
        ReadCase{"utf8_value", "[UIMT]\nZ1=中文\n", "UIMT", "z1", "中文"}),
    [](const auto& info) { return std::string(info.param.name); });

struct IntCase {
    const char* value;
    int expected;
};

class IniReadInt : public ::testing::TestWithParam<IntCase> {};

TEST_P(IniReadInt, ParsesLeadingDigits) {
    TempFolder folder;
    folder.write("a.ini", QByteArray("[S]\nk=") + GetParam().value + "\n");
    EXPECT_EQ(platform::IniFile(folder.file("a.ini")).readInt("S", "k", 77), GetParam().expected);
}

// Only leading digits count, after blanks and an optional minus: "12abc" gives 12. A value with no
// leading digits gives 0 rather than the default 77, and "0x10" gives 0 because the reading stops
// at the "x".
INSTANTIATE_TEST_SUITE_P(Cases, IniReadInt,
                         ::testing::Values(IntCase{"12", 12}, IntCase{"12abc", 12},
                                           IntCase{"  7 ", 7}, IntCase{"abc", 0}, IntCase{"", 0},
                                           IntCase{"-3", -3}, IntCase{"0x10", 0}));

// Only a missing key, here in a missing file, returns the default; an empty value gives 0, as in
// the table above.
TEST(IniReadInt, MissingKeyGivesDefault) {
    TempFolder folder;
    EXPECT_EQ(platform::IniFile(folder.file("none.ini")).readInt("S", "k", 77), 77);
}

TEST(IniWrite, CreatesFileAndSection) {
    TempFolder folder;
    platform::IniFile ini(folder.file("new.ini"));
    ASSERT_TRUE(ini.writeString("FORM", "bin", "/x/auth/a.bin"));
    EXPECT_EQ(ini.readString("form", "BIN"), "/x/auth/a.bin");
    // A fresh file holds only the section header and the key, with each line ended by a single
    // "\n".
    EXPECT_EQ(folder.read("new.ini"), "[FORM]\nbin=/x/auth/a.bin\n");
}

TEST(IniWrite, KeepsOtherKeysAndComments) {
    TempFolder folder;
    folder.write("k.ini", "; settings\n[FORM]\nBIN=old\n; keep me\nother=1\n\n[EMI]\nx=2\n");
    platform::IniFile ini(folder.file("k.ini"));
    // "form" and "bin" match the existing [FORM] and BIN, so the value is replaced in place and
    // the stored names keep their spelling. A new key goes after the section's last key and before
    // its blank line, and a new section goes at the end of the file.
    ASSERT_TRUE(ini.writeString("form", "bin", "new"));
    ASSERT_TRUE(ini.writeString("FORM", "AUTH_File", "auth"));
    ASSERT_TRUE(ini.writeString("DOWNLOAD", "a", "b"));
    EXPECT_EQ(folder.read("k.ini"),
              "; settings\n[FORM]\nBIN=new\n; keep me\nother=1\nAUTH_File=auth\n\n[EMI]\nx=2\n"
              "[DOWNLOAD]\na=b\n");
    // keys lists the names in file order with their stored case, leaving out comments.
    EXPECT_EQ(ini.keys("Form"), QStringList({"BIN", "other", "AUTH_File"}));
}

TEST(IniWrite, UnwritablePlaceIsReported) {
    TempFolder folder;
    folder.write("plain-file", "not a folder");
    // The path's parent is a regular file, so no folder can exist there; the write must fail and
    // leave that file untouched.
    platform::IniFile ini(folder.file("plain-file/k.ini"));
    EXPECT_FALSE(ini.writeString("A", "x", "2"));
    EXPECT_EQ(ini.readString("A", "x", "none"), "none");
    EXPECT_EQ(folder.read("plain-file"), "not a folder");
}

TEST(IniWrite, AFullDiskIsReportedAndTheFileKept) {
    TempFolder mountPoint;
    // The ini file lives on a 64 KiB disk from SmallDisk; when no such disk can be made, the test
    // is skipped rather than failed.
    SmallDisk disk(mountPoint.path(), 64 * 1024);
    if (!disk.problem().isEmpty())
        GTEST_SKIP() << "no tmpfs to fill: " << disk.problem().toStdString();
    platform::IniFile ini(disk.folder() + "/UPD_1.ini");
    ASSERT_TRUE(ini.writeString("IMEI1", "IMEI1", "356938035643809"));
    // The disk is filled after the first write succeeds, so only the second write runs out of
    // space.
    ASSERT_TRUE(disk.fillLeaving(0));

    EXPECT_FALSE(ini.writeString("IMEI2", "IMEI2", "356938035643817"));
    // The failed write must keep the first section readable and leave no part of the second one
    // behind.
    EXPECT_EQ(ini.keys("IMEI1"), QStringList{"IMEI1"});
    EXPECT_EQ(ini.keys("IMEI2"), QStringList{});
}

}  // namespace
