// Writes the model pictures of the UI folder: artgen <folder> <model name>...
#include <QApplication>
#include <QDir>
#include <QPainter>

#include "shell/artwork.h"

// Exits with 2 and writes nothing without a folder and at least one model name; each name becomes
// one 96 by 150 JPEG named after it.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) return 2;
    artwork::installFontFallbacks();
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    for (int i = 2; i < argc; ++i) {
        const QString name = QString::fromLocal8Bit(argv[i]);
        QImage picture(96, 150, QImage::Format_RGB32);
        picture.fill(QColor(0xf7, 0xfa, 0xfe));
        QPainter painter(&picture);
        // The 52-pixel-wide phone at x 22 sits centred, since 22 + 52 + 22 = 96.
        painter.drawPixmap(22, 8, artwork::phonePicture(QSize(52, 104)));
        painter.setPen(artwork::labelColor());
        painter.setFont(artwork::labelFont(12, true));
        painter.drawText(QRect(0, 118, 96, 24), Qt::AlignCenter, name);
        painter.end();
        // A failed save ends the run with 1, and the pictures already written stay.
        if (!picture.save(folder + '/' + name + QStringLiteral(".jpg"), "JPG", 90)) return 1;
    }
    return 0;
}
