#pragma once

#include <QObject>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "meta/failure_record.h"
#include "meta/repair_offer.h"
#include "shell/session.h"

namespace meta {

// The phone check page as the phone worker reaches it. The worker never
// touches the page's widgets: it posts events to it and has it run calls.
struct CheckPageLink {
    // Receives PhoneIdentityEvent (phone_events.h), posted. Lives on the main
    // thread and outlives the worker.
    QObject* page = nullptr;
    // Disables the page's two check timers (out_Timer and out_Timer2). The
    // worker has it run on the page's thread and waits until it has returned
    // before it asks the user about a failure record, so that the check
    // time-out cannot open its warning over the question.
    std::function<void()> disableCheckTimers;
};

// The phone worker. It waits for the phone's USB port, connects in META mode,
// posts the phone's software version to the check page and then holds the
// connection, for the backup, until the worker stop event is set; then it
// ends the phone's META mode. A phone whose earlier upgrade flashed it and
// never finished its restore is offered the repair from its own records
// (repair_offer.h): one that answers by its IMEI or, blank, by its model; one
// that does not answer at all, every such record in turn. A phone whose
// version cannot be read is let go (META mode ended); once it has been pulled
// out, the worker waits for it again, as the check page's warning tells the
// owner.
//
// It is never killed: a terminate request and the stop event are looked at
// before every detection round, so it ends once the running port wait or
// connect returns. It frees itself on the main thread when it has ended.
class Scom : public QThread, public shell::PhoneWorker {
  public:
    // Main thread: prepares the authentication and META handles, becomes the
    // session's phone worker and starts.
    static Scom* launch(shell::Session& session, CheckPageLink page);

    // Said once while more than one phone shows its port; none is connected.
    static inline const QString kMorePhonesText = QStringLiteral(
        "检测到多部手机连接到电脑，请只保留需要升级的手机，拔下其他手机后选择【确定】继续。");

    void hold() override { ++callers_; }
    void release() override { --callers_; }
    void requestTerminate() override;
    void waitUntilEnded() override;
    bool waitUntilEndedWithin(std::chrono::milliseconds limit) override;

    // Status of the last connect or version read.
    std::int32_t lastResult() const { return lastResult_; }

  protected:
    void run() override;

  private:
    Scom(shell::Session& session, CheckPageLink page);

    bool shouldEnd() const;
    enum class Identification { Posted, Repairing, RepairDeclined, VersionUnread };
    Identification identifyConnectedPhone();
    void waitUntilUnplugged();
    std::optional<QString> readFirstImei();
    std::optional<QString> readVersion();
    void tellOfMorePhones();
    void postIdentity(const QString& text);
    std::vector<FailureRecord> repairsOffered(const PhoneSeen& phone) const;
    // False when the user declined every repair offered: the tool is to restart.
    bool offerRepair(const std::vector<FailureRecord>& records);
    void restartTool();
    void runOnPage(const std::function<void()>& call) const;
    void freeWhenUnused();

    shell::Session& session_;
    const CheckPageLink page_;
    std::atomic<std::int32_t> lastResult_{0};
    // Stopper calls in progress; the worker is freed only when there are none.
    std::atomic<int> callers_{0};
};

}  // namespace meta
