#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <functional>
#include <memory>
#include <ostream>

#include "core/package.h"
#include "shell/session.h"
#include "support/temp_folder.h"
#include "virtual_phone.h"

// The flash settings' warnings.
inline const QString kBusy = QStringLiteral("在线升级: 程序忙!不能加载升级配置文件.");
inline const QString kBadFormat =
    QStringLiteral("在线升级: 升级配置文件格式错误，请重新下载最新版本工具");

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '[' << texts.join(QStringLiteral(" | ")).toStdString() << ']';
}

// A fresh session in a fresh program folder, with a phone plugged on a bus of
// its own so that the flash library's calls are traced. Boxes are answered OK
// and recorded.
class FlashSettingsTest : public ::testing::Test {
  protected:
    FlashSettingsTest();
    ~FlashSettingsTest() override;

    QString home(const QString& relative = {}) const { return home_.file(relative); }
    void writeSettings(const QString& text) const;
    // A package tree written straight into Temp/ (no archive).
    void writePackage(const phonesim::PackageOptions& options) const;
    // The traced calls of these flash ordinals, "47 length=1024 -> 0", in order.
    QStringList calls(const QStringList& ordinals) const;
    // Runs work on a thread of its own while the main thread answers boxes.
    void runOnPreparationThread(const std::function<void()>& work) const;

    TempFolder home_;
    VirtualBus bus_;
    std::unique_ptr<shell::Session> session_;
    QStringList boxes_;
    bool boxOffMainThread_ = false;
};
