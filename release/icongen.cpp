// Writes the application icon at the sizes desktops ask for:
// icongen <folder> <size>... gives <folder>/<size>x<size>/apps/kestrup.png.
#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "shell/artwork.h"

namespace {

// The pages' light background as a rounded tile, so the icon reads as the tool's window.
void drawTile(QPainter& painter, double s) {
    QLinearGradient fill(0, 0, 0, s);
    fill.setColorAt(0, QColor(0xf7, 0xfa, 0xfe));
    fill.setColorAt(1, QColor(0xd8, 0xe6, 0xf6));
    // The outline width scales with the icon: 4 px at 256 px.
    painter.setPen(QPen(QColor(0x7c, 0x98, 0xb8), s / 64));
    painter.setBrush(fill);
    // At 256 px the inset is 8, so the tile is 240 px square with corners of about 42.7 px, and
    // the outline stays inside the image.
    const double inset = s / 32;
    painter.drawRoundedRect(QRectF(inset, inset, s - 2 * inset, s - 2 * inset), s / 6, s / 6);
}

// A green disc with an arrow pointing up: the firmware going up a version.
void drawUpgradeBadge(QPainter& painter, double s) {
    // The badge reaches 0.70 + 0.22 = 0.92 of the side, or 0.9325 with half its pen. That stays
    // within the tile's inner edge at about 0.969.
    const QPointF centre(s * 0.70, s * 0.70);
    const double radius = s * 0.22;
    painter.setPen(QPen(Qt::white, s / 40));
    painter.setBrush(QColor(0x2e, 0xa0, 0x4f));
    painter.drawEllipse(centre, radius, radius);
    QPainterPath arrow;
    // A single closed polygon: the tip is 0.62 radius above the centre, the wings are ±0.52 wide
    // just above it, and the shaft is 0.40 wide down to 0.58 below.
    arrow.moveTo(centre.x(), centre.y() - radius * 0.62);
    arrow.lineTo(centre.x() + radius * 0.52, centre.y() - radius * 0.02);
    arrow.lineTo(centre.x() + radius * 0.20, centre.y() - radius * 0.02);
    arrow.lineTo(centre.x() + radius * 0.20, centre.y() + radius * 0.58);
    arrow.lineTo(centre.x() - radius * 0.20, centre.y() + radius * 0.58);
    arrow.lineTo(centre.x() - radius * 0.20, centre.y() - radius * 0.02);
    arrow.lineTo(centre.x() - radius * 0.52, centre.y() - radius * 0.02);
    arrow.closeSubpath();
    painter.fillPath(arrow, Qt::white);
}

QImage applicationIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Starting transparent keeps the corners outside the rounded tile see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double s = size;
    drawTile(painter, s);
    // The phone spans x 0.20–0.56 and y 0.14–0.80. The badge, drawn afterwards, overlaps its
    // lower-right corner.
    const QSize phone(qRound(s * 0.36), qRound(s * 0.66));
    painter.drawPixmap(QPointF(s * 0.20, s * 0.14), artwork::phonePicture(phone));
    drawUpgradeBadge(painter, s);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Exits with 2 when no folder or no size is given.
    if (argc < 3) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        // toInt yields 0 for non-numbers, so "abc" and "-16" both stop the run with code 2. Icons
        // already written for earlier sizes stay.
        if (size <= 0) return 2;
        const QString apps = QStringLiteral("%1/%2x%2/apps").arg(folder).arg(size);
        QDir().mkpath(apps);
        // The mkpath result is not checked; a folder that could not be made shows up here as a
        // failed save, giving code 1.
        if (!applicationIcon(size).save(apps + QStringLiteral("/kestrup.png"), "PNG")) return 1;
    }
    return 0;
}
