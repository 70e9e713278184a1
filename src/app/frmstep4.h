#pragma once

#include "app/result_page.h"

// The failure page with retry.
class TfrmStepfour : public shell::ResultPage {
    Q_OBJECT
  public:
    explicit TfrmStepfour(shell::Session& session);

    // What failed; whoever sends the tool here may replace the design text.
    QLabel* Label4;
};
