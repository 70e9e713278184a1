#pragma once

#include <QString>

#include "shell/session.h"

// The message boxes of the preparation, with their texts's message boxes, shown unchanged.
namespace flash::messages {

inline const QString kCaption = QStringLiteral("在线升级");
inline const QString kBusy = QStringLiteral("程序忙!不能加载升级配置文件.");
inline const QString kDaDamaged = QStringLiteral("升级配置文件损坏，请重新下载最新版本工具!");
inline const QString kLoadFailed = QStringLiteral("加载升级配置文件失败");
inline const QString kBadFormat = QStringLiteral("升级配置文件格式错误，请重新下载最新版本工具");

// Shown through the main thread; the caller waits for OK.
inline void warn(const shell::Session& session, const QString& text) {
    session.dialogs.showWarning(kCaption, text);
}

}  // namespace flash::messages
