#include "app/imagemee.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>

namespace {

QPixmap solid(Qt::GlobalColor color) {
    QPixmap picture(8, 8);
    picture.fill(color);
    return picture;
}

bool same(const QPixmap& a, const QPixmap& b) { return a.toImage() == b.toImage(); }

TEST(TImageMEE, UnsetHotPictureShowsEmptyThenNormalAgain) {
    TImageMEE button;
    button.SetNormalPicture(solid(Qt::blue));
    button.MouseEnter();
    EXPECT_TRUE(button.Picture().isNull());
    button.MouseLeave();
    EXPECT_TRUE(same(button.Picture(), solid(Qt::blue)));
}

TEST(TImageMEE, SettingNormalWhileHoveredReplacesDrawnAtOnceAndLeaveKeepsIt) {
    TImageMEE button;
    button.setPictures(solid(Qt::blue), solid(Qt::red));
    button.MouseEnter();
    ASSERT_TRUE(same(button.Picture(), solid(Qt::red)));
    button.SetNormalPicture(solid(Qt::green));
    EXPECT_TRUE(same(button.Picture(), solid(Qt::green)));
    button.MouseLeave();
    EXPECT_TRUE(same(button.Picture(), solid(Qt::green)));
}

TEST(TImageMEE, SettingHotWhileHoveredWaitsForTheNextEnter) {
    TImageMEE button;
    button.setPictures(solid(Qt::blue), solid(Qt::red));
    button.MouseEnter();
    button.SetHotPicture(solid(Qt::yellow));
    EXPECT_TRUE(same(button.Picture(), solid(Qt::red)));
    button.MouseLeave();
    button.MouseEnter();
    EXPECT_TRUE(same(button.Picture(), solid(Qt::yellow)));
}

TEST(TImageMEE, DisabledControlStillSwapsOnPointerEvents) {
    TImageMEE button;
    button.setPictures(solid(Qt::blue), solid(Qt::red));
    button.setEnabled(false);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(same(button.Picture(), solid(Qt::red)));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_TRUE(same(button.Picture(), solid(Qt::blue)));
}

TEST(TImageMEE, HotPictureIsACopy) {
    TImageMEE button;
    QPixmap hot = solid(Qt::red);
    button.SetHotPicture(hot);
    hot.fill(Qt::black);
    button.MouseEnter();
    EXPECT_TRUE(same(button.Picture(), solid(Qt::red)));
}

}  // namespace
