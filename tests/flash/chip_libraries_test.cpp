/*
 * Checks that binding the chip libraries from a folder fails while any library is absent or lacks
 * a needed ordinal, naming the first such file, and that binding from the build folder lets calls
 * through each library answer. Built libraries are copied into an empty temporary folder one at a
 * time, so the reported name moves along the fixed order in which they are checked.
 */
#include "chiplib/chip_libraries.h"

#include <gtest/gtest.h>

#include <QFile>

#include "chiplib/brom_api.h"
#include "chiplib/meta_api.h"
#include "support/build_tree.h"
#include "support/temp_folder.h"

namespace {

const QString kBin = build_tree::programsFolder();

// An optional second name lets one built library stand in under another file name. ASSERT_TRUE
// inside a void helper only returns from the helper, so the calling test carries on.
void copyFromBuild(const TempFolder& folder, const QString& name, const QString& as = {}) {
    ASSERT_TRUE(QFile::copy(kBin + name, folder.file(as.isEmpty() ? name : as)));
}

// The file name of the first library that keeps the program from starting.
QString missingFrom(const TempFolder& folder) {
    QString missing;
    // The trailing slash puts the folder in the same form as kBin, to which file names are
    // appended directly.
    EXPECT_FALSE(bindChipLibraries(&missing, folder.path() + '/'));
    return missing;
}

TEST(ChipLibraries, StartIsRefusedNamingTheMissingLibrary) {
    TempFolder folder;
    EXPECT_EQ(missingFrom(folder), "libbrom.so");
    copyFromBuild(folder, "libphonesim_core.so");
    copyFromBuild(folder, "libbrom.so");
    EXPECT_EQ(missingFrom(folder), "libmeta_dll.so");
    copyFromBuild(folder, "libmeta_dll.so");
    copyFromBuild(folder, "libmeta_app.so");
    EXPECT_EQ(missingFrom(folder), "libsla_challenge.so");
}

TEST(ChipLibraries, LibraryLackingAnOrdinalCountsAsMissing) {
    TempFolder folder;
    copyFromBuild(folder, "libphonesim_core.so");
    // The file is present under the expected name but lacks the ordinals bound from libbrom.so, so
    // it is still reported.
    copyFromBuild(folder, "libsla_challenge.so", "libbrom.so");
    EXPECT_EQ(missingFrom(folder), "libbrom.so");
}

TEST(ChipLibraries, BoundLibrariesAnswerThroughTheirOrdinals) {
    TempFolder folder;
    // A refused bind on the empty folder comes first, so the later bind from the build folder must
    // succeed after an earlier failure.
    EXPECT_EQ(missingFrom(folder), "libbrom.so");
    QString missing;
    ASSERT_TRUE(bindChipLibraries(&missing, kBin));
    // Runs after a successful bind and before any call through the libraries.
    startChipLibraries();
    brom::BromHandle handle = 0;
    EXPECT_EQ(brom::bromCreateDownloadHandle(&handle), 0);
    EXPECT_GT(handle, 0);
    meta::MetaHandle metaHandle = -1;
    EXPECT_EQ(meta::metaGetHandle(&metaHandle), 0);
    EXPECT_NE(meta::challengeEntry1(), nullptr);
    EXPECT_NE(brom::bromModuleHandle(), nullptr);
}

}  // namespace
