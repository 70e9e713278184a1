#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <functional>

#include "flash_records.h"
#include "meta/port_wait.h"

namespace shell {
class Session;
}

namespace flash {

// What the flash thread asks of the install page. Each call is queued to the
// page's thread, in order; the flash thread does not wait for it.
struct FlashPageLink {
    QObject* page = nullptr;
    // The page switches from preparing to installing.
    std::function<void()> showInstalling;
    // One state of the progress bar and the percentage label.
    std::function<void(int barWidth, int label)> showBar;
    int borderWidth = 0;
    // "正在往手机中拷贝数据（copied/total）".
    std::function<void(int copied, int total)> showCopyCount;
    // Why the upgrade waits, over the status line; an empty text puts the
    // status line back.
    std::function<void(const QString& text)> showNotice;
    std::function<void()> showSuccess;
    std::function<void()> showUnrecoverable;
    // The failure-with-retry page; a non-empty reason replaces its text.
    std::function<void(const QString& reason)> showRetry;
};

// What the flash thread starts with: the package's database file and, from
// the upgrade record, the model and version shown.
struct FlashRunInputs {
    QString databaseFile;  // the package's NVRAM database file; empty when none
    QString phoneType;     // model label
    QString version;       // version label
};

// The flash thread: saves the phone's parameters, lets the phone worker end,
// waits for the boot-ROM port, flashes the prepared image set while its
// callbacks drive the page's progress, then restores the parameters, copies
// the package's data files and shows the result. It frees itself when it
// ends; nothing in the tool stops a running flash.
class tboot_1 : public QThread {
  public:
    // The retry page's texts when the upgrade stopped to keep the phone's data;
    // short enough for the page's two lines.
    static inline const QString kBackupFailedText =
        QStringLiteral("手机参数备份失败，手机未改动。请选择【重试】重试升级。");
    static inline const QString kRestoreFailedText =
        QStringLiteral("手机参数未能恢复，备份已保留。请选择【重试】修复手机。");
    static inline const QString kNoBackupToRepairText =
        QStringLiteral("本机没有该手机的参数备份，无法修复，请联系售后服务。");
    static inline const QString kAnotherPhoneText = QStringLiteral(
        "检测到另一部手机，手机未改动。请只连接需要升级的手机后选择【重试】重试升级。");
    static inline const QString kOpenUpgradeText =
        QStringLiteral("该手机上次升级未完成，备份已保留。请选择【重试】修复手机。");

    // Main thread: creates the thread, lets it free itself and starts it.
    static tboot_1* launch(shell::Session& session, FlashPageLink page, FlashRunInputs inputs);

    // The library's stop flag value that abandons a run; only the page's
    // teardown in tests uses it.
    void abandon();

  protected:
    void run() override;

  private:
    tboot_1(shell::Session& session, FlashPageLink page, FlashRunInputs inputs);

    void Execute();
    void flashRun();
    QString saveParameters();
    void stopPhoneWorker();
    meta::PortWait waitForBootRomPort();
    void flashFailed(std::int32_t status);
    void finishUpgrade();
    void failureEnd(const QString& reason);
    void showProgress();
    void runOnPage(std::function<void()> call) const;
    FlashCallbacks callbacks();

    static std::int32_t onStageStart(void* context);
    static std::int32_t onFormatStart(std::uint32_t nand, std::uint32_t begin, std::uint32_t length,
                                      void* context);
    static std::int32_t onByteProgress(std::uint8_t percent, std::uint32_t bytes,
                                       std::uint32_t total, void* context);
    static std::int32_t onBootLoaderProgress(std::uint8_t percent, std::uint32_t bytes,
                                             std::uint32_t total, void* context);
    static std::int32_t onFirmwareProgress(std::uint8_t percent, std::uint32_t bytes,
                                           std::uint32_t total, void* context);
    static std::int32_t onPercent(std::uint8_t percent, void* context);
    static std::int32_t onFormatReport(const void* report, void* context);
    static std::int32_t onDaReport(std::uint32_t value, void* context);
    static std::int32_t onNotice(void* context);
    static std::int32_t onComInit(std::intptr_t comHandle, void* context);
    static std::int32_t onBootRomStage(std::uintptr_t link, std::uintptr_t target, void* context);

    shell::Session& session_;
    const FlashPageLink page_;
    const FlashRunInputs inputs_;
    FlashRecords records_;
    std::atomic<std::uint8_t> progressPercent_{0};
    int dataFileCount_ = 0;
};

}  // namespace flash
