// The preparation thread of the install page: it lets the phone settle,
// prepares the flash library and, when the prepared session passes its start
// check, starts the flash thread.
#include "app/session.h"
#include "flash/brom_api.h"
#include "flash/flashsettings.h"
#include "frmstep2.h"

namespace {

constexpr int kSettleRounds = 10;
constexpr auto kSettleRound = std::chrono::milliseconds(2000);
// A library that keeps asking for reloads must not hold the thread for good.
constexpr int kMostImageReloads = brom::kImageTableCapacity;

// The extras the image set asks for must have been found beside the scatter file.
bool extrasPresent(const flash::MultiLoadNode& node) {
    std::uint32_t flags = 0;
    brom::bromReadImageSetFlags(node.downloadHandle, &flags);
    if (!(flags & brom::kSecureRoAllowed)) return true;
    if (node.secureRoEnabled == 1 && node.secureRoPath.isEmpty()) return false;
    if (node.custParaEnabled == 1 && node.custParaPath.isEmpty()) return false;
    return true;
}

// Images whose files changed since the scatter load are loaded again.
bool imagesMatchTheirFiles(std::int32_t download) {
    for (int reloads = 0; reloads <= kMostImageReloads; ++reloads) {
        brom::ImageRecord changed;
        char buffer[1024] = {};
        if (brom::bromCheckImages(download, &changed, buffer, 1) != brom::kCheckReload) return true;
        changed.path[sizeof changed.path - 1] = '\0';
        if (brom::bromReloadImage(download, changed.index, changed.path) != 0) return false;
    }
    return false;
}

}  // namespace

void TfrmStepTwo::runPreparation() {
    for (int round = 0; round < kSettleRounds; ++round) session().clock.sleep(kSettleRound);
    flash::ReadFlashSettings(session());
    flash::LoadDownloadAgent(session(), flash::downloadAgentPath());
    flash::LoadPackageScatter(session());
    flash::AdjustFirstImage(session());
    if (passesStartCheck()) emit flashThreadStarting();
}

// Any "no" leaves the page on its initialising text until the user quits.
bool TfrmStepTwo::passesStartCheck() {
    const flash::MultiLoadNode* node = session().flash.currentNode;
    if (!node || !extrasPresent(*node)) return false;
    if (flash::CheckDownloadAgent(session()) != 0) return false;
    const std::uint32_t noOption = 0;
    brom::bromSetImageOptionWord(node->downloadHandle, &noOption);
    std::uint32_t bootLoaderPresent = 0;
    brom::bromHasBootLoader(node->downloadHandle, &bootLoaderPresent);
    return imagesMatchTheirFiles(node->downloadHandle);
}
