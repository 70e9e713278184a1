#include "wizard_fixture.h"

#include "app/frmmain.h"
#include "app/library_startup.h"
#include "app/quit_sequence.h"

void WizardTest::SetUp() {
    qputenv("KESTRUP_HOME", folder_.path().toUtf8());
    shell::setProcessTerminator([this](int code) { exitCode_ = code; });
    platform::setDialogAnswerer([this](const platform::DialogRequest& request) {
        asked_.append(request.text);
        return answerOk_;
    });
}

void WizardTest::TearDown() {
    wizard_.reset();
    shell::setProcessTerminator({});
    shell::setLibraryStartup({});
    platform::setDialogAnswerer({});
    qunsetenv("KESTRUP_HOME");
}

void WizardTest::startWizard() {
    wizard_ = std::make_unique<shell::Wizard>();
    wizard_->frmMain->show();
}

QString WizardTest::home(const QString& relative) const { return folder_.file(relative); }
