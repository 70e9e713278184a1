#include "scatter_images.h"

#include <QFile>
#include <QStringList>

namespace flash {
namespace {

bool staysInside(const QString& file) {
    const bool drive = file.size() >= 2 && file[0].isLetter() && file[1] == ':';
    if (file.startsWith('/') || file.startsWith('\\') || drive) return false;
    const QStringList parts = QString(file).replace('\\', '/').split('/');
    return !parts.contains(QStringLiteral(".."));
}

}  // namespace

bool scatterImagesStayInside(const QString& scatterPath) {
    QFile scatter(scatterPath);
    if (!scatter.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    while (!scatter.atEnd()) {
        const QStringList words =
            QString::fromUtf8(scatter.readLine()).split(' ', Qt::SkipEmptyParts);
        if (words.size() >= 4 && words[0] == QLatin1String("IMAGE") &&
            !staysInside(words[3].trimmed()))
            return false;
    }
    return true;
}

}  // namespace flash
