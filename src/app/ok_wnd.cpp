#include "ok_wnd.h"

TForm_OK::TForm_OK(shell::Session& session)
    : ResultPage(session, QStringLiteral("Form_OK"), QStringLiteral("更新完成"), {439, 306},
                 shell::ButtonStripPlace::Standard) {}
