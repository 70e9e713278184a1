#include "result_page.h"

#include <QCloseEvent>

#include "app/quit_sequence.h"
#include "app/session.h"

namespace shell {

void ResultPage::ImageMEE_closeClick() { QuitSequence(session()); }

void ResultPage::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!session().quitFlag) QuitSequence(session());
}

}  // namespace shell
