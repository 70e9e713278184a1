#pragma once

#include "app/result_page.h"

// The success page.
class TForm_OK : public shell::ResultPage {
    Q_OBJECT
  public:
    explicit TForm_OK(shell::Session& session);
};
