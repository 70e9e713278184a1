#include <QApplication>
#include <QLoggingCategory>
#include <QTimer>

#include "app/artwork.h"
#include "app/frmmain.h"
#include "app/wizard.h"
#include "platform/single_instance.h"

Q_LOGGING_CATEGORY(lcShell, "kestrup.shell")

namespace {

// For the demo and the documentation: a picture of the first page once it is drawn.
void scheduleScreenshot(QWidget* page) {
    const QString path = qEnvironmentVariable("KESTRUP_SCREENSHOT");
    if (path.isEmpty()) return;
    QTimer::singleShot(800, page, [page, path] { page->grab().save(path); });
}

}  // namespace

int main(int argc, char** argv) {
    platform::SingleInstance instance(QStringLiteral("kestrup"));
    if (!instance.acquire()) {
        instance.notifyRunningCopy();
        return 0;
    }

    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    instance.startListening();
    artwork::installFontFallbacks();

    shell::Wizard wizard;
    QObject::connect(&instance, &platform::SingleInstance::raiseRequested, &app, [] {
        qCInfo(lcShell) << "raise requested by a later start";
        shell::restoreApplication();
    });
    wizard.frmMain->show();
    scheduleScreenshot(wizard.frmMain.get());
    app.exec();
    return 0;
}
