#pragma once

#include "shell/result_page.h"

// The success page: the new firmware's model and version, the success record,
// and on done the release notes when asked for.
class TForm_OK : public shell::ResultPage {
    Q_OBJECT
  public:
    explicit TForm_OK(shell::Session& session);

    static inline const QString kDataFilesIncompleteText =
        QStringLiteral("部分数据文件未能拷入手机，详见升级日志。");

    QLabel* Image_success;
    QLabel* Label3;
    QLabel* Label1;
    // Shown when not every data file of the package reached the phone.
    QLabel* lbDataNote;
    TImageMEE* Image_uncheck;
    TImageMEE* Image_check;
    QLabel* Label2;
    TImageMEE* ImageMEE_p1done;
    TImageMEE* ImageMEE_ZEL;
    QLabel* lbCaption1;
    QLabel* lbxinghao;
    QLabel* stPerVer;
    QLabel* lbbanbenhao;

    // Handlers, public so that tests can drive them as the events would.
    void FormShow();
    void Image_uncheckClick();
    void Image_checkClick();
    void ImageMEE_p1doneClick();

    TImageMEE* forwardButton() const override { return ImageMEE_p1done; }
    // Busy while the release notes are copied out of Temp.
    bool isIdle() const override { return !finishing_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void buildControls();
    void openReleaseNotesAndQuit();

    bool finishing_ = false;
};
