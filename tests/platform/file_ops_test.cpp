/*
 * Tests the platform file helpers on real folders inside a temporary folder: deleting and creating
 * trees, merging one folder into another, copying a tree, finding an entry by prefix, and telling
 * plain names from paths. Each test builds its files with TempFolder, calls one helper, then
 * checks both the returned flag and what is left on disk.
 */
#include "platform/file_ops.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "support/temp_folder.h"

namespace {

TEST(FileOps, DeleteAndCreateAreSilentAndIdempotent) {
    TempFolder folder;
    folder.write("Temp/a/b.txt", "x");
    EXPECT_TRUE(platform::deleteTree(folder.file("Temp")));
    EXPECT_FALSE(QDir(folder.file("Temp")).exists());
    // Deleting a tree that is already gone still counts as success, just as creating a folder that
    // already exists does.
    EXPECT_TRUE(platform::deleteTree(folder.file("Temp")));  // already gone
    EXPECT_TRUE(platform::createFolder(folder.file("Tool_Temp/data")));
    EXPECT_TRUE(platform::createFolder(folder.file("Tool_Temp/data")));  // already there
}

TEST(FileOps, MoveContentsReplacesFilesAndMergesFolders) {
    TempFolder folder;
    folder.write("src/kestrup", "new");
    folder.write("src/UI/a.jpg", "A2");
    folder.write("dst/kestrup", "old");
    folder.write("dst/UI/b.jpg", "B");
    // Both sides hold "kestrup" and a "UI" folder: the file is overwritten with the source's copy,
    // "UI" keeps b.jpg and gains a.jpg, and the source folder stays but is emptied.
    ASSERT_TRUE(platform::moveContents(folder.file("src"), folder.file("dst")));
    EXPECT_EQ(folder.read("dst/kestrup"), "new");
    EXPECT_EQ(folder.read("dst/UI/a.jpg"), "A2");
    EXPECT_EQ(folder.read("dst/UI/b.jpg"), "B");
    EXPECT_TRUE(QDir(folder.file("src")).isEmpty());
}

TEST(FileOps, CopyTreeCopiesFolders) {
    TempFolder folder;
    folder.write("CalData/UPD_1.ini", "r");
    folder.write("CalData/ApcTabel/x", "y");
    ASSERT_TRUE(platform::copyTree(folder.file("CalData"), folder.file("out/CalData")));
    EXPECT_EQ(folder.read("out/CalData/ApcTabel/x"), "y");
    // The source keeps its files, so this is a copy and not a move.
    EXPECT_EQ(folder.read("CalData/UPD_1.ini"), "r");
}

TEST(FileOps, FirstEntryWithPrefixIsCaseInsensitiveAndSorted) {
    TempFolder folder;
    for (const char* name : {"scatter_b.txt", "SCAT_a.txt", "database_x", "other"})
        folder.write(name, "");
    struct Case {
        const char* prefix;
        const char* expected;
    };
    // "SCAT_a.txt" and "scatter_b.txt" both match "scat", and "SCAT_a.txt" is expected first. A
    // prefix with no match gives an empty name, not an error.
    for (const Case c :
         {Case{"scat", "SCAT_a.txt"}, Case{"DATABASE_", "database_x"}, Case{"missing", ""}}) {
        EXPECT_EQ(platform::firstEntryWithPrefix(folder.path(), c.prefix), c.expected) << c.prefix;
    }
    EXPECT_EQ(platform::firstEntryWithPrefix(folder.file("no-folder"), "a"), "");
}

TEST(FileOps, PlainNames) {
    for (const char* name : {"tmp.rar", "UPD_123.ini", "中文.txt"})
        EXPECT_TRUE(platform::isPlainName(name)) << name;
    // An empty name, a dot entry and anything holding a slash or a backslash are all refused;
    // non-ASCII letters alone are accepted.
    for (const char* name : {"", ".", "..", "../x", "a/b", "a\\b"})
        EXPECT_FALSE(platform::isPlainName(name)) << name;
}

}  // namespace
