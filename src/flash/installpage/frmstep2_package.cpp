// The package steps of the install page: download, check, unpack, and the
// searches that find the package's files in Temp.
#include <QCoreApplication>
#include <QFileInfo>
#include <QLoggingCategory>

#include "app/frmstep4.h"
#include "app/session.h"
#include "disk_room.h"
#include "frmstep2.h"
#include "net/download_rules.h"
#include "platform/archive.h"
#include "platform/file_ops.h"
#include "platform/program_folder.h"
#include "server/unitly.h"

Q_DECLARE_LOGGING_CATEGORY(lcInstall)

namespace {

constexpr int kDownloadAttempts = 16;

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

QString TfrmStepTwo::localFileName() const {
    const QString name = session().upgrade.packageUrl.section(QLatin1Char('/'), -1);
    return platform::isPlainName(name) ? name : QString();
}

void TfrmStepTwo::aimDownloader() {
    SfHttpGetEx.URL = session().upgrade.packageUrl;
    SfHttpGetEx.FileName = packageFolder + QLatin1Char('/') + localFileName();
}

void TfrmStepTwo::StartPackageDownload() {
    // An address whose file name would leave Temp is never fetched.
    if (localFileName().isEmpty()) return showRetry(kDownloadFailedText);
    aimDownloader();
    retryCount = 0;
    shownPercent_ = 0;
    downloadActive = true;
    QCoreApplication::processEvents();
    BusyWait(session().clock, 1.5);
    SfHttpGetEx.StartGet();
}

void TfrmStepTwo::SfHttpGetExGetFileSize(qint64 size) {
    if (size <= 0) return;
    expectedSize = size;
    if (!roomForDownload(size)) stopDownloadForLackOfRoom();
}

// The part file grows in the temporary folder, then the parts are joined into a new file in
// Temp while they still exist.
bool TfrmStepTwo::roomForDownload(qint64 size) const {
    const QString partFolder = platform::systemTempFolder();
    const QString firstPart = download::partFileName(partFolder, SfHttpGetEx.FileName, 0);
    const qint64 partBytes = QFileInfo(firstPart).size();
    return install::roomFor({{partFolder, size - partBytes}, {packageFolder, size}});
}

void TfrmStepTwo::stopDownloadForLackOfRoom() {
    qCWarning(lcInstall) << "no room for a package of" << expectedSize << "bytes";
    SfHttpGetEx.Stop();
    // An error of the stopped download must neither restart it nor report it again.
    retryCount = kDownloadAttempts;
    downloadActive = false;
    downloadFinished = true;
    showRetry(kNoRoomText);
}

void TfrmStepTwo::SfHttpGetExProgress(qint64 position, qint64 max, int index) {
    if (index >= 0 && index < 4) {
        ProgressBars[index]->setMaximum(static_cast<int>(std::min<qint64>(max, INT_MAX)));
        ProgressBars[index]->setValue(static_cast<int>(std::min<qint64>(position, INT_MAX)));
        partPositions_[index] = position;
    }
    // A maximum of 0 would divide by zero: nothing to show.
    if (max <= 0) return;
    qint64 received = 0;
    for (const qint64 part : partPositions_) received += part;
    const qint64 percent = received * 100 / max;
    if (percent > shownPercent_) showPercent(percent);
}

void TfrmStepTwo::showPercent(qint64 percent) {
    shownPercent_ = percent;
    Image_processbar->resize(static_cast<int>(percent * Image_processborder->width() / 100),
                             Image_processbar->height());
    lbpencent->setText(QString::number(percent));
    session().upgrade.percentShown = static_cast<int>(percent);
    emit progressShown(static_cast<int>(percent));
}

void TfrmStepTwo::SfHttpGetExComplete() {
    downloadFinished = true;
    retryCount = kDownloadAttempts;
    const int shown = Image_processbar->width();
    const int whole = Image_processborder->width();
    if (shown < whole)
        for (qint64 n = static_cast<qint64>(shown) * 100 / whole + 1; n <= 99; ++n) showPercent(n);
    lbpencent->setText(QStringLiteral("100"));
    session().upgrade.percentShown = 100;
    emit progressShown(100);
    QCoreApplication::postEvent(this, new QEvent(kDownloadDone));
}

void TfrmStepTwo::SfHttpGetExError() {
    ++retryCount;
    if (retryCount < kDownloadAttempts) {
        aimDownloader();
        SfHttpGetEx.RestartGet();
        return;
    }
    downloadActive = false;
    if (downloadFinished) return;
    downloadFinished = true;
    // The part file stays: a retry goes on from where this download stopped.
    showRetry(kDownloadFailedText);
}

void TfrmStepTwo::CheckAndUnpack() {
    const QString name = localFileName();
    const QFileInfo file(packageFolder + QLatin1Char('/') + name);
    if (name.isEmpty() || !file.isFile() || file.size() != expectedSize) return failPackage();
    if (!unpackPackage(name)) return;
    InstallationStart();
}

// Only an archive that lists clean, fits on the disk, unpacks whole and holds its data file
// list is installed; anything else leaves the phone untouched.
bool TfrmStepTwo::unpackPackage(const QString& name) {
    const platform::ArchiveListing listing =
        platform::listArchive(packageFolder + QLatin1Char('/') + name);
    if (listing.problem) {
        qCWarning(lcInstall).noquote() << "package refused:" << *listing.problem;
        failPackage();
        return false;
    }
    if (!install::roomFor({{packageFolder, listing.unpackedBytes}})) {
        qCWarning(lcInstall) << "no room to unpack" << listing.unpackedBytes << "bytes";
        failPackage(kNoRoomText);
        return false;
    }
    const auto unpacked = platform::extractArchive(
        {QStringLiteral("x"), QStringLiteral("Temp/") + name, QStringLiteral("-oTemp")},
        platform::programFolder());
    if (unpacked != 0) {
        qCWarning(lcInstall) << "7z did not unpack the package whole:"
                             << (unpacked ? *unpacked : -1);
        failPackage();
        return false;
    }
    if (!QFileInfo(packageFolder + QStringLiteral("/config/piclist.cfg")).isFile()) {
        qCWarning(lcInstall) << "the package has no config/piclist.cfg";
        failPackage();
        return false;
    }
    return true;
}

// Check or unpack failed: the parts and whatever was unpacked go, the failure page comes.
void TfrmStepTwo::failPackage(const QString& text) {
    deletePartFiles();
    platform::deleteTree(packageFolder);
    platform::createFolder(packageFolder);
    showRetry(text);
}

void TfrmStepTwo::showRetry(const QString& text) {
    if (auto* failure = qobject_cast<TfrmStepfour*>(session().page(shell::PageId::Stepfour)))
        failure->Label4->setText(text);
    handOverToFailure();
}

void TfrmStepTwo::deletePartFiles() {
    const QString name = localFileName();
    if (name.isEmpty()) return;
    for (int part = 0; part < std::max(1, SfHttpGetEx.ThreadCount); ++part)
        download::removePartFile(download::partFileName(
            platform::systemTempFolder(), packageFolder + QLatin1Char('/') + name, part));
}

QString TfrmStepTwo::TempFinder(const QString& prefix) const {
    return platform::firstEntryWithPrefix(packageFolder, prefix);
}

bool TfrmStepTwo::FindScatterFile() {
    const QString found = TempFinder(QStringLiteral("scat"));
    if (found.isEmpty()) return false;
    if (found.contains(QStringLiteral(".txt"))) scatterFileName = found;
    return true;
}
