/*
 * Reads the line-based scatter file into a Scatter and writes one back as text. readScatter fills
 * a local Scatter and copies it to the caller only after every line and image file has passed, so
 * on any failure the caller's Scatter is left as it was. Both bootLoader and tableImages recognise
 * the boot loader only by the image name BOOTLOADER, and tableImages drops it only when the
 * storage is NAND.
 */
#include "scatter.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include "status.h"

namespace phonesim {

bool Scatter::hasBootLoader() const { return bootLoader() != nullptr; }

const ScatterImage* Scatter::bootLoader() const {
    for (const ScatterImage& image : images)
        if (image.name == QLatin1String("BOOTLOADER")) return &image;
    return nullptr;
}

std::vector<ScatterImage> Scatter::tableImages() const {
    std::vector<ScatterImage> table;
    for (const ScatterImage& image : images)
        if (!(nand && image.name == QLatin1String("BOOTLOADER"))) table.push_back(image);
    return table;
}

std::int32_t readScatter(const QString& path, Scatter* scatter) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return status::kBadScatter;
    Scatter result;
    result.path = path;
    // Image file words are relative to the scatter file's own folder, and this prefix turns them
    // into the full paths stored in ScatterImage::file.
    const QString folder = QFileInfo(path).absolutePath() + '/';
    QSet<QString> names;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        // A trimmed, non-empty line always splits into at least one word, so words[0] exists.
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        const QString& keyword = words[0];
        if (keyword == QLatin1String("PROJECT") && words.size() == 2) {
            result.project = words[1];
        } else if (keyword == QLatin1String("STORAGE") && words.size() == 2) {
            result.nand = words[1] == QLatin1String("NAND");
        } else if (keyword == QLatin1String("OPTIONS")) {
            // A second OPTIONS line replaces both flags instead of adding to them.
            result.secureRoAllowed = words.contains(QStringLiteral("SECURE_RO"));
            result.custParaAllowed = words.contains(QStringLiteral("CUST_PARA"));
        } else if (keyword == QLatin1String("IMAGE") && words.size() == 4) {
            bool ok = false;
            // The address word is read as hexadecimal, and a word that does not parse rejects the
            // whole file.
            const std::uint32_t address = words[2].toUInt(&ok, 16);
            // Rejecting a slash or ".." keeps every image file directly beside the scatter file.
            if (!ok || words[3].contains('/') || words[3].contains(QLatin1String("..")))
                return status::kBadScatter;
            // Image names must be unique; the first repeat stops the read with kDuplicateImage.
            if (names.contains(words[1])) return status::kDuplicateImage;
            names.insert(words[1]);
            result.images.push_back({words[1], address, folder + words[3]});
        } else {
            return status::kBadScatter;
        }
    }
    if (result.images.empty()) return status::kBadScatter;
    // The limit is checked only after every line is read, so an over-long list with a bad line
    // further down reports kBadScatter instead.
    if (static_cast<int>(result.images.size()) > kMaxImages) return status::kTooManyImages;
    // Each image file must exist as a regular file before the scatter is accepted.
    for (const ScatterImage& image : result.images)
        if (!QFileInfo(image.file).isFile()) return status::kImageFileMissing;
    *scatter = result;
    return status::kOk;
}

// The text lists STORAGE as NAND or NOR, writes OPTIONS only when at least one option is set, and
// gives each image just its file name, so the text reads back correctly only from the images' own
// folder.
QString scatterText(const Scatter& scatter) {
    QString text = QStringLiteral("# scatter file of a virtual phone package\n");
    text += QStringLiteral("PROJECT %1\n").arg(scatter.project);
    text += QStringLiteral("STORAGE %1\n").arg(scatter.nand ? "NAND" : "NOR");
    QStringList options;
    if (scatter.secureRoAllowed) options << QStringLiteral("SECURE_RO");
    if (scatter.custParaAllowed) options << QStringLiteral("CUST_PARA");
    if (!options.isEmpty()) text += QStringLiteral("OPTIONS %1\n").arg(options.join(' '));
    // Addresses are padded to eight lowercase hex digits, so 0x1000 is written as 0x00001000.
    for (const ScatterImage& image : scatter.images)
        text += QStringLiteral("IMAGE %1 0x%2 %3\n")
                    .arg(image.name)
                    .arg(image.address, 8, 16, QLatin1Char('0'))
                    .arg(QFileInfo(image.file).fileName());
    return text;
}

}  // namespace phonesim
