/*
 * Rejects a scatter file as soon as one IMAGE line names an absolute file or a file with a ".."
 * component.
 */
#include "scatter_images.h"

#include <QFile>
#include <QStringList>

#include "platform/file_ops.h"

namespace flash {

bool scatterImagesStayInside(const QString& scatterPath) {
    QFile scatter(scatterPath);
    if (!scatter.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    while (!scatter.atEnd()) {
        // simplified() collapses runs of whitespace, so splitting on single spaces yields the
        // words; words[3] is the image file.
        const QStringList words = QString::fromUtf8(scatter.readLine()).simplified().split(' ');
        if (words.size() < 4 || words[0] != QLatin1String("IMAGE")) continue;
        const QString& file = words[3];
        if (platform::isAbsoluteName(file) ||
            platform::nameComponents(file).contains(QStringLiteral("..")))
            return false;
    }
    return true;
}

}  // namespace flash
