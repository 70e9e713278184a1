#include "copy_files.h"

namespace flash {
namespace {

constexpr std::int32_t kOpenForWriting = 1;

meta::ChipStatus copyOneFile(meta::MetaHandle h, CopyList& list, int i) {
    if (const meta::ChipStatus opened = meta::metaOpenPhoneFile(
            h, list.phonePath(i), kOpenForWriting, &list.fileRecord, list.timeoutMs))
        return opened;
    if (const meta::ChipStatus sent = meta::metaSendPcFile(h, list.fileRecord.phoneFile(),
                                                           list.pcPath(i), 0, 0, list.timeoutMs))
        return sent;
    return meta::metaClosePhoneFile(h, &list.fileRecord, list.timeoutMs);
}

}  // namespace

meta::ChipStatus CopyFilesToPhone(meta::MetaHandle h, CopyList& list, int n,
                                  const CopyProgress& progress) {
    if (n < 0 || n > CopyList::kMaxEntries) return kCopyListRefused;
    for (int i = 0; i < n; ++i) {
        if (const meta::ChipStatus result = copyOneFile(h, list, i)) return result;
        if (progress) progress(i + 1, n);
    }
    return chiplib::status::kOk;
}

}  // namespace flash
