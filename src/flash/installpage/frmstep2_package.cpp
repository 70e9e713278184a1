// The package steps of the install page: download, check, unpack, and the
// searches that find the package's files in Temp.
#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>

#include "disk_room.h"
#include "frmstep2.h"
#include "net/download_rules.h"
#include "net/part_file.h"
#include "package_unpack.h"
#include "platform/file_ops.h"
#include "platform/private_folder.h"
#include "platform/program_folder.h"
#include "platform/writable_folder.h"
#include "shell/aside_work.h"
#include "shell/session.h"
#include "signing/vendor_signature.h"

Q_DECLARE_LOGGING_CATEGORY(lcInstall)

namespace {

constexpr auto kSettleBeforeDownload = std::chrono::milliseconds(750);

}  // namespace

void TfrmStepTwo::bindDownloader() {
    SfHttpGetEx.clock = session().clock;
    SfHttpGetEx.ThreadCount = 1;
    SfHttpGetEx.FromBreakpoint = true;
    SfHttpGetEx.OnGetFileSize = [this](THttpGetEx*, qint64 size) { SfHttpGetExGetFileSize(size); };
    SfHttpGetEx.OnProgress = [this](THttpGetEx*, qint64 position, qint64 max, int index) {
        SfHttpGetExProgress(position, max, index);
    };
    SfHttpGetEx.OnComplete = [this](THttpGetEx*) { SfHttpGetExComplete(); };
    SfHttpGetEx.OnError = [this](THttpGetEx*) { SfHttpGetExError(); };
}

// The signature is a few bytes: an answer announcing more is refused before it is stored.
void TfrmStepTwo::bindSignatureDownloader() {
    SignatureHttpGetEx.clock = session().clock;
    SignatureHttpGetEx.ThreadCount = 1;
    SignatureHttpGetEx.FromBreakpoint = false;
    SignatureHttpGetEx.OnGetFileSize = [this](THttpGetEx*, qint64 size) {
        if (size <= signing::kSignatureBytes) return;
        qCWarning(lcInstall) << "the package's signature would be" << size << "bytes";
        SignatureHttpGetEx.Stop();
        CheckAndUnpack();
    };
    SignatureHttpGetEx.OnComplete = [this](THttpGetEx*) { CheckAndUnpack(); };
    SignatureHttpGetEx.OnError = [this](THttpGetEx*) {
        qCWarning(lcInstall).noquote() << "no signature came from" << SignatureHttpGetEx.URL;
        CheckAndUnpack();
    };
}

QString TfrmStepTwo::localFileName() const {
    const QString name = upgrade_.packageUrl.section(QLatin1Char('/'), -1);
    return platform::isPlainName(name) ? name : QString();
}

void TfrmStepTwo::aimDownloader() {
    SfHttpGetEx.URL = upgrade_.packageUrl;
    SfHttpGetEx.FileName = packageFolder + QLatin1Char('/') + localFileName();
}

void TfrmStepTwo::StartPackageDownload() {
    // An address whose file name would leave Temp is never fetched.
    if (localFileName().isEmpty()) return showRetry(kDownloadFailedText);
    aimDownloader();
    downloadRetries.begin();
    shownPercent_.begin();
    downloadActive = true;
    // The page is drawn and settles before the download begins.
    QTimer::singleShot(session().clock.scaled(kSettleBeforeDownload), Qt::PreciseTimer, this,
                       [this] { SfHttpGetEx.StartGet(); });
}

// Before a byte is fetched: the folders it goes to take files, and their disks hold it.
void TfrmStepTwo::SfHttpGetExGetFileSize(qint64 size) {
    if (size <= 0) return;
    expectedSize = size;
    for (const QString& folder : {platform::downloadFolder(), packageFolder})
        if (const platform::Status writable = platform::checkWritableFolder(folder); !writable)
            return stopDownload(writable.failure().text(), kDownloadFailedText);
    if (!roomForDownload(size))
        stopDownload(QStringLiteral("no room for a package of %1 bytes").arg(size), kNoRoomText);
}

// The part file grows in the download folder, then the parts are joined into a new file in
// Temp while they still exist. Only a part the download will go on with counts as there.
bool TfrmStepTwo::roomForDownload(qint64 size) const {
    const QString partFolder = platform::downloadFolder();
    const QString firstPart = download::partFileName(partFolder, SfHttpGetEx.FileName, 0);
    const qint64 partBytes = download::keptPartSize(firstPart).value_or(0);
    return install::roomFor({{partFolder, size - partBytes}, {packageFolder, size}});
}

