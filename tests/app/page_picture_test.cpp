/*
 * Tests saving a page as a picture file: the result has the page's size, an existing file is
 * replaced, no temporary file is left beside it, and an unwritable path fails.
 */
#include "app/page_picture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "support/temp_folder.h"

namespace {

TEST(PagePicture, ReplacesAnExistingFileAndLeavesNothingAside) {
    TempFolder folder;
    // The old content is not an image, so a readable 40 by 30 picture can only come from the new
    // save.
    folder.write("welcome.png", "an older picture");
    QWidget page;
    page.resize(40, 30);

    ASSERT_TRUE(shell::savePagePicture(&page, folder.file("welcome.png")));

    EXPECT_EQ(QImage(folder.file("welcome.png")).size(), QSize(40, 30));
    // No part file is left beside the target after a successful save.
    EXPECT_FALSE(QFile::exists(folder.file("welcome.png.part.png")));
}

TEST(PagePicture, UnwritableFolderFails) {
    QWidget page;
    page.resize(4, 3);
    EXPECT_FALSE(shell::savePagePicture(&page, "/no/such/folder/page.png"));
}

}  // namespace
