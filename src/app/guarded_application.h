#pragma once

#include <QApplication>
#include <functional>

namespace shell {

// Delivers an event; an exception that escapes the handler is given to report
// (its text) and the delivery counts as unhandled, so the program goes on.
bool deliverReportingExceptions(const std::function<bool()>& deliver,
                                const std::function<void(const QString&)>& report);

// The application object: an exception that escapes an event handler is shown
// in a message box instead of ending the program.
class GuardedApplication : public QApplication {
  public:
    GuardedApplication(int& argc, char** argv);

    // Shows the text of an escaped exception; until set, it goes to the debug output.
    void setExceptionReporter(std::function<void(const QString&)> reporter);

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    std::function<void(const QString&)> reporter_;
};

}  // namespace shell
