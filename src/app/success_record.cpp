#include "success_record.h"

#include "app/package_ident.h"
#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "platform/private_files.h"
#include "platform/program_folder.h"

namespace shell {

platform::Status writeSuccessRecord(const PackageIdent& package, const QString& imei1,
                                    const QString& imei2) {
    const QString name = QStringLiteral("Success_") + imei1 + QStringLiteral(".ini");
    if (!platform::isPlainName(name))
        return platform::Failure(QStringLiteral("name"), QStringLiteral("the success record"),
                                 QStringLiteral("the IMEI makes no plain file name"));
    const QString folder = platform::programFolder() + QStringLiteral("CalData");
    if (!platform::makePrivateFolder(folder))
        return platform::Failure::ofErrno(QStringLiteral("make"), folder);
    const QString path = folder + QLatin1Char('/') + name;
    platform::IniFile record(path);
    platform::Status written;
    for (const auto& [key, value] : {std::pair{QStringLiteral("PhoneType"), package.modelCode},
                                     std::pair{QStringLiteral("PerVerInfo"), package.ident},
                                     std::pair{QStringLiteral("IMEI1"), imei1},
                                     std::pair{QStringLiteral("IMEI2"), imei2}})
        if (written = record.writeString(key, key, value); !written) break;
    // Each write renames in a new file, made with the system's usual mode.
    platform::keepPrivate(path);
    return written;
}

}  // namespace shell
