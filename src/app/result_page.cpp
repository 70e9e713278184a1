#include "result_page.h"

#include <QCloseEvent>

#include "app/quit_sequence.h"
#include "app/shell_state.h"

namespace shell {

void ResultPage::ImageMEE_closeClick() { QuitSequence(); }

void ResultPage::closeEvent(QCloseEvent* event) {
    event->accept();
    if (!state().quitFlag) QuitSequence();
}

}  // namespace shell
