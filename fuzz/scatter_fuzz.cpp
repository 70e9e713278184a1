// Any scatter file: read as a package's image list or refused with a status.
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "core/scatter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One static folder holds the file written for each input.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("scatter.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    file.close();

    phonesim::Scatter scatter;
    // A nonzero status is a refusal and ends the input; only an accepted file is checked further.
    if (phonesim::readScatter(path, &scatter) != 0) return 0;
    if (scatter.images.size() > static_cast<std::size_t>(phonesim::kMaxImages)) std::abort();
    for (const phonesim::ScatterImage& image : scatter.images) {
        // Every image path must begin with the scatter file's folder, so no entry reaches outside
        // it.
        if (!image.file.startsWith(folder.path())) std::abort();
    }
    phonesim::scatterText(scatter);
    return 0;
}
