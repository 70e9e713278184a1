#include "frmstep5.h"

TfrmStepfive::TfrmStepfive()
    : ResultPage(QStringLiteral("frmStepfive"), QStringLiteral("在线升级"), {439, 305},
                 shell::ButtonStripPlace::FailurePage) {}
