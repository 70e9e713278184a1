#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <optional>

#include "app/wizard.h"
#include "support/temp_folder.h"

// A wizard with a fresh session in a fresh program folder, which is also the
// current folder as in the tool, so relative names (Kestrup.log) land
// there and never in the build tree; dialogs are answered and the process end
// recorded instead of performed.
class WizardTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Builds the wizard with the test's seams; nothing is shown yet.
    void buildWizard();
    // Builds the wizard and shows the welcome page, as the program starts.
    void startWizard();
    void answerDialogs(bool ok) { answerOk_ = ok; }
    QString home(const QString& relative = {}) const;
    shell::Session& session() { return wizard_->session; }

    TempFolder folder_;
    CurrentFolder inProgramFolder_{folder_.path()};
    std::unique_ptr<shell::Wizard> wizard_;
    std::optional<int> exitCode_;
    QStringList asked_;
    // Documents the tool asked the desktop to open, in order; none is opened.
    QStringList opened_;
    bool answerOk_ = true;
};
