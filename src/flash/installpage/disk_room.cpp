/*
 * Decides whether planned writes fit, adding up the needs of folders that share a file system
 * (device plus root path) before comparing each sum with that disk's free bytes.
 */
#include "disk_room.h"

#include <QMap>
#include <QStorageInfo>

namespace install {

bool roomFor(const std::vector<Need>& needs) {
    QMap<QString, qint64> needed;
    QMap<QString, qint64> available;
    for (const Need& need : needs) {
        const QStorageInfo disk(need.folder);
        if (!disk.isValid() || !disk.isReady()) return false;
        const QString key = QString::fromUtf8(disk.device()) + disk.rootPath();
        // Negative needs count as 0; e.g. 300 and 500 bytes on one disk with 700 free give 800 >
        // 700, so the result is false.
        needed[key] += std::max<qint64>(need.bytes, 0);
        available[key] = disk.bytesAvailable();
    }
    for (auto need = needed.cbegin(); need != needed.cend(); ++need)
        if (need.value() > available.value(need.key())) return false;
    return true;
}

}  // namespace install
