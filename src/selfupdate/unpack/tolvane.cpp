#include "tolvane.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include "platform/archive.h"
#include "platform/file_ops.h"
#include "platform/program_folder.h"
#include "signing/vendor_signature.h"
#include "update_failure.h"
#include "update_version.h"

Q_LOGGING_CATEGORY(lcUnpack, "kestrup.selfupdate")

namespace {

QString readVersion(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.read(64)).trimmed()
                                          : QString();
}

bool fail(const QString& reason) {
    qCWarning(lcUnpack).noquote() << "tool update not installed:" << reason;
    showUpdateFailure();
    return false;
}

}  // namespace

bool Tolvane() {
    const QString folder = platform::programFolder();
    const QString archive = folder + QStringLiteral("Tool_Temp/tmp.rar");
    if (!QFileInfo::exists(archive)) return fail(QStringLiteral("no archive"));
    if (const platform::Status signedUpdate = signing::checkUpdateSignature(
            archive, archive + QStringLiteral(".sig"), signing::vendorPublicKey());
        !signedUpdate)
        return fail(signedUpdate.failure().text());
    if (const auto problem = platform::listArchive(archive).problem) return fail(*problem);

    // Files of an earlier attempt, its marker among them, must not vouch for this archive.
    platform::deleteTree(folder + QStringLiteral("Tool_Temp/data"));
    const platform::Status unpacked = platform::extractArchive(
        {QStringLiteral("x"), QStringLiteral("Tool_Temp/tmp.rar"), QStringLiteral("-oTool_Temp/data")},
        folder);
    // A damaged entry or a full disk leaves some files short while others, the marker
    // among them, came out whole.
    if (!unpacked) {
        platform::deleteTree(folder + QStringLiteral("Tool_Temp/data"));
        return fail(unpacked.failure().text());
    }
    if (!QFileInfo::exists(folder + QStringLiteral("Tool_Temp/data/flag")))
        return fail(QStringLiteral("no marker file \"flag\" was unpacked"));
    // The signature covers the version file too: an older signed tool, offered again
    // over plain HTTP, is refused.
    const QString version = readVersion(folder + QStringLiteral("Tool_Temp/data/") +
                                        QLatin1String(selfupdate::kUpdateVersionFile));
    if (!selfupdate::isLaterVersion(version, QStringLiteral(KESTRUP_FILE_VERSION)))
        return fail(QStringLiteral("it carries version \"%1\", not later than %2")
                        .arg(version, QStringLiteral(KESTRUP_FILE_VERSION)));
    return true;
}
