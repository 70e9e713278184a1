#pragma once

#include <QString>
#include <QtGlobal>
#include <vector>

namespace install {

// Bytes some step will write into a folder.
struct Need {
    QString folder;
    qint64 bytes = 0;
};

// True when each file system has room for everything meant for the folders it holds: two
// folders on one disk share its free space. A folder whose disk cannot be read counts as full.
bool roomFor(const std::vector<Need>& needs);

}  // namespace install
