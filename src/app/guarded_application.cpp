/*
 * Wraps each event delivery of the application in a try block so that an exception from a handler
 * is reported instead of ending the program. notify hands QApplication's own delivery to
 * deliverReportingExceptions, which passes the exception's text to the installed reporter, or to
 * qCritical while none is set.
 */
#include "guarded_application.h"

#include <QDebug>
#include <exception>

namespace shell {

bool deliverReportingExceptions(const std::function<bool()>& deliver,
                                const std::function<void(const QString&)>& report) {
    try {
        return deliver();
    } catch (const std::exception& error) {
        // The what() text is read in the local 8-bit encoding.
        report(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        report(QStringLiteral("unknown exception"));
    }
    return false;
}

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void GuardedApplication::setExceptionReporter(std::function<void(const QString&)> reporter) {
    reporter_ = std::move(reporter);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    return deliverReportingExceptions([&] { return QApplication::notify(receiver, event); },
                                      [this](const QString& text) {
                                          if (reporter_)
                                              reporter_(text);
                                          else
                                              qCritical().noquote() << text;
                                      });
}

}  // namespace shell
