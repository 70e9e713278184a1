/*
 * Runs one firmware upgrade on its own thread: it saves the phone's parameters, stops the phone
 * worker, waits for a single boot-ROM port, then hands prepared records and a table of static
 * callbacks to the flash library's blocking run. The callbacks get the thread as their context and
 * record the library's percent in progressPercent_, but only firmware progress becomes bar steps
 * on the page. Every page update goes through runOnPage as a queued call, so the flash never waits
 * for the window. After a good flash the parameters are restored and the data files copied, and
 * each path ends by telling the page success, unrecoverable or retry.
 */
#include "tboot_1.h"

#include <QLoggingCategory>
#include <atomic>

#include "boot_rom_pulldown.h"
#include "flash/datacopy/data_copy.h"
#include "meta/backup.h"
#include "meta/meta_link.h"
#include "meta/port_wait.h"
#include "meta/release.h"
#include "oxford_bridge.h"
#include "platform/program_folder.h"
#include "progress_display.h"
#include "shell/session.h"
#include "shell/upgrade_record.h"

Q_LOGGING_CATEGORY(lcFlash, "kestrup.flash")

namespace flash {
namespace {

// The boot-ROM-stage callback's context is the boot result's stage word, not
// the thread; the running flash thread is found here instead.
thread_local tboot_1* runningFlash = nullptr;

// The context is the this pointer that callbacks() places last in the table, except in
// onBootRomStage.
tboot_1* self(void* context) { return static_cast<tboot_1*>(context); }

}  // namespace

// Called on the main thread; deleteLater on finished frees the object once run has returned, so
// the returned pointer is good only while the thread lives.
tboot_1* tboot_1::launch(shell::Session& session, FlashPageLink page, FlashRunInputs inputs) {
    auto* thread = new tboot_1(session, std::move(page), std::move(inputs));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}

tboot_1::tboot_1(shell::Session& session, FlashPageLink page, FlashRunInputs inputs)
    : session_(session), page_(std::move(page)), inputs_(std::move(inputs)) {}

void tboot_1::abandon() {
    // Writes through an atomic view of the same int whose address flashRun hands to the library,
    // so a running flash sees the request.
    std::atomic_ref<std::int32_t>(session_.flash.stopFlag).store(brom::kStopRequest);
}

void tboot_1::run() { Execute(); }

void tboot_1::Execute() {
    // runningFlash is set for the whole run so that onBootRomStage, whose context is not the
    // thread, can find it; the stop flag is cleared afterwards so that a leftover request does not
    // stop the next run.
    runningFlash = this;
    progressPercent_ = 0;
    flashRun();
    runningFlash = nullptr;
    std::atomic_ref<std::int32_t>(session_.flash.stopFlag).store(0);
}

void tboot_1::flashRun() {
    // Counted first so that finishUpgrade knows the total it shows.
    dataFileCount_ = CountDataFiles(platform::programFolder());
    // The save runs before the worker is stopped, since the worker ends META mode; the worker is
    // stopped even after a failed save, and only then does the failure end the run.
    const QString notSaved = saveParameters();
    stopPhoneWorker();
    if (!notSaved.isEmpty()) return failureEnd(notSaved);
    const meta::PortWait bootRom = waitForBootRomPort();
    // Two or more phones give the other-phone text; no single phone gives the retry page with its
    // own text (empty reason).
    if (bootRom.morePhones()) return failureEnd(kAnotherPhoneText);
    if (!bootRom.onePhone()) return failureEnd({});
    // If the flash cannot be marked as started, the phone is not flashed, and the page shows the
    // backup failure.
    if (const platform::Status marked = meta::markFlashStarted(session_.phones.phoneRecord());
        !marked) {
        qCWarning(lcFlash).noquote() << marked.failure().within(QStringLiteral("flash")).text();
        return failureEnd(kBackupFailedText);
    }
    runOnPage(page_.showInstalling);
    // The records take the port chosen in waitForBootRomPort and the callback table.
    fillFlashRecords(records_, session_.flash, callbacks());
    qCInfo(lcFlash) << "flashing through port" << session_.flash.settings.comPort;
    // Blocks this thread until the library returns; it gets the stop flag's address so that
    // abandon reaches it.
    const std::int32_t result =
        brom::bromFlashRun(&records_.com, &records_.boot, &records_.bootResult, &records_.flash,
                           &records_.flashResult, &session_.flash.stopFlag);
    if (result != 0) return flashFailed(result);
    finishUpgrade();
}

// A phone whose parameters nothing saved whole is not flashed: a flash would
// blank its calibration and IMEIs for good. Empty when they are saved, else
// the retry page's reason.
QString tboot_1::saveParameters() {
    // A repair makes no new backup: only an earlier backup that is whole allows the flash.
    if (session_.phones.phoneRecord().repairing) {
        const bool adopted = meta::adoptEarlierBackup(session_.phones.phoneRecord());
        qCInfo(lcFlash) << "repair: the earlier backup" << (adopted ? "is" : "is not") << "whole";
        return adopted ? QString() : kNoBackupToRepairText;
    }
    const meta::BackupOutcome outcome = meta::Backup(
        session_.metaLink(), session_.phones.phoneRecord(), meta::PhoneTable::kConnectedSlot,
        inputs_.databaseFile, inputs_.phoneType, inputs_.version);
    qCInfo(lcFlash) << "backup: folder" << outcome.folderSaved << "detailed"
                    << outcome.detailedSaved << "open upgrade" << outcome.openUpgrade;
    if (outcome.writeFailure)
        qCWarning(lcFlash).noquote() << "backup:" << outcome.writeFailure->text();
    // Checked before completeness, so even a complete backup is refused when the last upgrade is
    // still open.
    if (outcome.openUpgrade) return kOpenUpgradeText;
    return outcome.complete() ? QString() : kBackupFailedText;
}

// The worker ends the phone's META mode; the flash must not meet a connect
// it may still be making to the same phone.
void tboot_1::stopPhoneWorker() {
    // The stop event goes first; the worker pointer is then read and held inside a call on the
    // window's thread.
    if (session_.workerStopEvent) session_.workerStopEvent->set();
    shell::PhoneWorker* worker = nullptr;
    const bool held = session_.windowCalls.runAndWait(page_.page, [this, &worker] {
        worker = session_.phoneWorker.load();
        if (worker) worker->hold();
    });
    // held is false when the window call did not run; with no worker there is nothing to wait for.
    if (!held || !worker) return;
    worker->waitUntilEnded();
    // Pairs with the hold taken in the window call.
    worker->release();
}

// The identified phone, out of META mode, shows its port; another phone
// showing one too could be the one the flash reaches.
meta::PortWait tboot_1::waitForBootRomPort() {
    const meta::PortWait wait = meta::waitForPhonePort(this);
    qCInfo(lcFlash) << "boot-ROM port wait:" << wait.status << "port" << wait.port << "phones"
                    << wait.phones;
    // The port is kept only when exactly one phone answered, narrowed to the settings' 16-bit
    // field.
    if (wait.onePhone()) session_.flash.settings.comPort = static_cast<std::uint16_t>(wait.port);
    return wait;
}

// Without a boot loader written the phone still boots its old firmware and
// can be tried again; with a boot loader partly written it cannot.
void tboot_1::flashFailed(std::int32_t status) {
    qCWarning(lcFlash).nospace() << "flash through port " << session_.flash.settings.comPort
                                 << ": the library's status " << status << "; boot-loader at "
                                 << session_.flash.bootLoaderPercent << " %";
    // Only a boot loader reported at exactly 100 % leads to the retry page; any other value, 0
    // included, shows the unrecoverable page.
    if (session_.flash.bootLoaderPercent == 100) return failureEnd({});
    runOnPage(page_.showUnrecoverable);
}

void tboot_1::finishUpgrade() {
    // Shows 0 of the total before the restore, so the label counts up from the start.
    if (dataFileCount_ > 0)
        runOnPage([show = page_.showCopyCount, total = dataFileCount_] { show(0, total); });
    // Passes the restore's wait texts to the page's status line, queued like every other update.
    const meta::WaitNotice notice = [this](const QString& text) {
        runOnPage([show = page_.showNotice, text] { show(text); });
    };
    const bool restored = meta::Restore(session_.metaLink(), session_.phones.phoneRecord(),
                                        meta::PhoneTable::kConnectedSlot, notice);
    qCInfo(lcFlash) << (restored ? "restore: the parameters are written back" : "restore: failed");
    if (restored) {
        const meta::MetaHandle h = session_.metaHandle.handle();
        const CopyProgress progress = [this](int copied, int total) {
            runOnPage([show = page_.showCopyCount, copied, total] { show(copied, total); });
        };
        // A dataCopyFlag of 1 selects the full copy; any other value selects the simple one.
        const meta::ChipStatus copied =
            session_.phones.phoneRecord().dataCopyFlag == 1
                ? FullDataCopy(h, platform::programFolder(), progress)
                : SimpleDataCopy(h, platform::programFolder(), progress);
        qCInfo(lcFlash) << "data copy:" << copied;
        // Any non-zero chip status marks the data files as incomplete.
        session_.dataFilesIncomplete = copied != 0;
        // The bar runs to its end only after a good restore.
        for (const BarStep& step : finishingSteps())
            runOnPage([show = page_.showBar, step] { show(step.barWidth, step.label); });
    }
    // META mode is ended except for service models, and the handles are released whether or not
    // the restore worked, before the result is shown.
    if (!shell::isServiceModel(inputs_.phoneType)) meta::endMetaMode(session_.metaHandle.handle());
    FlashSettings& settings = session_.flash.settings;
    meta::releaseHandles(session_.metaLink(), &settings.daHandle, &settings.authHandle);
    if (!restored) return failureEnd(kRestoreFailedText);
    runOnPage(page_.showSuccess);
}

void tboot_1::failureEnd(const QString& reason) {
    runOnPage([show = page_.showRetry, reason] { show(reason); });
}

void tboot_1::showProgress() {
    // Read once, so that every step of one redraw comes from the same percent.
    const int percent = progressPercent_;
    for (const BarStep& step : progressSteps(percent, page_.borderWidth))
        runOnPage([show = page_.showBar, step] { show(step.barWidth, step.label); });
}

// Queued, in order: the flash never waits for the window. Each call holds what it
// shows, so it outlives this thread; it is dropped when the page has gone.
void tboot_1::runOnPage(std::function<void()> call) const {
    QMetaObject::invokeMethod(page_.page, std::move(call), Qt::QueuedConnection);
}

// Aggregate order must match FlashCallbacks' fields; this comes last as the context each callback
// receives.
FlashCallbacks tboot_1::callbacks() {
    return {&onStageStart,       &onFormatStart, &onByteProgress, &onBootLoaderProgress,
            &onFirmwareProgress, &onPercent,     &onFormatReport, &onDaReport,
            &onNotice,           &onComInit,     &onBootRomStage, this};
}

std::int32_t tboot_1::onStageStart(void* context) {
    // Each new stage starts the percent again from 0.
    self(context)->progressPercent_ = 0;
    return 0;
}

std::int32_t tboot_1::onFormatStart(std::uint32_t, std::uint32_t, std::uint32_t, void* context) {
    return onStageStart(context);
}

std::int32_t tboot_1::onByteProgress(std::uint8_t percent, std::uint32_t, std::uint32_t,
                                     void* context) {
    // Stores only; the page is not redrawn for byte progress.
    self(context)->progressPercent_ = percent;
    return 0;
}

std::int32_t tboot_1::onBootLoaderProgress(std::uint8_t percent, std::uint32_t, std::uint32_t,
                                           void* context) {
    self(context)->progressPercent_ = percent;
    // Kept in the session so that flashFailed can tell how far the boot loader got.
    self(context)->session_.flash.bootLoaderPercent = percent;
    return 0;
}

std::int32_t tboot_1::onFirmwareProgress(std::uint8_t percent, std::uint32_t, std::uint32_t,
                                         void* context) {
    self(context)->progressPercent_ = percent;
    // Only firmware progress redraws the bar, on this thread, through queued page calls.
    self(context)->showProgress();
    return 0;
}

std::int32_t tboot_1::onPercent(std::uint8_t percent, void* context) {
    self(context)->progressPercent_ = percent;
    return 0;
}

// These reports are acknowledged with 0 and otherwise ignored.
std::int32_t tboot_1::onFormatReport(const void*, void*) { return 0; }

std::int32_t tboot_1::onDaReport(std::uint32_t, void*) { return 0; }

std::int32_t tboot_1::onNotice(void*) { return 0; }

std::int32_t tboot_1::onComInit(std::intptr_t comHandle, void* context) {
    // The bridge's power-on result goes back to the library as this callback's result.
    return oxfordPowerOn(comHandle, self(context)->session_.clock);
}

std::int32_t tboot_1::onBootRomStage(std::uintptr_t link, std::uintptr_t target, void* context) {
    // Here the context is the boot result's stage word, not the thread.
    const auto* stage = static_cast<const std::uint32_t*>(context);
    // Returns 0 without a pull-down when no flash runs on the calling thread or the GPIO17 setting
    // is off.
    if (!runningFlash || !runningFlash->session_.flash.settings.pullDownGpio17) return 0;
    return pullDownAtBootRomStage(link, target, *stage);
}

}  // namespace flash
