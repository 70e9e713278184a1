#include "frmstep4.h"

TfrmStepfour::TfrmStepfour()
    : ResultPage(QStringLiteral("frmStepfour"), QStringLiteral("在线升级"), {439, 305},
                 shell::ButtonStripPlace::FailurePage) {}
