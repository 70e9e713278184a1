#pragma once

#include <QString>
#include <string>

// The mode of a file or folder in octal ("0644"); "missing" when there is none.
std::string modeOf(const QString& path);

// Everything at and below path whose mode is not the owner's alone (0700 for a folder, 0600
// for a file), one "<path>: <mode>" a line; empty when all of it is.
std::string notPrivate(const QString& path);
