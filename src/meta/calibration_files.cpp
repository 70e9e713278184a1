/*
 * Builds the paths of the backup and restore files under the program folder's CalData and ApcTabel
 * folders. Each name that carries the first IMEI goes through imeiForNames, so one check decides,
 * for all four of those names, whether a name exists at all.
 */
#include "calibration_files.h"

namespace meta {
namespace {

// Gives nothing for an empty IMEI or one holding '/', '\' or '..', so no IMEI-named path can point
// outside CalData.
std::optional<QString> imeiForNames(const PhoneRecord& phone) {
    const QString imei = imeiText(phone.imei1);
    const bool leavesCalData =
        imei.contains('/') || imei.contains('\\') || imei.contains(QStringLiteral(".."));
    if (imei.isEmpty() || leavesCalData) return std::nullopt;
    return imei;
}

QString calData(const QString& programFolder) { return programFolder + QStringLiteral("CalData/"); }

QString port(const PhoneRecord& phone) { return QString::number(phone.portNumber); }

}  // namespace

QString calDataFolder(const QString& programFolder) { return calData(programFolder); }

QString apcFilePath(const QString& programFolder, const PhoneRecord& phone) {
    return programFolder + QStringLiteral("ApcTabel/COM") + port(phone) +
           QStringLiteral("_Apc.ini");
}

QString backupIniPath(const QString& programFolder) {
    return calData(programFolder) + QStringLiteral("BACKUP.INI");
}

std::optional<QString> recordFilePath(const QString& programFolder, const PhoneRecord& phone) {
    const auto imei = imeiForNames(phone);
    if (!imei) return std::nullopt;
    // Port 3 and IMEI 123 give CalData/COM3_123.ini under the program folder.
    return calData(programFolder) + QStringLiteral("COM") + port(phone) + '_' + *imei +
           QStringLiteral(".ini");
}

std::optional<QString> backupFolderPath(const QString& programFolder, const PhoneRecord& phone) {
    const auto imei = imeiForNames(phone);
    if (!imei) return std::nullopt;
    return calData(programFolder) + QStringLiteral("backup") + port(phone) + '_' + *imei + '/';
}

std::optional<QString> savedItemsPath(const QString& programFolder, const PhoneRecord& phone) {
    const auto imei = imeiForNames(phone);
    if (!imei) return std::nullopt;
    // arg writes the port in the same decimal text as port() does.
    return calData(programFolder) + QStringLiteral("ITEMS%1_").arg(phone.portNumber) + *imei +
           QStringLiteral(".ini");
}

std::optional<QString> failureRecordPath(const QString& programFolder, const PhoneRecord& phone) {
    const auto imei = imeiForNames(phone);
    if (!imei) return std::nullopt;
    return calData(programFolder) + QStringLiteral("UPD_") + *imei + QStringLiteral(".ini");
}

QString imeiText(const ImeiField& imei) {
    // qstrnlen stops at the first zero or at the field's size, so a field with no terminating zero
    // gives all of its bytes.
    return QString::fromLatin1(imei.data(),
                               static_cast<qsizetype>(qstrnlen(imei.data(), imei.size())));
}

}  // namespace meta
