#include "part_merge.h"

#include <QFile>
#include <filesystem>
#include <system_error>
#include <vector>

namespace download {
namespace {

constexpr qint64 kBlockBytes = 1 << 20;

bool appendFile(const QString& source, QFile& target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) return false;
    std::vector<char> block(kBlockBytes);
    for (;;) {
        const qint64 read = in.read(block.data(), kBlockBytes);
        if (read < 0) return false;
        if (read == 0) return true;
        if (target.write(block.data(), read) != read) return false;
    }
}

}  // namespace

bool mergeParts(const QStringList& partFiles, const QString& target) {
    if (partFiles.isEmpty()) return false;
    // The first part is copied whole; the system can do that without reading it through us.
    std::error_code error;
    std::filesystem::copy_file(QFile::encodeName(partFiles.first()).toStdString(),
                               QFile::encodeName(target).toStdString(),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) return false;
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    for (qsizetype i = 1; i < partFiles.size(); ++i) {
        if (!appendFile(partFiles[i], out)) return false;
    }
    return out.flush() && out.error() == QFileDevice::NoError;
}

}  // namespace download
