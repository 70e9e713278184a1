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
    if (const auto problem = platform::archiveProblem(archive)) return fail(*problem);

    // Files of an earlier attempt, its marker among them, must not vouch for this archive.
    platform::deleteTree(folder + QStringLiteral("Tool_Temp/data"));
    platform::extractArchive({QStringLiteral("x"), QStringLiteral("Tool_Temp/tmp.rar"),
                              QStringLiteral("-oTool_Temp/data")},
                             folder);
    if (!QFileInfo::exists(folder + QStringLiteral("Tool_Temp/data/flag")))
        return fail(QStringLiteral("no marker file \"flag\" was unpacked"));
    return true;
}
