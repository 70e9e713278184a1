/*
 * Keeps the fixed 256-byte path slots that the META library reads. assign encodes every path and
 * checks them all before storing any, so a refused list leaves every slot zero-filled.
 */
#include "copy_list.h"

#include <algorithm>

namespace flash {
namespace {

bool fitsInEntry(const QByteArray& path) {
    // 255 bytes leaves room for the terminating NUL, and an embedded NUL would end the path early
    // for the library.
    return path.size() <= CopyList::kMaxPathBytes && !path.contains('\0');
}

template <typename Path>
void store(Path& entry, const QByteArray& path) {
    // Zero-filling first also writes the terminator: a 5-byte path leaves bytes 5 to 255 at zero.
    entry.fill('\0');
    std::copy(path.begin(), path.end(), entry.begin());
}

}  // namespace

// Two megabytes of entries: kept on the heap, off the flash thread's stack.
CopyList::CopyList() : phonePaths_(kMaxEntries), pcPaths_(kMaxEntries) { clear(); }

bool CopyList::assign(const std::vector<CopyPaths>& entries) {
    clear();
    // Checked before any encoding, so an oversized list costs no conversion work.
    if (entries.size() > static_cast<std::size_t>(kMaxEntries)) return false;
    std::vector<std::pair<QByteArray, QByteArray>> encoded;
    for (const CopyPaths& entry : entries) {
        encoded.emplace_back(entry.phonePath.toUtf8(), entry.pcPath.toUtf8());
        if (!fitsInEntry(encoded.back().first) || !fitsInEntry(encoded.back().second)) return false;
    }
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        store(phonePaths_[i], encoded[i].first);
        store(pcPaths_[i], encoded[i].second);
    }
    return true;
}

void CopyList::clear() {
    for (Path& path : phonePaths_) path.fill('\0');
    for (Path& path : pcPaths_) path.fill('\0');
}

}  // namespace flash
