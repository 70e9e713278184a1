#pragma once

#include <QEvent>
#include <QPointer>
#include <QProgressBar>
#include <QThread>
#include <QTimer>
#include <array>
#include <atomic>
#include <memory>

#include "flash/flashthread/tboot_1.h"
#include "net/download_percent.h"
#include "net/retry_schedule.h"
#include "net/thttpgetex.h"
#include "shell/upgrade_record.h"
#include "shell/wizard_page.h"

class BusyMarquee;

// Download and install page: downloads and unpacks the firmware package,
// then prepares the flash library on a thread of its own and starts the
// flash thread.
class TfrmStepTwo : public shell::WizardPage {
    Q_OBJECT
  public:
    explicit TfrmStepTwo(shell::Session& session);
    ~TfrmStepTwo() override;

    // The page's own messages.
    static inline const QEvent::Type kDownloadDone =
        static_cast<QEvent::Type>(QEvent::registerEventType());
    static inline const QEvent::Type kStartDownload =
        static_cast<QEvent::Type>(QEvent::registerEventType());
    static inline const QEvent::Type kBeginInstallation =
        static_cast<QEvent::Type>(QEvent::registerEventType());

    static inline const QString kDownloadFailedText =
        QStringLiteral("升级包下载失败。请选择【重试】重启软件，重试升级。");
    // The package or its unpacked files would not fit on the disk.
    static inline const QString kNoRoomText =
        QStringLiteral("磁盘空间不足，手机未改动。请清理磁盘后选择【重试】重试升级。");

    QLabel* sText;
    QLabel* Label2;
    QLabel* Image_alert;
    QLabel* Label4;
    QLabel* Label7;
    QLabel* Label8;
    QLabel* Label6;
    QLabel* lbCaption1;
    QLabel* lbxinghao;
    QLabel* stPerVer;
    QLabel* lbbanbenhao;
    TImageMEE* ImageMEE_ZEL;
    QLabel* Label3;
    QLabel* Label31;
    QLabel* Image_processborder;
    QLabel* Image_processbar;
    QLabel* lbpencent;
    QLabel* Label1;
    BusyMarquee* Image_PMD;
    std::array<QProgressBar*, 4> ProgressBars;
    THttpGetEx SfHttpGetEx;
    // The package's signature, fetched from beside it once the package is whole.
    THttpGetEx SignatureHttpGetEx;
    QTimer Timer_fail;

    QString packageFolder;
    qint64 expectedSize = 0;
    // The whole download's tries and the pauses between them.
    net::RetrySchedule downloadRetries;
    bool downloadActive = false;
    bool downloadFinished = false;
    bool installing = false;

    // The upgrade to download and install, from the phone check; called before the page shows.
    void takeUpgrade(const shell::UpgradeRecord& upgrade) { upgrade_ = upgrade; }
    // The upgrade with the percentage shown last, for the retry page.
    const shell::UpgradeRecord& upgrade() const { return upgrade_; }

    // Handlers and steps, public so that tests can drive them as events would.
    void FormShow();
    void StartPackageDownload();
    void SfHttpGetExGetFileSize(qint64 size);
    void SfHttpGetExProgress(qint64 position, qint64 max, int index);
    void SfHttpGetExComplete();
    void SfHttpGetExError();
    void FetchPackageSignature();
    void CheckAndUnpack();
    void InstallationStart();
    // After the installation's short pause: the page says it prepares the phone.
    void showPreparing();
    void BeginInstallation();
    void Timer_failTimer();
    void ImageMEE_closeClick() override;

    // The package's local file name: the last segment of its address when it
    // is a plain name, else empty (refused).
    QString localFileName() const;
    // First entry of Temp whose name begins with prefix; empty when none.
    QString TempFinder(const QString& prefix) const;

    // Main thread, once the preparation has passed: starts the flash thread
    // with what the page shows and the package's database file (empty when none).
    void startFlashThread(const QString& database);
    // For good: starts no further installation work, waits for a preparation under way (it
    // may be waiting for a message box on this thread), then abandons a running flash and
    // waits until the flash thread has ended.
    void endFlashThread();

  signals:
    // The preparation thread is about to start the flash thread; it looked
    // through Temp for the package's database file (empty when none).
    void flashThreadStarting(const QString& database);
    // The preparation thread found the package's image set unusable: the phone stays as it is.
    void preparationStopped();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;

  private:
    void buildControls();
    void bindDownloader();
    void bindSignatureDownloader();
    void aimDownloader();
    bool roomForDownload(qint64 size) const;
    // Stops the download for good before its body: the log says why, the failure page pageText.
    void stopDownload(const QString& why, const QString& pageText);
    // The failure-with-retry page 10 ms later, saying reason (empty: its own text).
    void showRetry(const QString& reason);
    QStringList partFiles() const;
    QString signatureFileName() const;
    void showPercent(qint64 percent);
    void runPreparation();
    bool preparationSucceeds();
    bool passesStartCheck();
    flash::FlashPageLink flashPageLink();
    void showInstalling();

    shell::UpgradeRecord upgrade_;
    download::ShownPercent shownPercent_;
    // The status line a notice of the flash thread covers.
    QString statusBeforeNotice_;
    QString failureReason_;
    std::unique_ptr<QThread> preparation_;
    bool closing_ = false;
    QPointer<flash::tboot_1> flashThread_;
};
