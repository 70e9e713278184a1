#pragma once

#include "shell/wizard_page.h"

namespace shell {

// The phone picture with the model and version under it, on the result pages.
struct PhonePanel {
    TImageMEE* ImageMEE_ZEL;
    QLabel* lbCaption1;
    QLabel* lbxinghao;
    QLabel* stPerVer;
    QLabel* lbbanbenhao;
};

// A page at the end of the run: its close button and a system close both
// leave the tool, since there is no page to go back to.
class ResultPage : public WizardPage {
    Q_OBJECT
  public:
    using WizardPage::WizardPage;

    // The caption the toolkit's own message boxes carry on these pages.
    static inline const QString kMessageCaption = QStringLiteral("在线升级");

  protected:
    void ImageMEE_closeClick() override;
    void closeEvent(QCloseEvent* event) override;

    // The phone panel at its place; the version caption starts at versionCaptionX.
    PhonePanel addPhonePanel(int versionCaptionX);
    // A check box picture that reports clicks, like the pages' image buttons.
    TImageMEE* addCheckBoxPicture(const QString& name, bool checked, QRect geometry);
};

}  // namespace shell
