// The install page's side of the flash thread: what it starts it with and
// what it shows for it.
#include "flash/flashthread/tboot_1.h"
#include "frmstep2.h"
#include "shell/busy_marquee.h"
#include "shell/session.h"
#include "shell/wizard_flow.h"

void TfrmStepTwo::startFlashThread(const QString& database) {
    if (closing_) return;
    flash::FlashRunInputs inputs{
        database,
        upgrade_.modelName,
        upgrade_.version,
    };
    flashThread_ = flash::tboot_1::launch(session(), flashPageLink(), std::move(inputs));
}

flash::FlashPageLink TfrmStepTwo::flashPageLink() {
    flash::FlashPageLink link;
    link.page = this;
    link.borderWidth = Image_processborder->width();
    link.showInstalling = [this] { showInstalling(); };
    link.showBar = [this](int barWidth, int label) {
        if (barWidth >= 0) Image_processbar->resize(barWidth, Image_processbar->height());
        lbpencent->setText(QString::number(label));
        upgrade_.percentShown = label;
        emit progressShown(label);
    };
    link.showCopyCount = [this](int copied, int total) {
        Label3->setText(QStringLiteral("正在往手机中拷贝数据（%1/%2）").arg(copied).arg(total));
        Label3->resize(250, Label3->height());
    };
    link.showNotice = [this](const QString& text) {
        if (text.isEmpty()) {
            Label3->setText(statusBeforeNotice_);
            return;
        }
        if (Label3->text() != text) statusBeforeNotice_ = Label3->text();
        Label3->setText(text);
        Label3->adjustSize();
    };
    link.showSuccess = [this] { end(shell::PageOutcome::Upgraded); };
    link.showUnrecoverable = [this] { end(shell::PageOutcome::Unrecoverable); };
    link.showRetry = [this](const QString& reason) { showRetry(reason); };
    return link;
}

void TfrmStepTwo::showInstalling() {
    Label3->setText(QStringLiteral("正在安装软件到手机"));
    Label3->show();
    Label31->hide();
    Label6->show();
    Image_PMD->hide();
    Image_processborder->show();
    Image_processbar->show();
}

void TfrmStepTwo::endFlashThread() {
    // Nothing new starts once the pages are going; a preparation under way ends first.
    // Neither waits for this thread any more: the door is closed.
    closing_ = true;
    session().closeTheWindowsDoor();
    if (preparation_) preparation_->wait();
    if (!flashThread_) return;
    flashThread_->abandon();
    flashThread_->wait();
}
