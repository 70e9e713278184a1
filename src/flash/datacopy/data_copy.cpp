/*
 * Turns the list file into copies and sends them to the phone. The lines are read, one of two rule
 * functions maps them to path pairs, the pairs are loaded into a CopyList, and CopyFilesToPhone
 * copies them. The simple and full copies differ only in the rule function passed to
 * copyListedFiles.
 */
#include "data_copy.h"

#include "flash/datacopy/list_file.h"
#include "flash/datacopy/list_rules.h"

namespace flash {
namespace {

using CopyRules = std::optional<std::vector<CopyPaths>> (*)(const QStringList& lines,
                                                            const QString& programFolder);

meta::ChipStatus copyListedFiles(meta::MetaHandle h, const QString& programFolder, CopyRules rules,
                                 const CopyProgress& progress) {
    const std::optional<QStringList> lines = readListFile(listFilePath(programFolder));
    // A missing or unreadable list file is not an error: nothing is copied.
    if (!lines) return chiplib::status::kOk;
    const std::optional<std::vector<CopyPaths>> copies = rules(*lines, programFolder);
    // The rules refuse the whole list, for example when a path has a ".." part.
    if (!copies) return kCopyListRefused;
    // A new list for each copy, about 2 MB of slots allocated and zeroed.
    CopyList list;
    if (!list.assign(*copies)) return kCopyListRefused;
    // The size fits an int, since assign refused more than 4096 entries. It includes the test.txt
    // copy the rules append, so 3 lines give a total of 4.
    return CopyFilesToPhone(h, list, static_cast<int>(copies->size()), progress);
}

}  // namespace

// Counts lines only, which is one less than the copy total, because that total includes the
// appended test.txt copy.
int CountDataFiles(const QString& programFolder) {
    const std::optional<QStringList> lines = readListFile(listFilePath(programFolder));
    return lines ? static_cast<int>(lines->size()) : 0;
}

meta::ChipStatus SimpleDataCopy(meta::MetaHandle h, const QString& programFolder,
                                const CopyProgress& progress) {
    return copyListedFiles(h, programFolder, simpleCopyPaths, progress);
}

meta::ChipStatus FullDataCopy(meta::MetaHandle h, const QString& programFolder,
                              const CopyProgress& progress) {
    return copyListedFiles(h, programFolder, fullCopyPaths, progress);
}

}  // namespace flash
