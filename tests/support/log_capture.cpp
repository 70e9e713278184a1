/*
 * Routes Qt messages through one process-wide handler that keeps, under a mutex, only the captured
 * category's messages; others are dropped, not passed on. The constructor resets category and
 * lines before installing it.
 */
#include "log_capture.h"

#include <QMutex>
#include <QStringList>

namespace {

QMutex guard;
QString captured;
QStringList lines;

void keep(QtMsgType, const QMessageLogContext& context, const QString& message) {
    const QMutexLocker locked(&guard);
    if (QLatin1String(context.category) == captured) lines << message;
}

}  // namespace

LogCapture::LogCapture(const QString& category) {
    {
        const QMutexLocker locked(&guard);
        captured = category;
        lines.clear();
    }
    before_ = qInstallMessageHandler(keep);
}

LogCapture::~LogCapture() { qInstallMessageHandler(before_); }

QString LogCapture::text() const {
    const QMutexLocker locked(&guard);
    return lines.join('\n');
}
