#pragma once

#include <QWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/manual_reset_event.h"
#include "platform/process.h"
#include "shell/flash_state.h"
#include "shell/identity_buffer.h"
#include "shell/metahandle.h"
#include "shell/phone_record.h"

namespace shell {

// The seven pages in the order they are created.
enum class PageId { Main, StepOne, StepTwo, Ok, StartStep, Stepfour, Stepfive };

// The phone worker as the shell sees it: asked to end, then waited for. It
// is never killed. It frees itself on the main thread once it has ended; a
// thread that will call it takes a hold on the main thread first, so that it
// never calls a worker already gone.
class PhoneWorker {
  public:
    virtual ~PhoneWorker() = default;
    virtual void hold() = 0;
    virtual void release() = 0;
    virtual void requestTerminate() = 0;
    virtual void waitUntilEnded() = 0;
    // False when it still runs once the limit has passed.
    virtual bool waitUntilEndedWithin(std::chrono::milliseconds limit) = 0;
};

// Ends the process with an exit code.
using ProcessTerminator = std::function<void(int exitCode)>;

// What the pages and workers of one run share. The wizard owns the one of the
// process and hands it to every page it builds; pages find each other here,
// so that each subsystem's page needs only this object, not the others'
// classes. Tests build a fresh one per case and replace the seams.
class Session {
  public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Set at the start of every quit; the welcome page's close then skips its question.
    std::atomic<bool> quitFlag{false};
    // Created the first time the welcome page is shown; tells the phone worker to end.
    std::unique_ptr<platform::ManualResetEvent> workerStopEvent;
    // Set by the stopper thread once the phone worker has ended.
    std::atomic<bool> workerStopped{false};
    // The running phone worker, started by the phone check page; it clears
    // this when it ends.
    std::atomic<PhoneWorker*> phoneWorker{nullptr};
    // The phone link's shared state (src/meta, target kestrup_scom, which
    // also holds their operations): the one META handle and the one
    // authentication handle of the process, the phone records (slot 1 is
    // the connected phone) and the identity text last given to the phone
    // check page.
    meta::CMETAHANDLE metaHandle;
    meta::CSLA sla;
    meta::PhoneTable phones;
    meta::IdentityBuffer identity;
    // The prepared state of the flash library (src/flash/flash_state.h): the
    // flash settings record, the image set's session record and the image
    // list, filled by the preparation thread (target kestrup_flashsettings)
    // and read by the flash thread once the preparation has finished.
    flash::FlashPreparation flash;
    // The tool's four-part file version (for example 0.3.0.9), compiled in.
    QString toolFileVersion;
    // Started by rellick after an update it refused or could not install
    // (argument --update-failed): this run offers no tool update, so that the
    // same update is not fetched and refused again and again.
    bool toolUpdateJustFailed = false;
    // Set by the flash thread when not every data file of the package reached the phone;
    // the success page says so.
    std::atomic<bool> dataFilesIncomplete{false};

    // Seams: message boxes, process starts, the fixed waits, the start-up
    // entries of the chip libraries (called on each welcome) and the end of
    // the process (by default at once, without waiting for workers).
    platform::Dialogs dialogs;
    // A worker's call that must wait for the window's thread.
    platform::WindowCalls windowCalls;
    platform::ProcessLauncher processes;
    platform::Clock clock;
    std::function<void()> libraryStartup;
    ProcessTerminator terminator;

    // As the window goes (on its thread): no worker waits for it any more, so the
    // teardown can wait for the workers.
    void closeTheWindowsDoor() {
        dialogs.closeTheDoor();
        windowCalls.closeTheDoor();
    }

    // The META connection as the backup, the restore and the connects take it.
    meta::MetaLink metaLink() { return {metaHandle, sla, clock}; }

    void registerPage(PageId id, QWidget* page);
    QWidget* page(PageId id) const;

    void runLibraryStartup() const;
    void terminateProcess(int exitCode) const;

  private:
    std::array<QWidget*, 7> pages_{};
};

}  // namespace shell
