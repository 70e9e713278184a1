/*
 * Reads and writes the failure record as an INI file in which each value sits in a section named
 * like its key. readRecord and recordText are each other's reverse for the same fields.
 * failureRecords lists every UPD file of CalData; writeFailureRecord and updateFailureRecord save
 * a record either among the caller's whole writes or alone over the file it came from. The
 * remaining functions build the repair question and the repair identity from a record and copy its
 * IMEIs into a phone record.
 */
#include "failure_record.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "platform/ini_file.h"
#include "platform/private_files.h"
#include "platform/whole_file.h"

namespace meta {
namespace {

const QString kFlashStarted = QStringLiteral("FlashStarted");
const QString kRestored = QStringLiteral("Restored");
const QString kBackupDigest = QStringLiteral("BackupDigest");
const QString kWritten = QStringLiteral("Written");

QString valueOf(const platform::IniFile& file, const QString& name) {
    // The section name and the key are both name, matching how recordText writes each value.
    return file.readString(name, name);
}

FailureRecord readRecord(const QString& path) {
    const platform::IniFile file(path);
    FailureRecord record;
    record.phoneType = valueOf(file, QStringLiteral("PhoneType"));
    record.version = valueOf(file, QStringLiteral("PerVerInfo"));
    record.imei1 = valueOf(file, QStringLiteral("IMEI1"));
    record.imei2 = valueOf(file, QStringLiteral("IMEI2"));
    record.backupDigest = valueOf(file, kBackupDigest);
    // Only the text 0 means not flashed, so the empty value of an older record counts as flashed.
    record.flashStarted = valueOf(file, kFlashStarted) != QLatin1String("0");
    // SkipEmptyParts turns an empty value into an empty list rather than a list holding one empty
    // step.
    record.restored = valueOf(file, kRestored).split(',', Qt::SkipEmptyParts);
    record.written = QDateTime::fromString(valueOf(file, kWritten), Qt::ISODateWithMs);
    if (!record.written.isValid()) record.written = QFileInfo(path).lastModified();
    record.path = path;
    return record;
}

QByteArray recordText(const FailureRecord& record) {
    const auto section = [](const QString& name, const QString& value) {
        return platform::IniSection{name, {{name, value}}};
    };
    const QDateTime written =
        record.written.isValid() ? record.written : QDateTime::currentDateTimeUtc();
    return platform::iniText({section(QStringLiteral("PhoneType"), record.phoneType),
                              section(QStringLiteral("PerVerInfo"), record.version),
                              section(QStringLiteral("IMEI1"), record.imei1),
                              section(QStringLiteral("IMEI2"), record.imei2),
                              section(kBackupDigest, record.backupDigest),
                              section(kFlashStarted, record.flashStarted ? "1" : "0"),
                              section(kRestored, record.restored.join(',')),
                              section(kWritten, written.toString(Qt::ISODateWithMs))});
}

}  // namespace

std::vector<FailureRecord> failureRecords(const QString& programFolder) {
    const QDir calData(programFolder + QStringLiteral("CalData"));
    std::vector<FailureRecord> records;
    for (const QString& name :
         calData.entryList({QStringLiteral("UPD*")}, QDir::Files, QDir::Name | QDir::IgnoreCase))
        records.push_back(readRecord(calData.filePath(name)));
    std::stable_sort(
        records.begin(), records.end(),
        [](const FailureRecord& a, const FailureRecord& b) { return a.written > b.written; });
    return records;
}

std::optional<FailureRecord> readFailureRecord(const QString& path) {
    // A folder, or no file at all, at path gives nothing.
    if (!QFileInfo(path).isFile()) return std::nullopt;
    return readRecord(path);
}

platform::Status writeFailureRecord(platform::WholeWrites& writes, const QString& path,
                                    const FailureRecord& record) {
    // The record text goes into writes, which decide when it takes the place of path.
    return writes.writeFile(path, recordText(record));
}

platform::Status updateFailureRecord(const FailureRecord& record) {
    if (record.path.isEmpty())
        return platform::Failure(QStringLiteral("write"), QStringLiteral("the failure record"),
                                 QStringLiteral("it was read from no file"));
    if (const platform::Status written = platform::writeFileWhole(record.path, recordText(record));
        !written)
        return written;
    // The file renamed in is a new one, made with the system's usual mode; the folder may be
    // an earlier version's.
    platform::makePrivateFolder(QFileInfo(record.path).path());
    platform::keepPrivate(record.path);
    return {};
}

QString repairQuestion(const FailureRecord& record) {
    return QStringLiteral("无法检测到手机，并且在本地发现升级失败信息\n机型为:") +
           record.phoneType + QStringLiteral("\n软件版本号为：") + record.version +
           QStringLiteral("\nIMEI码为：") + record.imei1 + QStringLiteral("\n") +
           QStringLiteral("请确认您的手机是否因升级失败导致不能开机！\n") +
           QStringLiteral(
               "确认后请选择【确定】对手机进行修复！,如选择【取消】则重启在线升级工具重试升级。\n");
}

QString recordModelCode(const FailureRecord& record, const QString& programFolder) {
    return platform::IniFile(programFolder + QStringLiteral("UI.ini"))
        .readString(QStringLiteral("MTUI"), record.phoneType, record.phoneType);
}

QString repairIdentity(const FailureRecord& record, const QString& programFolder) {
    return QStringLiteral("ZELfail*") + recordModelCode(record, programFolder) + '_' +
           record.version;
}

void takeImei(const FailureRecord& record, PhoneRecord& phone) {
    // The first IMEI names the phone's record files later (UPD_, Success_).
    const QString& imei = record.imei1;
    // These are the same patterns imeiForNames refuses; here they clear the second IMEI as well,
    // so the two IMEIs are taken together or not at all.
    const bool namesAPath =
        imei.contains('/') || imei.contains('\\') || imei.contains(QStringLiteral(".."));
    storeImei(phone.imei1, namesAPath ? QString() : imei);
    storeImei(phone.imei2, namesAPath ? QString() : record.imei2);
}

}  // namespace meta
