#pragma once

#include "app/result_page.h"

// The success page.
class TForm_OK : public shell::ResultPage {
    Q_OBJECT
  public:
    TForm_OK();
};
