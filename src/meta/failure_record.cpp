#include "failure_record.h"

#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "platform/whole_file.h"

namespace meta {
namespace {

QString valueOf(const platform::IniFile& file, const QString& name) {
    return file.readString(name, name);
}

}  // namespace

std::optional<FailureRecord> findFailureRecord(const QString& programFolder) {
    const QString folder = programFolder + QStringLiteral("CalData");
    const QString name = platform::firstEntryWithPrefix(folder, QStringLiteral("UPD"));
    if (name.isEmpty()) return std::nullopt;
    const platform::IniFile file(folder + '/' + name);
    return FailureRecord{
        valueOf(file, QStringLiteral("PhoneType")), valueOf(file, QStringLiteral("PerVerInfo")),
        valueOf(file, QStringLiteral("IMEI1")), valueOf(file, QStringLiteral("IMEI2"))};
}

bool writeFailureRecord(platform::WholeWrites& writes, const QString& path,
                        const FailureRecord& record) {
    const auto section = [](const QString& name, const QString& value) {
        return platform::IniSection{name, {{name, value}}};
    };
    return writes.writeFile(
        path, platform::iniText({section(QStringLiteral("PhoneType"), record.phoneType),
                                 section(QStringLiteral("PerVerInfo"), record.version),
                                 section(QStringLiteral("IMEI1"), record.imei1),
                                 section(QStringLiteral("IMEI2"), record.imei2)}));
}

QString repairQuestion(const FailureRecord& record) {
    return QStringLiteral("无法检测到手机，并且在本地发现升级失败信息\n机型为:") +
           record.phoneType + QStringLiteral("\n软件版本号为：") + record.version +
           QStringLiteral("\nIMEI码为：") + record.imei1 + QStringLiteral("\n") +
           QStringLiteral("请确认您的手机是否因升级失败导致不能开机！\n") +
           QStringLiteral(
               "确认后请选择【确定】对手机进行修复！,如选择【取消】则重启在线升级工具重试升级。\n");
}

QString repairIdentity(const FailureRecord& record, const QString& programFolder) {
    const QString modelCode =
        platform::IniFile(programFolder + QStringLiteral("UI.ini"))
            .readString(QStringLiteral("MTUI"), record.phoneType, record.phoneType);
    return QStringLiteral("ZELfail*") + modelCode + '_' + record.version;
}

void takeImei(const FailureRecord& record, PhoneRecord& phone) {
    // The first IMEI names the phone's record files later (UPD_, Success_).
    const QString& imei = record.imei1;
    const bool namesAPath =
        imei.contains('/') || imei.contains('\\') || imei.contains(QStringLiteral(".."));
    storeImei(phone.imei1, namesAPath ? QString() : imei);
    storeImei(phone.imei2, namesAPath ? QString() : record.imei2);
}

}  // namespace meta
