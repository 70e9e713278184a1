#include "wizard.h"

#include <QCoreApplication>

#include "app/frmmain.h"
#include "app/frmstep5.h"
#include "app/ok_wnd.h"
#include "flash/installpage/frmstep2.h"
#include "selfupdate/frmstart.h"
#include "server/frmstep1.h"
#include "shell/frmstep4.h"
#include "shell/wizard_flow.h"

namespace shell {
namespace {

template <typename Page>
std::unique_ptr<Page> build(Session& session, PageId id) {
    auto page = std::make_unique<Page>(session);
    session.registerPage(id, page.get());
    return page;
}

}  // namespace

Wizard::Wizard()
    : frmMain(build<TfrmMain>(session, PageId::Main)),
      frmStepOne(build<TfrmStepOne>(session, PageId::StepOne)),
      frmStepTwo(build<TfrmStepTwo>(session, PageId::StepTwo)),
      Form_OK(build<TForm_OK>(session, PageId::Ok)),
      frmStartStep(build<TfrmStartStep>(session, PageId::StartStep)),
      frmStepfour(build<TfrmStepfour>(session, PageId::Stepfour)),
      frmStepfive(build<TfrmStepfive>(session, PageId::Stepfive)) {
    const std::pair<PageId, WizardPage*> walk[] = {{PageId::Main, frmMain.get()},
                                                   {PageId::StartStep, frmStartStep.get()},
                                                   {PageId::StepOne, frmStepOne.get()},
                                                   {PageId::StepTwo, frmStepTwo.get()}};
    for (const auto& [id, page] : walk)
        QObject::connect(page, &WizardPage::ended, page,
                         [this, from = id](PageOutcome outcome, const QString& reason) {
                             follow(from, outcome, reason);
                         });
}

// The next page is told what it needs to show, then takes over.
void Wizard::follow(PageId from, PageOutcome outcome, const QString& reason) {
    const std::optional<PageId> to = nextPage(from, outcome);
    if (!to) return;
    if (outcome == PageOutcome::NewerFirmwareFound) frmStepTwo->takeUpgrade(frmStepOne->upgrade());
    if (outcome == PageOutcome::FailedWithRetry)
        frmStepfour->showFailure(frmStepTwo->upgrade(), reason);
    handOver(session.page(from), session.page(*to));
}

Wizard::~Wizard() {
    session.closeTheWindowsDoor();
    // The flash thread reports to several pages; it must end while they all live.
    frmStepTwo->endFlashThread();
    // What it said last reaches pages that all still live.
    QCoreApplication::sendPostedEvents();
    stopPhoneWorker();
}

// A worker still running would outlive the session and the pages it reports to.
void Wizard::stopPhoneWorker() {
    PhoneWorker* worker = session.phoneWorker.load();
    if (!worker) return;
    if (session.workerStopEvent) session.workerStopEvent->set();
    worker->requestTerminate();
    worker->waitUntilEnded();
    // It frees itself on this thread once it has ended: its end's notice, then the delete.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

std::array<WizardPage*, 7> Wizard::pages() const {
    return {frmMain.get(),      frmStepOne.get(),  frmStepTwo.get(), Form_OK.get(),
            frmStartStep.get(), frmStepfour.get(), frmStepfive.get()};
}

}  // namespace shell
