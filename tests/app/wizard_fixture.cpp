/*
 * Points KESTRUP_HOME at a fresh folder before each test and builds the wizard with its exit,
 * dialog and document-opening seams replaced by recorders. TearDown destroys the wizard while the
 * variable still names that folder.
 */
#include "wizard_fixture.h"

#include "app/frmmain.h"

void WizardTest::SetUp() { qputenv("KESTRUP_HOME", folder_.path().toUtf8()); }

void WizardTest::TearDown() {
    wizard_.reset();
    qunsetenv("KESTRUP_HOME");
}

void WizardTest::buildWizard() {
    wizard_ = std::make_unique<shell::Wizard>();
    // The terminator only stores the code, so a quit is checked through exitCode_ while the test
    // process keeps running.
    session().terminator = [this](int code) { exitCode_ = code; };
    session().dialogs.setAnswerer([this](const platform::DialogRequest& request) {
        asked_.append(request.text);
        return answerOk_;
    });
    session().processes.openDocument = [this](const QString& path) {
        opened_.append(path);
        return true;
    };
}

void WizardTest::startWizard() {
    buildWizard();
    wizard_->frmMain->show();
}

QString WizardTest::home(const QString& relative) const { return folder_.file(relative); }
