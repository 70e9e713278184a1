#include "scom.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstring>

#include "common/unitly.h"
#include "meta/backup_digest.h"
#include "meta/calibration_files.h"
#include "meta/call_timeouts.h"
#include "meta/failure_record.h"
#include "meta/meta_link.h"
#include "meta/phone_events.h"
#include "meta/port_wait.h"
#include "meta/repair_offer.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"
#include "shell/restart/restart_tool.h"

namespace meta {
namespace {

// A look at the bus short enough to notice soon that the phone was pulled.
constexpr std::chrono::milliseconds kUnplugLook{1000};
const QString kCaption = QStringLiteral("在线升级");

// Counts the stopper's calls while they run.
class CallerScope {
  public:
    explicit CallerScope(std::atomic<int>& callers) : callers_(callers) { ++callers_; }
    ~CallerScope() { --callers_; }
    CallerScope(const CallerScope&) = delete;
    CallerScope& operator=(const CallerScope&) = delete;

  private:
    std::atomic<int>& callers_;
};

}  // namespace

Scom::Scom(shell::Session& session, CheckPageLink page)
    : session_(session), page_(std::move(page)) {
    if (!session_.sla.create())
        session_.dialogs.showMessage(QStringLiteral("Fail"),
                                     QStringLiteral("Create authentication handle fail"));
    session_.metaHandle.obtain();
}

Scom* Scom::launch(shell::Session& session, CheckPageLink page) {
    // The welcome page makes the stop event when it is first shown.
    if (!session.workerStopEvent)
        session.workerStopEvent = std::make_unique<platform::ManualResetEvent>();
    auto* worker = new Scom(session, std::move(page));
    session.phoneWorker = worker;
    connect(worker, &QThread::finished, worker, [worker] { worker->freeWhenUnused(); });
    worker->start();
    return worker;
}

void Scom::requestTerminate() {
    const CallerScope scope(callers_);
    requestInterruption();
}

void Scom::waitUntilEnded() {
    const CallerScope scope(callers_);
    wait();
}

bool Scom::waitUntilEndedWithin(std::chrono::milliseconds limit) {
    const CallerScope scope(callers_);
    return wait(QDeadlineTimer(limit));
}

bool Scom::shouldEnd() const {
    return isInterruptionRequested() || session_.workerStopEvent->isSet();
}

void Scom::run() {
    PhoneRecord& phone = session_.phones.phoneRecord();
    phone.portNumber = 0;
    prepareUsbPortDetection();
    bool toldOfMorePhones = false;
    while (!shouldEnd()) {
        const PortWait wait = waitForPhonePort(this);
        if (wait.morePhones() && !toldOfMorePhones) tellOfMorePhones();
        toldOfMorePhones = wait.morePhones();
        if (!wait.onePhone()) continue;
        std::uint32_t chipType = 0;
        lastResult_ = connectInMetaMode(session_.metaLink(), wait.port, &chipType);
        if (lastResult_ == 0) {
            phone.chipType = chipType;
            // The connection now belongs to the backup; the flash thread sets
            // the event once it is done with it.
            const Identification identified = identifyConnectedPhone();
            if (identified == Identification::VersionUnread) {
                // The check page's warning asks the owner to plug the phone in
                // again; it is read afresh once that is done.
                endMetaMode(session_.metaHandle.handle());
                waitUntilUnplugged();
                continue;
            }
            const bool goesOn = identified != Identification::RepairDeclined;
            if (goesOn) session_.workerStopEvent->wait();
            // A phone left in META mode is not seen by a restarted tool.
            endMetaMode(session_.metaHandle.handle());
            if (!goesOn) restartTool();
            return;
        }
        if (!offerRepair(repairsOffered(PhoneSeen{}))) return restartTool();
    }
}

// A phone flashed by an upgrade whose restore did not finish answers in META
// mode, with its IMEI blank or already back; only its own records can finish it.
Scom::Identification Scom::identifyConnectedPhone() {
    const std::optional<QString> version = readVersion();
    const std::optional<QString> imei = readFirstImei();
    const PhoneSeen seen{true, imei.has_value(), imei.value_or(QString()),
                         version ? modelCodeOfVersionText(*version) : QString()};
    const std::vector<FailureRecord> records = repairsOffered(seen);
    if (!records.empty())
        return offerRepair(records) ? Identification::Repairing : Identification::RepairDeclined;
    // Nothing to post on failure: the check page's time-out tells the user.
    if (!version) return Identification::VersionUnread;
    postIdentity(*version);
    return Identification::Posted;
}

// Until no phone shows its port any more, or the worker is to end.
void Scom::waitUntilUnplugged() {
    while (!shouldEnd() && waitForPhonePort(this, kUnplugLook).anyPortShown())
        BusyWait(session_.clock, 1);
}

// The first IMEI tells which failure record belongs to this phone; none when unread.
std::optional<QString> Scom::readFirstImei() {
    ImeiText imei{};
    if (appReadImei(session_.metaHandle.handle(), kRecordTimeoutMs, &imei) != 0)
        return std::nullopt;
    return imeiText(imei);
}

std::optional<QString> Scom::readVersion() {
    VersionRecord record;
    lastResult_ = appReadVersion(session_.metaHandle.handle(), kQueryTimeoutMs, &record);
    if (lastResult_ != 0) return std::nullopt;
    const auto length = strnlen(record.softwareVersion, sizeof record.softwareVersion);
    return platform::decodeOutsideText(
        QByteArray(record.softwareVersion, static_cast<qsizetype>(length)));
}

// Which phone to upgrade is the owner's choice; the worker waits until one is left.
void Scom::tellOfMorePhones() { session_.dialogs.showMessage(kCaption, kMorePhonesText); }

void Scom::postIdentity(const QString& text) {
    // The identity buffer cuts texts over 63 bytes; the page gets what it kept.
    QCoreApplication::postEvent(page_.page, new PhoneIdentityEvent(session_.identity.store(text)));
}

std::vector<FailureRecord> Scom::repairsOffered(const PhoneSeen& phone) const {
    const QString home = platform::programFolder();
    return recordsToOffer(
        failureRecords(home), phone,
        [&home](const FailureRecord& record) { return recordModelCode(record, home); },
        [&home](const FailureRecord& record) { return backupIsWhole(home, record); });
}

// Newest first, one question each; true when one was accepted or none was
// there to ask.
bool Scom::offerRepair(const std::vector<FailureRecord>& records) {
    if (records.empty()) return true;
    if (page_.disableCheckTimers) runOnPage(page_.disableCheckTimers);
    for (const FailureRecord& record : records) {
        if (!session_.dialogs.askOkCancel(kCaption, repairQuestion(record))) continue;
        takeImei(record, session_.phones.phoneRecord());
        session_.phones.phoneRecord().repairing = true;
        postIdentity(repairIdentity(record, platform::programFolder()));
        return true;
    }
    return false;
}

// Queued, not waited for: the restart first waits for this worker to end.
void Scom::restartTool() {
    shell::Session& session = session_;
    QMetaObject::invokeMethod(
        page_.page, [&session] { shell::restartTool(session); }, Qt::QueuedConnection);
}

// Waited for: no check timer of the page may act once the question is on its way.
void Scom::runOnPage(const std::function<void()>& call) const {
    session_.windowCalls.runAndWait(page_.page, call);
}

void Scom::freeWhenUnused() {
    shell::PhoneWorker* self = this;
    session_.phoneWorker.compare_exchange_strong(self, nullptr);
    // A stopper may still hold it, or be on its way out of waitUntilEnded.
    if (callers_ > 0) {
        QTimer::singleShot(1, this, [this] { freeWhenUnused(); });
        return;
    }
    deleteLater();
}

}  // namespace meta
