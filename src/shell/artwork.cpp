/*
 * Paints the installer pages' pictures with QPainter at run time: title bar, background, buttons,
 * icons, check box, progress bars, a phone and marquee frames. Each function makes a fresh pixmap,
 * turns on smoothing and draws with the three accent shades, so the functions share only those
 * constants. titleBar draws phonePicture into itself, and lostBar and marqueeFrame paint over
 * progressFrame, so a change to those base pictures carries into the others.
 */
#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

namespace artwork {
namespace {

// Base, darker and lighter accent shades; every accent-coloured stroke or fill below takes one of
// these.
const QColor kAccent(0x1f, 0x6f, 0xd1);
const QColor kAccentDark(0x17, 0x4f, 0x9c);
const QColor kAccentLight(0x4c, 0x9a, 0xf0);

// A new QPixmap holds undefined pixels, so it is cleared first; otherwise rounded corners and
// glyph gaps would show garbage.
QPixmap transparentPixmap(QSize size) {
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Smooths shape edges, text and scaled pixmaps; every picture sets this right after creating its
// painter.
void smooth(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

}  // namespace

QColor labelColor() { return QColor(0x4f, 0x62, 0x75); }

// Faces tried in this order when the label face is missing, so labelFont resolves to the first
// installed one; it must run before any label text is laid out.
void installFontFallbacks() {
    QFont::insertSubstitutions(QStringLiteral("华文细黑"),
                               {QStringLiteral("WenQuanYi Micro Hei"),
                                QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans SC"),
                                QStringLiteral("Droid Sans Fallback"), QStringLiteral("Sans")});
}

QFont labelFont(int pixelSize, bool bold) {
    QFont font(QStringLiteral("华文细黑"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QPixmap titleBar(const QString& caption) {
    QPixmap pixmap(kPageWidth, kTitleHeight);
    QPainter painter(&pixmap);
    smooth(painter);
    QLinearGradient fill(0, 0, kPageWidth, kTitleHeight);
    fill.setColorAt(0, kAccentDark);
    fill.setColorAt(1, kAccent);
    painter.fillRect(pixmap.rect(), fill);

    // A faint sheen across the top half gives the bar some depth.
    QLinearGradient sheen(0, 0, 0, kTitleHeight);
    // White at alpha 40 fades to clear at mid-height; past the 0.5 stop the pad spread keeps alpha
    // 0, so the lower half gets no sheen.
    sheen.setColorAt(0, QColor(255, 255, 255, 40));
    sheen.setColorAt(0.5, QColor(255, 255, 255, 0));
    painter.fillRect(pixmap.rect(), sheen);

    // A 12x20 phone at y 9 sits centred in the 38-pixel bar: 9 + 20 + 9 = 38.
    painter.drawPixmap(12, 9, phonePicture(QSize(12, 20)));
    painter.setPen(Qt::white);
    painter.setFont(labelFont(14, true));
    painter.drawText(QRect(32, 0, 300, kTitleHeight), Qt::AlignVCenter | Qt::AlignLeft, caption);
    painter.setPen(QColor(0, 0, 0, 50));
    // The last row, y 37, gets a dim line that sets the bar off from the page below.
    painter.drawLine(0, kTitleHeight - 1, kPageWidth, kTitleHeight - 1);
    return pixmap;
}

QPixmap pageBackground() {
    QPixmap pixmap(kPageWidth, kBodyHeight);
    QPainter painter(&pixmap);
    smooth(painter);
    QLinearGradient fill(0, 0, 0, kBodyHeight);
    fill.setColorAt(0, QColor(0xf7, 0xfa, 0xfe));
    fill.setColorAt(1, QColor(0xe8, 0xf0, 0xfa));
    painter.fillRect(pixmap.rect(), fill);

    // Two soft waves near the bottom edge, the installer's signature.
    for (int wave = 0; wave < 2; ++wave) {
        QPainterPath path;
        // Wave 0 starts at y 234 (268 - 34), wave 1 ten lower at 244; each curve ends 12 pixels
        // above its start at the right edge.
        const double base = kBodyHeight - 34 + wave * 10;
        path.moveTo(0, base);
        path.cubicTo(kPageWidth * 0.3, base - 24, kPageWidth * 0.6, base + 18, kPageWidth,
                     base - 12);
        path.lineTo(kPageWidth, kBodyHeight);
        path.lineTo(0, kBodyHeight);
        path.closeSubpath();
        // The second wave is drawn at alpha 40 over the first at 28, so the colour builds up where
        // they overlap.
        painter.fillPath(path, QColor(kAccentLight.red(), kAccentLight.green(), kAccentLight.blue(),
                                      wave == 0 ? 28 : 40));
    }
    painter.setPen(QColor(0xc9, 0xd6, 0xe6));
    // The rectangle's top edge moves to y -1, off the pixmap, so the border shows only on the
    // left, right and bottom.
    painter.drawRect(pixmap.rect().adjusted(0, -1, -1, -1));
    return pixmap;
}

QPixmap button(QSize size, const QString& caption, ButtonState state) {
    QPixmap pixmap = transparentPixmap(size);
    QPainter painter(&pixmap);
    smooth(painter);
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so the anti-aliased edge
    // stays sharp instead of spreading over two rows.
    const QRectF body = QRectF(pixmap.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient fill(0, 0, 0, size.height());
    // Hot only changes shades: both fill ends lighter (110 and 115 percent) and the base accent
    // for the outline.
    const bool hot = state == ButtonState::Hot;
    fill.setColorAt(0, hot ? kAccentLight.lighter(110) : kAccentLight);
    fill.setColorAt(1, hot ? kAccent.lighter(115) : kAccent);
    QPainterPath shape;
    shape.addRoundedRect(body, 4, 4);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(hot ? kAccent : kAccentDark, 1));
    painter.drawPath(shape);
    painter.setPen(Qt::white);
    painter.setFont(labelFont(12, true));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, caption);
    return pixmap;
}

QPixmap minimiseButton(ButtonState state) {
    // The 1.6-pixel line at y 10.5 sits at the middle of the 20-pixel height.
    QPixmap pixmap = transparentPixmap(QSize(34, 20));
    QPainter painter(&pixmap);
    smooth(painter);
    if (state == ButtonState::Hot) painter.fillRect(pixmap.rect(), QColor(255, 255, 255, 50));
    painter.setPen(QPen(Qt::white, 1.6));
    painter.drawLine(QPointF(12, 10.5), QPointF(22, 10.5));
    return pixmap;
}

QPixmap closeButton(ButtonState state) {
    QPixmap pixmap = transparentPixmap(QSize(34, 20));
    QPainter painter(&pixmap);
    smooth(painter);
    // Unlike minimise, the Hot state here is an opaque fill.
    if (state == ButtonState::Hot) painter.fillRect(pixmap.rect(), QColor(0xe8, 0x11, 0x23));
    painter.setPen(QPen(Qt::white, 1.6));
    // Two diagonals of the 8x8 square from (13,6) to (21,14) cross at (17,10), the centre of the
    // 34x20 pixmap.
    painter.drawLine(QPointF(13, 6), QPointF(21, 14));
    painter.drawLine(QPointF(21, 6), QPointF(13, 14));
    return pixmap;
}

QPixmap icon(Icon kind, int size) {
    QPixmap pixmap = transparentPixmap(QSize(size, size));
    QPainter painter(&pixmap);
    smooth(painter);
    // All shapes scale with s; at the default size of 16 the white strokes are 16 / 9, about 1.8
    // pixels, wide.
    const double s = size;
    painter.setPen(Qt::NoPen);
    switch (kind) {
        case Icon::Warning: {
            QPainterPath triangle;
            triangle.moveTo(s / 2, 1);
            triangle.lineTo(s - 1, s - 2);
            triangle.lineTo(1, s - 2);
            triangle.closeSubpath();
            painter.fillPath(triangle, QColor(0xf5, 0xa6, 0x23));
            painter.setPen(QPen(Qt::white, s / 9, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(s / 2, s * 0.38), QPointF(s / 2, s * 0.62));
            painter.drawPoint(QPointF(s / 2, s * 0.77));
            break;
        }
        case Icon::Star: {
            QPainterPath star;
            for (int i = 0; i < 10; ++i) {
                // Ten points alternate between the outer radius (even i) and s / 4.6, stepping 36
                // degrees from straight up, giving five points; at s = 16 the radii are 7.5 and
                // about 3.5.
                const double radius = (i % 2 == 0) ? s / 2 - 0.5 : s / 4.6;
                const double angle = -M_PI / 2 + i * M_PI / 5;
                const QPointF point(s / 2 + radius * std::cos(angle),
                                    s / 2 + 0.6 + radius * std::sin(angle));
                i == 0 ? star.moveTo(point) : star.lineTo(point);
            }
            star.closeSubpath();
            painter.fillPath(star, QColor(0xf2, 0xb8, 0x1c));
            break;
        }
        case Icon::Notice:
        case Icon::Success:
        case Icon::Failure: {
            const QColor color = kind == Icon::Notice    ? kAccent
                                 : kind == Icon::Success ? QColor(0x2e, 0xa0, 0x43)
                                                         : QColor(0xd9, 0x3a, 0x3a);
            painter.setBrush(color);
            // The half-pixel inset keeps the anti-aliased circle edge inside the pixmap.
            painter.drawEllipse(QRectF(0.5, 0.5, s - 1, s - 1));
            painter.setPen(QPen(Qt::white, s / 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            if (kind == Icon::Notice) {
                painter.drawPoint(QPointF(s / 2, s * 0.28));
                painter.drawLine(QPointF(s / 2, s * 0.45), QPointF(s / 2, s * 0.74));
            } else if (kind == Icon::Success) {
                painter.drawPolyline(
                    QPolygonF({QPointF(s * 0.27, s * 0.52), QPointF(s * 0.44, s * 0.68),
                               QPointF(s * 0.74, s * 0.35)}));
            } else {
                painter.drawLine(QPointF(s * 0.33, s * 0.33), QPointF(s * 0.67, s * 0.67));
                painter.drawLine(QPointF(s * 0.67, s * 0.33), QPointF(s * 0.33, s * 0.67));
            }
            break;
        }
    }
    return pixmap;
}

QPixmap checkBox(bool checked) {
    QPixmap pixmap = transparentPixmap(QSize(14, 14));
    QPainter painter(&pixmap);
    smooth(painter);
    painter.setPen(QPen(checked ? kAccent : QColor(0x8a, 0x9b, 0xb0), 1));
    painter.setBrush(checked ? kAccent : Qt::white);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 3, 3);
    if (checked) {
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(3.5, 7.2), QPointF(6, 9.8), QPointF(10.5, 4.2)}));
    }
    return pixmap;
}

QPixmap progressFrame(QSize size) {
    QPixmap pixmap = transparentPixmap(size);
    QPainter painter(&pixmap);
    smooth(painter);
    painter.setPen(QColor(0xb7, 0xc8, 0xdc));
    painter.setBrush(Qt::white);
    // A radius of half the height makes the ends fully round, e.g. 6.5 for a 13-pixel bar.
    const double radius = size.height() / 2.0;
    painter.drawRoundedRect(QRectF(pixmap.rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return pixmap;
}

QPixmap progressBar(QSize size) {
    QPixmap pixmap = transparentPixmap(size);
    QPainter painter(&pixmap);
    smooth(painter);
    QLinearGradient fill(0, 0, size.width(), 0);
    fill.setColorAt(0, kAccentLight);
    fill.setColorAt(1, kAccent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const double radius = size.height() / 2.0;
    painter.drawRoundedRect(QRectF(pixmap.rect()), radius, radius);
    return pixmap;
}

QPixmap lostBar(QSize size) {
    // The fill is a pill 2 pixels inside the frame, so the frame's outline stays visible around
    // it.
    QPixmap pixmap = progressFrame(size);
    QPainter painter(&pixmap);
    smooth(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xe0, 0x5a, 0x4f));
    const QRectF inner = QRectF(pixmap.rect()).adjusted(2, 2, -2, -2);
    painter.drawRoundedRect(inner, inner.height() / 2.0, inner.height() / 2.0);
    return pixmap;
}

QPixmap phonePicture(QSize size) {
    QPixmap pixmap = transparentPixmap(size);
    QPainter painter(&pixmap);
    smooth(painter);
    const double w = size.width();
    const double h = size.height();
    // Every part scales with the size: screen inset 12 percent and 76 by 62 percent of the size,
    // button dot at 86 percent of the height; at 12x20 the screen is 9.12 by 12.4 pixels.
    const double radius = w * 0.16;
    QLinearGradient shell(0, 0, w, h);
    shell.setColorAt(0, QColor(0x3a, 0x44, 0x52));
    shell.setColorAt(1, QColor(0x1c, 0x22, 0x2b));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shell);
    painter.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), radius, radius);
    QLinearGradient screen(0, 0, w, h);
    screen.setColorAt(0, kAccentLight);
    screen.setColorAt(1, kAccentDark);
    painter.setBrush(screen);
    painter.drawRect(QRectF(w * 0.12, h * 0.12, w * 0.76, h * 0.62));
    painter.setBrush(QColor(0x7c, 0x88, 0x98));
    painter.drawEllipse(QPointF(w / 2, h * 0.86), w * 0.07, w * 0.07);
    return pixmap;
}

int marqueeFrameCount() { return 24; }

QPixmap marqueeFrame(QSize size, int frame) {
    QPixmap pixmap = progressFrame(size);
    QPainter painter(&pixmap);
    smooth(painter);
    // The block is 35 percent of the width and moves 135 percent of it per cycle, from fully left
    // of the bar to nearly past it; for width 100, frame 0 puts it at -35 and frame 12 at 32.5.
    const double travel = size.width() * 1.35;
    const double blockWidth = size.width() * 0.35;
    const double left = -blockWidth + travel * (frame % marqueeFrameCount()) / marqueeFrameCount();
    const QRectF inner = QRectF(pixmap.rect()).adjusted(2, 2, -2, -2);
    // The clip keeps the moving block inside the frame's outline while it enters and leaves.
    painter.setClipRect(inner);
    QLinearGradient fill(left, 0, left + blockWidth, 0);
    fill.setColorAt(0, QColor(kAccentLight.red(), kAccentLight.green(), kAccentLight.blue(), 0));
    fill.setColorAt(0.5, kAccent);
    fill.setColorAt(1, QColor(kAccentLight.red(), kAccentLight.green(), kAccentLight.blue(), 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const double radius = inner.height() / 2.0;
    painter.drawRoundedRect(QRectF(left, inner.top(), blockWidth, inner.height()), radius, radius);
    return pixmap;
}

}  // namespace artwork
