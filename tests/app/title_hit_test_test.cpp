#include "shell/title_hit_test.h"

#include <gtest/gtest.h>

namespace {

TEST(TitleHitTest, DragPointsFollowTheRectangleEdgeRule) {
    struct Case {
        int x, y;
        bool drag;
    };
    const Case cases[] = {
        {350, 10, false},                                                  // button strip
        {350, 25, true},  {438, 5, true},   {0, 0, true}, {336, 0, true},  // just left of the strip
        {337, 0, false},                     // strip holds its left edge
        {429, 18, false}, {430, 0, true},    // strip excludes its right edge
        {350, 19, true},                     // and its bottom edge
        {438, 38, true},  {439, 10, false},  // title area excludes its right edge
        {10, 39, false},                     // and its bottom edge
        {-1, 5, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shell::isTitleDragPoint({c.x, c.y}), c.drag) << c.x << "," << c.y;
}

}  // namespace
