#pragma once

// The prepared state of the flash library: filled by the preparation thread
// (flash/flashsettings.h), read by the flash thread once it has finished.
// Plain data, so that the session can hold it without linking the flash code.

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace flash {

inline constexpr std::uint32_t kPinNotConfigured = 0xFFFF;

// The session record of the image set and its extras.
struct MultiLoadNode {
    QString scatterPath;
    std::int32_t downloadHandle = 0;
    std::int32_t custParaEnabled = 0;
    QString custParaPath;
    std::int32_t secureRoEnabled = 0;
    std::uint32_t secureRoSize = 0;
    QString secureRoPath;
    std::int32_t gpsFolderPresent = 0;
    std::int32_t gpsEnabled = 0;
    std::uint32_t gpsPowerPin = kPinNotConfigured;
    std::uint32_t gpsResetPin = kPinNotConfigured;
    std::uint32_t gpsStandbyPin = kPinNotConfigured;
    std::uint32_t gps32kPin = kPinNotConfigured;
};

// An EMI or NAND access word: automatic, or the given word.
struct ConfigWord {
    bool automatic = true;
    std::uint32_t word = 0;

    // What the boot argument points at: nothing when automatic.
    const std::uint32_t* pointer() const { return automatic ? nullptr : &word; }
};

struct FormatRange {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

// The flash settings record.
struct FlashSettings {
    std::uint16_t comPort = 1;  // replaced by the port the flash thread finds
    std::int32_t baudRateIndex = 4;
    std::int32_t startCommandRetryCount = 0;
    bool eraseValidation = false;
    bool speedUp = false;
    bool projectIdCheck = false;
    bool pullDownGpio17 = false;
    bool layoutCheck = false;
    bool chipVersionCheck = false;
    std::uint8_t fullSyncCount = 0;
    std::array<ConfigWord, 2> emiBanks{};
    ConfigWord nandAccess;
    std::uint16_t packetLength = 1024;
    std::int32_t formatAfterDownloadOption = 0;
    FormatRange norFormat;
    FormatRange nandFormat;
    std::int32_t imageSetKind = 0;  // kNandImageSet when the set has a NAND boot loader
    std::int32_t daHandle = 0;
    std::int32_t readBackHandle = 0;
    std::int32_t authHandle = 0;
    std::int32_t spareHandle = 0;

    // The flash argument's two format switches.
    std::array<std::uint32_t, 2> formatSwitches() const {
        switch (formatAfterDownloadOption) {
            case 2:
                return {1, 1};
            case 3:
                return {1, 0};
            default:
                return {0, 0};
        }
    }
};

inline constexpr std::int32_t kNandImageSet = 2;

// Row kinds of the image list.
enum class ImageRowKind { NandBootLoader = 0, NandImage = 1, NorBootLoader = 2, NorImage = 3 };

struct ImageRow {
    QString name;
    ImageRowKind kind;
};

// What the session holds. currentNode stays null until the settings have
// been read; the flash thread must not start without it.
struct FlashPreparation {
    FlashSettings settings;
    MultiLoadNode node;
    MultiLoadNode* currentNode = nullptr;
    std::vector<ImageRow> imageList;
    // The flash run's stop flag (brom::kStopRequest abandons a run) and the
    // boot-loader percent of the last run, 100 until a boot loader was written.
    std::int32_t stopFlag = 0;
    std::uint8_t bootLoaderPercent = 100;
};

}  // namespace flash
