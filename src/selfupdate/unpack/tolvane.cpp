#include "tolvane.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "platform/archive.h"
#include "platform/file_ops.h"
#include "platform/program_folder.h"
#include "selfupdate/signature/update_signature.h"
#include "update_failure.h"

Q_LOGGING_CATEGORY(lcUnpack, "kestrup.selfupdate")

namespace {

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
    if (!selfupdate::signatureMatches(archive, archive + QStringLiteral(".sig"),
                                      selfupdate::updatePublicKey()))
        return fail(QStringLiteral("its signature is missing or does not match"));
    if (const auto problem = platform::listArchive(archive).problem) return fail(*problem);

    // Files of an earlier attempt, its marker among them, must not vouch for this archive.
    platform::deleteTree(folder + QStringLiteral("Tool_Temp/data"));
    const auto unpacked = platform::extractArchive(
        {QStringLiteral("x"), QStringLiteral("Tool_Temp/tmp.rar"), QStringLiteral("-oTool_Temp/data")},
        folder);
    // A damaged entry or a full disk leaves some files short while others, the marker
    // among them, came out whole.
    if (unpacked != 0) {
        platform::deleteTree(folder + QStringLiteral("Tool_Temp/data"));
        return fail(QStringLiteral("7z did not unpack it whole (%1)")
                        .arg(unpacked ? QString::number(*unpacked) : QStringLiteral("not run")));
    }
    if (!QFileInfo::exists(folder + QStringLiteral("Tool_Temp/data/flag")))
        return fail(QStringLiteral("no marker file \"flag\" was unpacked"));
    return true;
}
