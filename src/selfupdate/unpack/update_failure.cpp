/*
 * Shows the failed-update warning, either to a scripted answerer that prints one flushed line to
 * standard output or in a real message box, creating a QApplication first when the process has
 * none.
 */
#include "update_failure.h"

#include <QApplication>
#include <cstdio>
#include <optional>

#include "platform/dialogs.h"

namespace {

// Flushed at once: the reader may see rellick end right after it.
void printLineFlushed(const QString& line) {
    const QByteArray bytes = (line + '\n').toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

}  // namespace

void showUpdateFailure() {
    const QString caption = QStringLiteral("ZEL在线升级工具");
    const QString text = QStringLiteral("在线升级工具升级失败，请重新升级!");
    platform::Dialogs dialogs;
    if (qEnvironmentVariable("KESTRUP_AUTOPILOT") == QStringLiteral("1")) {
        dialogs.setAnswerer([](const platform::DialogRequest& request) {
            printLineFlushed(QStringLiteral("box %1: %2 -> OK").arg(request.caption, request.text));
            return true;
        });
        dialogs.showWarning(caption, text);
        return;
    }
    // argc and argv are declared before the application object, so they outlive it, as
    // QApplication requires.
    int argc = 1;
    char name[] = "rellick";
    char* argv[] = {name, nullptr};
    std::optional<QApplication> application;
    // Only one application object may exist, so an existing one is used as it is.
    if (!QCoreApplication::instance()) application.emplace(argc, argv);
    dialogs.showWarning(caption, text);
}
