// The preparation thread of the install page: it lets the phone settle,
// prepares the flash library and, when the prepared session passes its start
// check, starts the flash thread.
#include "chiplib/brom_api.h"
#include "flash/flashsettings.h"
#include "frmstep2.h"
#include "shell/session.h"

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

// Images whose files changed since the scatter load are loaded again. Only a clean check
// means the image set is loaded; any other answer (no image set, a library error) is a no.
bool imagesMatchTheirFiles(std::int32_t download) {
    for (int reloads = 0; reloads <= kMostImageReloads; ++reloads) {
        brom::ImageRecord changed;
        char buffer[1024] = {};
        const brom::ChipStatus check = brom::bromCheckImages(download, &changed, buffer, 1);
        if (check == 0) return true;
        if (check != brom::kCheckReload) return false;
        changed.path[sizeof changed.path - 1] = '\0';
        if (brom::bromReloadImage(download, changed.index, changed.path) != 0) return false;
    }
    return false;
}

}  // namespace

void TfrmStepTwo::runPreparation() {
    for (int round = 0; round < kSettleRounds; ++round) session().clock.sleep(kSettleRound);
    if (!preparationSucceeds()) {
        emit preparationStopped();
        return;
    }
    // Temp holds as many entries as the package brings: looked through here, not on the
    // window's thread.
    const QString database = TempFinder(QStringLiteral("database"));
    emit flashThreadStarting(database.isEmpty() ? QString()
                                                : packageFolder + QLatin1Char('/') + database);
}

// The steps show their own messages; a step that failed stops the upgrade before the
// phone is backed up or released.
bool TfrmStepTwo::preparationSucceeds() {
    flash::ReadFlashSettings(session());
    flash::LoadDownloadAgent(session(), flash::downloadAgentPath());
    if (!flash::LoadPackageScatter(session())) return false;
    flash::AdjustFirstImage(session());
    return passesStartCheck();
}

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
