// The package steps of the install page: download, check, unpack, and the
// searches that find the package's files in Temp.
#include <QCoreApplication>
#include <QFileInfo>

#include "app/frmstep4.h"
#include "app/session.h"
#include "frmstep2.h"
#include "net/download_rules.h"
#include "platform/archive.h"
#include "platform/file_ops.h"
#include "platform/program_folder.h"
#include "server/unitly.h"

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
    const QString name = session().PackageUrl.section(QLatin1Char('/'), -1);
    return platform::isPlainName(name) ? name : QString();
}

void TfrmStepTwo::aimDownloader() {
    SfHttpGetEx.URL = session().PackageUrl;
    SfHttpGetEx.FileName = packageFolder + QLatin1Char('/') + localFileName();
}

void TfrmStepTwo::StartPackageDownload() {
    // An address whose file name would leave Temp is never fetched.
    if (localFileName().isEmpty()) return failPackage();
    aimDownloader();
    retryCount = 0;
    downloadActive = true;
    QCoreApplication::processEvents();
    BusyWait(session().clock, 1.5);
    SfHttpGetEx.StartGet();
}

void TfrmStepTwo::SfHttpGetExGetFileSize(qint64 size) {
    if (size > 0) expectedSize = size;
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
    if (percent > 0) showPercent(percent);
}

void TfrmStepTwo::showPercent(qint64 percent) {
    Image_processbar->resize(static_cast<int>(percent * Image_processborder->width() / 100),
                             Image_processbar->height());
    lbpencent->setText(QString::number(percent));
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
    failPackage();
}

void TfrmStepTwo::CheckAndUnpack() {
    const QString name = localFileName();
    const QString archive = packageFolder + QLatin1Char('/') + name;
    const QFileInfo file(archive);
    if (name.isEmpty() || !file.isFile() || file.size() != expectedSize) return failPackage();
    // An archive that would unpack outside Temp, or into something else than
    // it seems to hold, is not unpacked at all.
    if (platform::archiveProblem(archive)) return failPackage();
    platform::extractArchive(
        {QStringLiteral("x"), QStringLiteral("Temp/") + name, QStringLiteral("-oTemp")},
        platform::programFolder());
    if (!QFileInfo(packageFolder + QStringLiteral("/config/piclist.cfg")).isFile())
        return failPackage();
    InstallationStart();
}

// Download, check or unpack failed: the parts go, the failure page comes.
void TfrmStepTwo::failPackage() {
    deletePartFiles();
    if (auto* failure = qobject_cast<TfrmStepfour*>(session().page(shell::PageId::Stepfour)))
        failure->Label4->setText(kDownloadFailedText);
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
