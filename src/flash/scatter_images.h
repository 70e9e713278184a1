#pragma once

#include <QString>

namespace flash {

// True when every image file the scatter file names ("IMAGE <name> <address> <file>") is a
// path inside the scatter file's folder: relative, without a ".." component, whichever
// separator it uses. The library opens these files itself, so they are checked before it
// sees the scatter file. False also when the scatter file cannot be read.
bool scatterImagesStayInside(const QString& scatterPath);

}  // namespace flash
