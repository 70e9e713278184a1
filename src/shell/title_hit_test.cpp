/*
 * Tests a point against half-open rectangles: (100,20) lies in the title area and below the button
 * strip, so a press there drags.
 */
#include "title_hit_test.h"

namespace shell {
namespace {

struct EdgeRect {
    int left, top, right, bottom;
    bool contains(QPoint p) const {
        return p.x() >= left && p.x() < right && p.y() >= top && p.y() < bottom;
    }
};

constexpr EdgeRect kTitleArea{0, 0, 439, 39};
constexpr EdgeRect kButtonStrip{337, 0, 430, 19};

}  // namespace

bool isTitleDragPoint(QPoint client) {
    return kTitleArea.contains(client) && !kButtonStrip.contains(client);
}

}  // namespace shell
