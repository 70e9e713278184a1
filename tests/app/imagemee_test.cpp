/*
 * Tests the hover image button: which picture it draws as the pointer enters and leaves and as
 * pictures are replaced, when a press and release make a click, and which cursor it shows when
 * enabled.
 */
#include "shell/imagemee.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>

#include "mouse_events.h"

namespace {

// A small filled picture; two of the same colour compare equal through same.
QPixmap solid(Qt::GlobalColor color) {
    QPixmap picture(8, 8);
    picture.fill(color);
    return picture;
}

// Pictures are compared through their images, because QPixmap has no content equality.
bool same(const QPixmap& a, const QPixmap& b) { return a.toImage() == b.toImage(); }

TEST(TImageMEE, UnsetHotPictureShowsEmptyThenNormalAgain) {
    TImageMEE button;
    button.SetNormalPicture(solid(Qt::blue));
    button.MouseEnter();
    // With no hot picture set, hovering draws a null picture rather than keeping the normal one.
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
    // A new normal picture shows at once even while hovered, and leaving keeps it.
    EXPECT_TRUE(same(button.Picture(), solid(Qt::green)));
    button.MouseLeave();
    EXPECT_TRUE(same(button.Picture(), solid(Qt::green)));
}

TEST(TImageMEE, SettingHotWhileHoveredWaitsForTheNextEnter) {
    TImageMEE button;
    button.setPictures(solid(Qt::blue), solid(Qt::red));
    button.MouseEnter();
    button.SetHotPicture(solid(Qt::yellow));
    // A hot picture set during a hover waits for the next enter.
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
    // Enter and Leave events swap the picture even while the button is disabled.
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
    // Painting the caller's pixmap afterwards leaves the stored hot picture red.
    hot.fill(Qt::black);
    button.MouseEnter();
    EXPECT_TRUE(same(button.Picture(), solid(Qt::red)));
}

TEST(TImageMEE, ClicksOnlyOnALeftPressAndReleaseInside) {
    struct Case {
        const char* name;
        Qt::MouseButton button;
        QPointF releaseAt;
        bool clicks;
    };
    const Case cases[] = {
        {"left inside", Qt::LeftButton, {10, 5}, true},
        {"right inside", Qt::RightButton, {10, 5}, false},
        {"left, released outside", Qt::LeftButton, {60, 5}, false},
        {"left, released left of it", Qt::LeftButton, {-1, 5}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TImageMEE button;
        // At 34 by 20, a release at x 60 or x -1 falls outside the button and so does not click.
        button.resize(34, 20);
        int clicks = 0;
        QObject::connect(&button, &TImageMEE::clicked, [&] { ++clicks; });
        sendMouse(&button, QEvent::MouseButtonPress, c.button, {10, 5});
        sendMouse(&button, QEvent::MouseButtonRelease, c.button, c.releaseAt);
        EXPECT_EQ(clicks, c.clicks ? 1 : 0);
    }
}

TEST(TImageMEE, ReleaseWithoutAPressDoesNotClick) {
    TImageMEE button;
    button.resize(34, 20);
    int clicks = 0;
    QObject::connect(&button, &TImageMEE::clicked, [&] { ++clicks; });
    // A release alone does not click; a left press inside must come first.
    sendMouse(&button, QEvent::MouseButtonRelease, Qt::LeftButton, {10, 5});
    EXPECT_EQ(clicks, 0);
}

TEST(TImageMEE, ShowsTheHandCursorOnlyWhileEnabled) {
    QWidget page;
    auto* button = new TImageMEE(&page);
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    button->setEnabled(false);
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    page.setEnabled(false);
    // Enabling the button does not bring the hand back while its page is disabled; re-enabling the
    // page does.
    button->setEnabled(true);  // still disabled through its page
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);
    page.setEnabled(true);
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
}

}  // namespace
