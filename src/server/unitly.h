#pragma once

#include <QString>
#include <cstdint>

// Code of the last socket failure; only the socket client writes it, right
// before it calls ReportSocketError.
extern std::int32_t SocketErrorCode;

// Text of a socket failure code; empty for a code the table does not know.
QString socketErrorText(std::int32_t code);

// Writes the text of SocketErrorCode to the log file.
void ReportSocketError();

// Appends "\r\n<date> <time>    <text>" to Kestrup.log in the current folder,
// opening and closing the file for each entry. Failures lose the entry silently.
void WriteLog(const QString& text);

// Blocks the calling thread for x * 500 ms (scaled), without processing events.
void BusyWait(double x);
