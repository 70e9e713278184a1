/*
 * Tests the log writer and the socket-error messages from common/unitly.h. Each log test makes a
 * temporary folder current, calls WriteLog or ReportSocketError, then reads Kestrup.log back and
 * splits it on CRLF. Each entry must match the locale's short date for today or yesterday, a bare
 * HH:mm:ss time, four blanks and the text. Two entries give a file that starts with a line break
 * and ends without one. ReportSocketError writes the message socketErrorText gives for its code,
 * and that table is checked on its own.
 */
#include "common/unitly.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <cstdlib>

#include "support/temp_folder.h"

namespace {

// Splitting keeps the empty piece before the first break, so N entries give N+1 strings with index
// 0 empty.
QStringList entriesOf(const QByteArray& log) {
    return QString::fromUtf8(log).split(QStringLiteral("\r\n"));
}

// "<short date> <HH:mm:ss>    <text>", the date exactly as the locale writes
// one of days in its short format, so a time-zone name or a locale's words
// around the time fail it.
QRegularExpression entryPattern(const QLocale& locale, const QList<QDate>& days) {
    QStringList dates;
    for (const QDate& day : days)
        dates.append(QRegularExpression::escape(locale.toString(day, QLocale::ShortFormat)));
    // Group 1 is the date, 2 the time, 3 the text; each date is escaped because short formats hold
    // '.' or '/'.
    return QRegularExpression(
        QStringLiteral("^(%1) ([0-2]\\d:[0-5]\\d:[0-5]\\d)    (.*)$").arg(dates.join('|')));
}

// Today, and yesterday while midnight has just passed.
QList<QDate> daysAroundNow() {
    // At 00:00:30 the current date is already the new day, while sixty seconds back is still the
    // old one, so an entry written just before midnight still matches.
    return {QDate::currentDate(), QDateTime::currentDateTime().addSecs(-60).date()};
}

QString textOf(const QString& entry) {
    // An entry that fails the pattern gives an empty capture, so a wrong format shows as a text
    // mismatch.
    return entryPattern(QLocale(), daysAroundNow()).match(entry).captured(3);
}

TEST(WriteLog, TwoFailuresGiveLeadingEmptyLineAndNoTrailingBreak) {
    TempFolder folder;
    CurrentFolder inside(folder.path());
    ReportSocketError(1003);
    ReportSocketError(1004);
    // After two reports SocketErrorCode holds the later code.
    EXPECT_EQ(SocketErrorCode, 1004);

    const QByteArray log = folder.read("Kestrup.log");
    EXPECT_TRUE(log.startsWith("\r\n"));
    EXPECT_FALSE(log.endsWith("\n"));
    const QStringList entries = entriesOf(log);
    // Two entries plus the leading empty piece.
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0], "");
    EXPECT_EQ(textOf(entries[1]), "根据主机名获得IP地址失败!");
    EXPECT_EQ(textOf(entries[2]), "connect执行失败!");
}

TEST(WriteLog, DateIsTheLocaleShortDateAndTimeTheBareClockTime) {
    TempFolder folder;
    CurrentFolder inside(folder.path());
    // Kept so that the locales set below do not leak into later tests.
    const QLocale before;
    const QList<QLocale> locales = {QLocale::c(), QLocale(QLocale::Chinese, QLocale::China),
                                    QLocale(QLocale::English, QLocale::UnitedStates)};
    for (const QLocale& locale : locales) {
        // The log writes its date in the default locale, so each entry is made under a different
        // one and checked against that one's short date.
        QLocale::setDefault(locale);
        WriteLog(locale.name());
    }
    QLocale::setDefault(before);

    const QStringList entries = entriesOf(folder.read("Kestrup.log"));
    ASSERT_EQ(entries.size(), locales.size() + 1);
    for (qsizetype i = 0; i < locales.size(); ++i) {
        const QString& entry = entries[i + 1];
        const auto match = entryPattern(locales[i], daysAroundNow()).match(entry);
        ASSERT_TRUE(match.hasMatch()) << entry.toStdString();
        EXPECT_EQ(match.captured(3), locales[i].name());
        const QTime logged = QTime::fromString(match.captured(2), QStringLiteral("HH:mm:ss"));
        const int apart = std::abs(logged.secsTo(QTime::currentTime()));
        // The difference is folded around midnight: logged 23:59:58 and now 00:00:01 give apart
        // 86397, and 86400 - 86397 = 3.
        EXPECT_LE(std::min(apart, 86400 - apart), 5) << entry.toStdString();
    }
}

TEST(WriteLog, UnknownCodeWritesDateTimeAndFourBlanksOnly) {
    TempFolder folder;
    CurrentFolder inside(folder.path());
    // 4242 has no text in the table, so the entry ends right after the four blanks.
    ReportSocketError(4242);
    const QStringList entries = entriesOf(folder.read("Kestrup.log"));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[1].endsWith(QStringLiteral("    ")));
    // Once the trailing blanks are trimmed, no other run of four blanks may remain, so the
    // separator is written only once.
    EXPECT_FALSE(entries[1].trimmed().contains(QStringLiteral("    ")));
}

TEST(WriteLog, TextIsNotUsedAsAFormat) {
    TempFolder folder;
    CurrentFolder inside(folder.path());
    // A printf-style formatter would read %s and %n as conversions; the text must come out as
    // written.
    WriteLog(QStringLiteral("100% %s %n"));
    EXPECT_TRUE(folder.read("Kestrup.log").endsWith("    100% %s %n"));
}

TEST(WriteLog, UnopenableLogLosesTheEntrySilently) {
    TempFolder folder;
    // Putting a file inside Kestrup.log makes it a folder, so the log cannot be opened as a file.
    folder.write("Kestrup.log/blocker", "");  // a folder where the file would be
    CurrentFolder inside(folder.path());
    WriteLog(QStringLiteral("lost"));
    // The blocker left empty shows that WriteLog wrote nowhere and returned without failing the
    // test.
    EXPECT_EQ(folder.read("Kestrup.log/blocker"), "");
}

TEST(SocketErrorText, TableOfCodes) {
    // -1 and 1010 lie just outside the known codes and must give empty text.
    const std::pair<int, const char*> table[] = {
        {0, "InterNet连接错误,请检测网线连接状态或网卡是否工作"},
        {1, "InterNet 连接错误,确认连接InterNet状态"},
        {1000, "无法装载Socket库.!"},
        {1001, "无法找到合适的Socket库.!"},
        {1002, "socket初始化失败!"},
        {1003, "根据主机名获得IP地址失败!"},
        {1004, "connect执行失败!"},
        {1005, "发送请求头!"},
        {1006, "关闭Socket 失败 !"},
        {1007, "服务器没有准备好!"},
        {1008, "服务器连接失败 !"},
        {1009, "Socket 连接中断 !"},
        {-1, ""},
        {1010, ""},
    };
    for (const auto& [code, text] : table)
        EXPECT_EQ(socketErrorText(code), QString::fromUtf8(text)) << code;
}

}  // namespace
