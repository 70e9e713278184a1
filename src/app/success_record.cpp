#include "success_record.h"

#include "app/package_ident.h"
#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "platform/private_files.h"
#include "platform/program_folder.h"

namespace shell {

bool writeSuccessRecord(const PackageIdent& package, const QString& imei1, const QString& imei2) {
    const QString name = QStringLiteral("Success_") + imei1 + QStringLiteral(".ini");
    if (!platform::isPlainName(name)) return false;
    const QString folder = platform::programFolder() + QStringLiteral("CalData");
    if (!platform::makePrivateFolder(folder)) return false;
    const QString path = folder + QLatin1Char('/') + name;
    platform::IniFile record(path);
    const auto write = [&record](const QString& key, const QString& value) {
        return record.writeString(key, key, value);
    };
    const bool written = write(QStringLiteral("PhoneType"), package.modelCode) &&
                         write(QStringLiteral("PerVerInfo"), package.ident) &&
                         write(QStringLiteral("IMEI1"), imei1) &&
                         write(QStringLiteral("IMEI2"), imei2);
    // Each write renames in a new file, made with the system's usual mode.
    platform::keepPrivate(path);
    return written;
}

}  // namespace shell
