#include "tool_version.h"

namespace selfupdate {

QString shortVersionText(const QString& fileVersion) {
    return QStringLiteral("v") + fileVersion.mid(2, 3) + fileVersion.mid(6, 1);
}

}  // namespace selfupdate
