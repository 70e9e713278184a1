#pragma once

#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// A regular file of the effective user: what the tool itself leaves in its folders.
inline bool isOwnRegularFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace platform
