#include "frmstep4.h"

TfrmStepfour::TfrmStepfour(shell::Session& session)
    : ResultPage(session, QStringLiteral("frmStepfour"), QStringLiteral("在线升级"), {439, 305},
                 shell::ButtonStripPlace::FailurePage) {}
