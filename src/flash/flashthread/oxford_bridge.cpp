/*
 * Powers a phone that sits behind an Oxford USB-serial bridge. oxfordPowerOn first sends a
 * device-control query and touches the bridge's library only when the answer carries both marker
 * words. The library is loaded at run time from the executable's folder, and its pin function is
 * used to toggle two bridge pins.
 */
#include "oxford_bridge.h"

#include <array>
#include <cstring>

#include "chiplib/usbport.h"
#include "platform/program_folder.h"
#include "platform/shared_library.h"

namespace flash {
namespace {

constexpr std::uint32_t kBridgeQuery = 0x1B40FC;
constexpr std::uint32_t kBridgeAnswerSize = 2584;
constexpr std::uint32_t kBridgeMarkFirst = 0x01020304;
constexpr std::uint32_t kBridgeMarkSecond = 0x16C95008;
constexpr auto kPinSettle = std::chrono::milliseconds(200);

using MioPull = std::int32_t (*)(std::intptr_t comHandle, std::int32_t pin, std::int32_t level);

// memcpy reads the word in host byte order whatever its alignment; the last offset read, 2580 plus
// 4 bytes, ends exactly at the buffer's size of 2584.
std::uint32_t wordAt(const std::array<std::uint8_t, kBridgeAnswerSize>& buffer,
                     std::size_t offset) {
    std::uint32_t word;
    std::memcpy(&word, buffer.data() + offset, sizeof word);
    return word;
}

bool isOxfordBridge(std::intptr_t comHandle) {
    std::array<std::uint8_t, kBridgeAnswerSize> buffer{};
    std::uint32_t returned = 0;
    if (usbport::Port_DeviceControl(comHandle, kBridgeQuery, buffer.data(), kBridgeAnswerSize,
                                    &returned) != 0)
        return false;
    // The answer must fill the whole buffer, and both marker words sit in its last eight bytes.
    return returned >= kBridgeAnswerSize && wordAt(buffer, 2576) == kBridgeMarkFirst &&
           wordAt(buffer, 2580) == kBridgeMarkSecond;
}

}  // namespace

std::int32_t oxfordPowerOn(std::intptr_t comHandle, const platform::Clock& clock) {
    if (!isOxfordBridge(comHandle)) return 0;
    platform::SharedLibrary bridge;
    if (!bridge.load(platform::executableFolder() +
                     platform::libraryFileName(QStringLiteral("miodll"))))
        return 1;
    const auto pull = reinterpret_cast<MioPull>(bridge.symbol("mio_pull"));
    // A handle of zero or less is refused only after the library has loaded.
    if (!pull || comHandle <= 0) return 1;
    // Pin 0 goes high, waits 200 ms, goes low, waits 200 ms, then pin 1 goes high: about 400 ms in
    // all. The results of the pull calls are ignored.
    pull(comHandle, 0, 1);
    clock.sleep(kPinSettle);
    pull(comHandle, 0, 0);
    clock.sleep(kPinSettle);
    pull(comHandle, 1, 1);
    return 0;
}

}  // namespace flash
