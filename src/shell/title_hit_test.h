#pragma once

#include <QPoint>

namespace shell {

// True where a press on a page drags the window: the title area
// (0,0)-(439,39) less the button strip (337,0)-(430,19). Rectangles hold their
// left and top edges and exclude their right and bottom edges.
bool isTitleDragPoint(QPoint client);

}  // namespace shell
