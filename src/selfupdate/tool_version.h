#pragma once

#include <QString>

namespace selfupdate {

// The short version text the tool gives the upgrade server: "v" + characters
// 3 to 5 + character 7 of its four-part file version (0.3.0.9 gives v3.09).
QString shortVersionText(const QString& fileVersion);

}  // namespace selfupdate
