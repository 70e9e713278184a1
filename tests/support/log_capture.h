#pragma once

#include <QString>
#include <QtMessageHandler>

// The log lines of one category, from any thread, while it lives; one at a time.
class LogCapture {
  public:
    explicit LogCapture(const QString& category);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines so far, one a line.
    QString text() const;

  private:
    QtMessageHandler before_;
};