void TfrmStepTwo::stopDownload(const QString& why, const QString& pageText) {
    qCWarning(lcInstall).noquote() << "download stopped:" << why;
    SfHttpGetEx.Stop();
    // An error of the stopped download must neither restart it nor report it again.
    downloadRetries.finish();
    downloadActive = false;
    downloadFinished = true;
    showRetry(pageText);
}

void TfrmStepTwo::SfHttpGetExProgress(qint64 position, qint64 max, int index) {
    if (index >= 0 && index < 4) {
        ProgressBars[index]->setMaximum(static_cast<int>(std::min<qint64>(max, INT_MAX)));
        ProgressBars[index]->setValue(static_cast<int>(std::min<qint64>(position, INT_MAX)));
    }
    if (const auto percent = shownPercent_.afterProgress(position, max, index))
        showPercent(*percent);
}

void TfrmStepTwo::showPercent(qint64 percent) {
    shownPercent_.show(percent);
    Image_processbar->resize(static_cast<int>(percent * Image_processborder->width() / 100),
                             Image_processbar->height());
    lbpencent->setText(QString::number(percent));
    upgrade_.percentShown = static_cast<int>(percent);
    emit progressShown(static_cast<int>(percent));
}

void TfrmStepTwo::SfHttpGetExComplete() {
    downloadFinished = true;
    downloadRetries.finish();
    const int shown = Image_processbar->width();
    const int whole = Image_processborder->width();
    if (shown < whole)
        for (qint64 n = static_cast<qint64>(shown) * 100 / whole + 1; n <= 99; ++n) showPercent(n);
    lbpencent->setText(QStringLiteral("100"));
    upgrade_.percentShown = 100;
    emit progressShown(100);
    QCoreApplication::postEvent(this, new QEvent(kDownloadDone));
}

// A failed try goes on from its part files after a pause, so that a network that blinks
// for a moment does not use up every try.
void TfrmStepTwo::SfHttpGetExError() {
    const bool tryingAgain = downloadRetries.afterFailure([this] {
        aimDownloader();
        SfHttpGetEx.RestartGet();
    });
    if (tryingAgain) {
        qCInfo(lcInstall).nospace() << "download try " << downloadRetries.failures()
                                    << " failed; trying again after a pause";
        return;
    }
    downloadActive = false;
    if (downloadFinished) return;
    downloadFinished = true;
    // The part file stays: a retry goes on from where this download stopped.
    showRetry(kDownloadFailedText);
}

QString TfrmStepTwo::signatureFileName() const {
    return packageFolder + QLatin1Char('/') + localFileName() + QStringLiteral(".sig");
}

// Whatever the package's server sends as its signature, the check decides; without one the
// package is refused.
void TfrmStepTwo::FetchPackageSignature() {
    QFile::remove(signatureFileName());
    SignatureHttpGetEx.URL = upgrade_.packageUrl + QStringLiteral(".sig");
    SignatureHttpGetEx.FileName = signatureFileName();
    SignatureHttpGetEx.StartGet();
}

// The check and the unpack run aside: a large package takes seconds, and the page goes on
// answering.
void TfrmStepTwo::CheckAndUnpack() {
    const install::DownloadedPackage package{
        platform::programFolder(),
        packageFolder,
        localFileName(),
        expectedSize,
        partFiles(),
        signatureFileName(),
        {session().phones.phoneRecord().model, upgrade_.packageVersion},
        signing::vendorPublicKey()};
    shell::runAside(
        this, [package] { return install::unpackPackage(package); },
        [this](const install::UnpackResult& result) {
            switch (result.outcome) {
                case install::UnpackOutcome::Unpacked:
                    return InstallationStart();
                case install::UnpackOutcome::NoRoom:
                    qCWarning(lcInstall).noquote() << "no room:" << result.failure->text();
                    return showRetry(kNoRoomText);
                case install::UnpackOutcome::Refused:
                    qCWarning(lcInstall).noquote() << "package refused:" << result.failure->text();
                    return showRetry(kDownloadFailedText);
            }
        });
}

// The failure page follows after a moment, with the reason.
void TfrmStepTwo::showRetry(const QString& reason) {
    failureReason_ = reason;
    Timer_fail.start();
}

QStringList TfrmStepTwo::partFiles() const {
    const QString name = localFileName();
    QStringList parts;
    if (name.isEmpty()) return parts;
    for (int part = 0; part < std::max(1, SfHttpGetEx.ThreadCount); ++part)
        parts << download::partFileName(platform::downloadFolder(),
                                        packageFolder + QLatin1Char('/') + name, part);
    return parts;
}

QString TfrmStepTwo::TempFinder(const QString& prefix) const {
    return platform::firstEntryWithPrefix(packageFolder, prefix);
}
