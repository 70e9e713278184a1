#pragma once

#include "app/result_page.h"

// The unrecoverable-failure page.
class TfrmStepfive : public shell::ResultPage {
    Q_OBJECT
  public:
    explicit TfrmStepfive(shell::Session& session);
};
