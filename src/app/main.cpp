#include <QLoggingCategory>
#include <QTimer>
#include <cstring>
#include <memory>

#include "app/autopilot.h"
#include "app/frmmain.h"
#include "app/guarded_application.h"
#include "app/page_picture.h"
#include "app/wizard.h"
#include "chiplib/chip_libraries.h"
#include "platform/dialogs.h"
#include "platform/process.h"
#include "platform/program_folder.h"
#include "platform/single_instance.h"
#include "selfupdate/install/update_install.h"
#include "shell/artwork.h"

Q_LOGGING_CATEGORY(lcShell, "kestrup.shell")

namespace {

// For the documentation: a picture of the first page once it is drawn.
void scheduleScreenshot(QWidget* page) {
    const QString path = qEnvironmentVariable("KESTRUP_SCREENSHOT");
    if (path.isEmpty()) return;
    QTimer::singleShot(800, page, [page, path] { shell::savePagePicture(page, path); });
}

// A tool started again (by toolresart or rellick) may come while the old one is still
// ending; it waits for it rather than taking it for a copy already running.
constexpr std::chrono::seconds kOldToolEnds{60};

bool startedAgain(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--restarted") == 0) return true;
    return false;
}

std::unique_ptr<shell::Autopilot> startAutopilot(shell::Wizard& wizard) {
    const auto options = shell::AutopilotOptions::fromEnvironment();
    if (!options) return nullptr;
    const auto pages = wizard.pages();
    return std::make_unique<shell::Autopilot>(
        wizard.session, std::vector<shell::WizardPage*>(pages.begin(), pages.end()), *options);
}

}  // namespace

int main(int argc, char** argv) {
    platform::SingleInstance instance(QStringLiteral("kestrup"));
    if (!instance.acquire() &&
        !(startedAgain(argc, argv) && instance.acquireWithin(kOldToolEnds))) {
        instance.notifyRunningCopy();
        return 0;
    }

    // A tool update that a kill stopped half way is undone before anything
    // else; the program file itself may have been one of those put back.
    if (selfupdate::undoInterruptedInstall(platform::executableFolder()))
        platform::replaceProcess(platform::executableFolder() + QStringLiteral("kestrup"));

    shell::GuardedApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    instance.startListening();
    platform::enterProgramFolder();
    artwork::installFontFallbacks();

    // The chip libraries are imported: without one of them the program does not start.
    QString missingLibrary;
    if (!bindChipLibraries(&missingLibrary)) {
        platform::Dialogs().showWarning(
            QStringLiteral("kestrup"),
            QStringLiteral("无法启动此程序，因为计算机中丢失 %1。尝试重新安装该程序以解决此问题。")
                .arg(missingLibrary));
        return 1;
    }

    // Declared before the wizard so that it outlives it: the session's seams
    // call into it while the wizard stops its workers on the way out.
    std::unique_ptr<shell::Autopilot> autopilot;
    shell::Wizard wizard;
    wizard.session.toolFileVersion = QStringLiteral(KESTRUP_FILE_VERSION);
    wizard.session.toolUpdateJustFailed =
        app.arguments().contains(QStringLiteral("--update-failed"));
    wizard.session.libraryStartup = startChipLibraries;
    app.setExceptionReporter([&dialogs = wizard.session.dialogs](const QString& text) {
        dialogs.showWarning(QStringLiteral("在线升级"), text);
    });
    QObject::connect(&instance, &platform::SingleInstance::raiseRequested, &app, [] {
        qCInfo(lcShell) << "raise requested by a later start";
        shell::restoreApplication();
    });
    autopilot = startAutopilot(wizard);

    wizard.frmMain->show();
    scheduleScreenshot(wizard.frmMain.get());
    app.exec();
    if (autopilot) autopilot->reportExit(0);
    return 0;
}
