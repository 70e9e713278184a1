#include "frmstep5.h"

TfrmStepfive::TfrmStepfive(shell::Session& session)
    : ResultPage(session, QStringLiteral("frmStepfive"), QStringLiteral("在线升级"), {439, 305},
                 shell::ButtonStripPlace::FailurePage) {}
