#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "chiplib/meta_api.h"

namespace flash {

// One copy: the phone's own path (D:\Photos\a.jpg) and the file on this
// machine. An entry a list leaves unfilled has both empty.
struct CopyPaths {
    QString phonePath;
    QString pcPath;

    bool operator==(const CopyPaths&) const = default;
};

// The copy list the META library reads from: fixed entries of 256 bytes,
// NUL-terminated, as the library takes them by address.
class CopyList {
  public:
    static constexpr int kMaxEntries = 4096;
    static constexpr int kMaxPathBytes = 255;

    CopyList();

    // Replaces every entry (those past the given ones become empty). Paths go
    // to the library as UTF-8. A list that does not fit (too many entries, a
    // path over kMaxPathBytes, a NUL that would end a path early) is refused
    // whole: false, and every entry is left empty rather than cut.
    bool assign(const std::vector<CopyPaths>& entries);

    const char* phonePath(int i) const { return phonePaths_[i].data(); }
    const char* pcPath(int i) const { return pcPaths_[i].data(); }

    // The library fills its first word with the open phone file.
    meta::PhoneFileRecord fileRecord;
    std::uint32_t timeoutMs = 0;

  private:
    using Path = std::array<char, kMaxPathBytes + 1>;

    void clear();

    std::vector<Path> phonePaths_;
    std::vector<Path> pcPaths_;
};

}  // namespace flash
