#pragma once

#include <QComboBox>
#include <QTimer>
#include <functional>
#include <optional>

#include "net/server_settings.h"
#include "shell/upgrade_record.h"
#include "shell/wizard_page.h"

class BusyMarquee;
class ReleaseNotesView;

// Phone check and firmware query page: starts the phone worker, shows the
// phone's model and version, offers the newer firmware versions with their
// release notes and asks for the package address of the chosen one.
class TfrmStepOne : public shell::WizardPage {
    Q_OBJECT
  public:
    explicit TfrmStepOne(shell::Session& session);

    enum CheckState { Checking = 1, VersionsOffered = 2, FinalMessage = 3 };

    // The placeholder every query carries instead of the phone's own IMEI.
    static inline const QString kPlaceholderImei = QStringLiteral("123456789123456");

    QLabel* lbCaption3;
    QLabel* lbCaption2;
    QLabel* Image_alert;
    QLabel* Image_notic;
    BusyMarquee* Image_PMD;
    QLabel* lbCaption21;
    QLabel* lbCaption22;
    QLabel* Label1;
    QLabel* lbCaption1;
    QLabel* lbxinghao;
    QLabel* stPerVer;
    QLabel* lbbanbenhao;
    TImageMEE* ImageMEE_ZEL;
    QComboBox* Cbbchssf;
    TImageMEE* ImageMEE_NF;
    TImageMEE* ImageMEEUpd;
    TImageMEE* ImageMEE_p1cancel;
    TImageMEE* ImageMEE_p1next;
    TImageMEE* ImageMEEFH;
    QLabel* lbxtxbb;
    ReleaseNotesView* CppWebBrowserXTX;
    QTimer tmrThread;
    QTimer out_Timer;
    QTimer out_Timer2;

    QString modelCode;
    QString versionHead;
    QString versionTail;
    QString identity;
    int listResult = 0;
    int checkState = Checking;
    bool checking = false;
    bool timeoutShown = false;
    QString listText;
    QString notesUrl;
    int versionCount = 0;

    // The worker's identity text: an optional tag and "*", the model code,
    // "_" and the software version.
    void OnPhoneIdentity(const QString& text);
    void OnIdentityReady();

    // The server questions run aside; each answer comes back to the page's thread.
    void QueryVersionList(const QString& imei, const QString& model, const QString& vnum);
    void ShowVersionNotes(const QString& imei, const QString& model, const QString& vnum);
    void QueryPackageUrl(const QString& imei, const QString& model, const QString& vnum);
    void OnVersionList(const std::optional<QByteArray>& body);
    void OnPackageUrl(int result);

    // The upgrade this check made, for the wizard to hand to the install page.
    const shell::UpgradeRecord& upgrade() const { return upgrade_; }

    // Handlers, public so that tests can drive them as the events would.
    void FormShow();
    void tmrThreadTimer();
    void out_TimerTimer();
    void out_Timer2Timer();
    void ImageMEE_NFClick();
    void ImageMEEFHClick();
    void ImageMEEUpdClick();
    void ImageMEE_p1nextClick();
    void ImageMEE_p1cancelClick();
    void ImageMEE_closeClick() override;

    TImageMEE* forwardButton() const override;
    bool isIdle() const override;
    bool selectOption(const QString& option) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;

  private:
    void buildControls();
    void bindTimers();
    void offerVersions();
    void showFinalMessage(const QString& message);
    void stopCheckTimers();
    void setOfferVisible(bool visible);
    QString queryPath(const QString& kind, const QString& imei, const QString& model,
                      const QString& vnum, const QString& upvnum = {}) const;
    QString chosenVersion() const;
    void askServerAside(net::ServerRole role, const QString& path,
                        std::function<void(const std::optional<QByteArray>&)> answered);
    int versionListResult(const std::optional<QByteArray>& body);
    int packageUrlResult(const std::optional<QByteArray>& body);
    void startPhoneWorker();

    shell::UpgradeRecord upgrade_;
};
