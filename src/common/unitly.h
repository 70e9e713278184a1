#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

#include "platform/clock.h"

// Code of the last socket failure, set by ReportSocketError from whichever
// thread runs the query.
extern std::atomic<std::int32_t> SocketErrorCode;

// Text of a socket failure code; empty for a code the table does not know.
QString socketErrorText(std::int32_t code);

// Makes code the last socket failure and writes its text to the log file. The
// text is that of code, never read back from SocketErrorCode: a failure on
// another thread at the same moment must not swap the two entries.
void ReportSocketError(std::int32_t code);

// Appends "\r\n<date> <time>    <text>" to Kestrup.log in the current folder,
// opening and closing the file for each entry: the short date and the local
// time as hours, minutes and seconds. Failures lose the entry silently.
void WriteLog(const QString& text);

// Blocks the calling thread for x * 500 ms on the clock, without processing events.
void BusyWait(const platform::Clock& clock, double x);
