#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

#include "app/artwork.h"
#include "app/frmmain.h"
#include "app/library_startup.h"
#include "app/wizard.h"
#include "flash/chip_libraries.h"
#include "platform/dialogs.h"
#include "platform/single_instance.h"

Q_LOGGING_CATEGORY(lcShell, "kestrup.shell")

namespace {

// For the demo and the documentation: a picture of the first page once it is drawn.
void scheduleScreenshot(QWidget* page) {
    const QString path = qEnvironmentVariable("KESTRUP_SCREENSHOT");
    if (path.isEmpty()) return;
    QTimer::singleShot(800, page, [page, path] {
        // Written aside and renamed, so a watcher never sees half a picture.
        const QString partial = path + QStringLiteral(".part.png");
        if (page->grab().save(partial)) QFile::rename(partial, path);
    });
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

    // The chip libraries are imported: without one of them the program does not start.
    QString missingLibrary;
    if (!bindChipLibraries(&missingLibrary)) {
        platform::showWarning(
            QStringLiteral("kestrup"),
            QStringLiteral("无法启动此程序，因为计算机中丢失 %1。尝试重新安装该程序以解决此问题。")
                .arg(missingLibrary));
        return 1;
    }
    shell::setLibraryStartup(startChipLibraries);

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
