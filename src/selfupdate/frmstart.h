#pragma once

#include <QProgressBar>
#include <QTimer>
#include <array>

#include "net/download_percent.h"
#include "net/retry_schedule.h"
#include "net/thttpgetex.h"
#include "shell/wizard_page.h"

class BusyMarquee;

// Tool update check page: asks the upgrade server for a newer tool, offers
// it, downloads it into Tool_Temp and hands over to rellick.
class TfrmStartStep : public shell::WizardPage {
    Q_OBJECT
  public:
    explicit TfrmStartStep(shell::Session& session);

    enum ToolState { Checking = 1, UpdateOffered = 2, AnswerShownOrDownloading = 3 };

    QLabel* lbClose;
    QLabel* lbNotice;
    QLabel* lpjinggao;
    QLabel* Image_alert;
    BusyMarquee* Image_PMD;
    QLabel* Image_processborder;
    QLabel* Image_processbar;
    QLabel* lbpencent;
    QLabel* Label1;
    TImageMEE* ImageMEE_lost;
    TImageMEE* ImageMEEUpd;
    TImageMEE* ImageMEE_yh;
    TImageMEE* ImageMEE_p1next;
    std::array<QProgressBar*, 4> ProgressBars;
    THttpGetEx ToolHttpGetEx;
    // Fetches the archive's signature once the archive is complete.
    THttpGetEx SignatureHttpGetEx;
    QTimer tmrToolThread;

    QString archiveUrl;
    int toolCheckResult = 0;
    int toolState = Checking;
    // The archive download's tries and the pauses between them.
    net::RetrySchedule downloadRetries;
    download::ShownPercent shownPercent;
    bool downloading = false;
    bool updateFinished = false;

    // The question put to the upgrade server: 9 = a newer tool exists, 3 or 5
    // = none, -2 = the query failed, anything else = an unexpected answer.
    void CheckToolVersion();
    void ShowToolCheckResult(int result);

    TImageMEE* forwardButton() const override;
    bool isIdle() const override;
    std::optional<Offer> offer() const override;

    // Handlers, public so that tests can drive them as the events would.
    void FormShow();
    void tmrToolThreadTimer();
    void ImageMEEUpdClick();
    void ImageMEE_p1nextClick();
    void ImageMEE_yhClick();
    void ImageMEE_closeClick() override;
    void ToolHttpGetExProgress(qint64 position, qint64 max, int index);
    void ToolHttpGetExComplete();
    void ToolHttpGetExError();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    void bindDownloads();
    void startArchiveDownload();
    void fetchSignature();
    void signatureFetched();
    void finishUpdate();
    void startRellickAndEnd();
    void failUpdateForGood();
    void refuseAnnouncedOver(THttpGetEx& download, qint64 cap);
    void refuseUpdate(const QString& reason);
    void showDownloadLost();
    QString toolFolder() const;
};
