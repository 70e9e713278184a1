/*
 * Sends a prepared copy list to the phone through the META library, one entry at a time.
 * copyOneFile opens, sends and closes one file, and CopyFilesToPhone loops over the entries and
 * reports progress. All entries share list.fileRecord and list.timeoutMs, and a failure stops the
 * loop and logs the paths not copied.
 */
#include "copy_files.h"

#include <QLoggingCategory>

#include "platform/text_codec.h"

Q_LOGGING_CATEGORY(lcDataCopy, "kestrup.datacopy")

namespace flash {
namespace {

constexpr std::int32_t kOpenForWriting = 1;

// A nonzero status from the open or the send ends this entry at once, without the close call.
meta::ChipStatus copyOneFile(meta::MetaHandle h, CopyList& list, int i) {
    if (const meta::ChipStatus opened = meta::metaOpenPhoneFile(
            h, list.phonePath(i), kOpenForWriting, &list.fileRecord, list.timeoutMs))
        return opened;
    // phoneFile() is read only after the open has filled fileRecord.
    if (const meta::ChipStatus sent = meta::metaSendPcFile(h, list.fileRecord.phoneFile(),
                                                           list.pcPath(i), 0, 0, list.timeoutMs))
        return sent;
    return meta::metaClosePhoneFile(h, &list.fileRecord, list.timeoutMs);
}

// The owner is told only that some files are missing; the log says which.
void logFilesNotCopied(const CopyList& list, int first, int n, meta::ChipStatus status) {
    qCWarning(lcDataCopy) << "copy to the phone failed with" << status << "; not copied:";
    // Lists the failing entry and every later one: a failure at i = 3 with n = 5 names entries 3
    // and 4.
    for (int i = first; i < n; ++i)
        qCWarning(lcDataCopy).noquote()
            << " " << platform::decodeOutsideText(QByteArray(list.pcPath(i)));
}

}  // namespace

meta::ChipStatus CopyFilesToPhone(meta::MetaHandle h, CopyList& list, int n,
                                  const CopyProgress& progress) {
    // Checked before any call, so every index the loop uses is inside the list.
    if (n < 0 || n > CopyList::kMaxEntries) return kCopyListRefused;
    for (int i = 0; i < n; ++i) {
        if (const meta::ChipStatus result = copyOneFile(h, list, i)) {
            logFilesNotCopied(list, i, n, result);
            return result;
        }
        // Called only after a file was fully copied, so a failed entry never advances the label.
        if (progress) progress(i + 1, n);
    }
    return chiplib::status::kOk;
}

}  // namespace flash
