/*
 * Records socket failures and writes timestamped lines to a log file, and pauses on a clock.
 * ReportSocketError stores the code in the shared atomic and passes that code's own text to
 * WriteLog.
 */
#include "unitly.h"

#include <QDateTime>
#include <QLocale>
#include <chrono>
#include <cstdio>

#include "platform/clock.h"

// Starts at 0, which socketErrorText also maps to a message.
std::atomic<std::int32_t> SocketErrorCode{0};

QString socketErrorText(std::int32_t code) {
    switch (code) {
        case 0:
            return QStringLiteral("InterNet连接错误,请检测网线连接状态或网卡是否工作");
        case 1:
            return QStringLiteral("InterNet 连接错误,确认连接InterNet状态");
        case 1000:
            return QStringLiteral("无法装载Socket库.!");
        case 1001:
            return QStringLiteral("无法找到合适的Socket库.!");
        case 1002:
            return QStringLiteral("socket初始化失败!");
        case 1003:
            return QStringLiteral("根据主机名获得IP地址失败!");
        case 1004:
            return QStringLiteral("connect执行失败!");
        case 1005:
            return QStringLiteral("发送请求头!");
        case 1006:
            return QStringLiteral("关闭Socket 失败 !");
        case 1007:
            return QStringLiteral("服务器没有准备好!");
        case 1008:
            return QStringLiteral("服务器连接失败 !");
        case 1009:
            return QStringLiteral("Socket 连接中断 !");
        // An unknown code gives empty text, so its log entry holds only the date and time.
        default:
            return {};
    }
}

void ReportSocketError(std::int32_t code) {
    SocketErrorCode = code;
    WriteLog(socketErrorText(code));
}

void WriteLog(const QString& text) {
    const QDateTime now = QDateTime::currentDateTime();
    // The locale's long time format names the zone, and some locales put words
    // into it; the log wants the bare clock time.
    const QString entry =
        QStringLiteral("\r\n") + QLocale().toString(now.date(), QLocale::ShortFormat) + ' ' +
        now.time().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("    ") + text;
    // "a+" creates the file when it is missing and appends to it; reopening for each entry means
    // no handle outlives the call.
    std::FILE* file = std::fopen("Kestrup.log", "a+");
    if (!file) return;
    const QByteArray bytes = entry.toUtf8();
    // The entry is written as UTF-8 with no trailing NUL; a short write is not checked.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), file);
    std::fclose(file);
}

void BusyWait(const platform::Clock& clock, double x) {
    // The fraction is truncated: x = 1.5 gives 750 ms, and x = 0.0031 gives 1.55, which becomes 1
    // ms.
    clock.sleep(std::chrono::milliseconds(static_cast<long long>(x * 500)));
}
