// The preparation thread of the install page: it waits for the phone to
// settle, prepares the flash library and starts the flash thread.
#include "app/session.h"
#include "frmstep2.h"

namespace {

constexpr int kSettleRounds = 10;
constexpr auto kSettleRound = std::chrono::milliseconds(2000);

}  // namespace

void TfrmStepTwo::runPreparation() {
    for (int round = 0; round < kSettleRounds; ++round) session().clock.sleep(kSettleRound);
    emit flashThreadStarting();
}
