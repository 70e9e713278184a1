// The USB-serial bridge: the port's device I/O control and the bridge
// library's power pins.

#include <gtest/gtest.h>

#include <QtEndian>

#include "chiplib/usbport.h"
#include "core/status.h"
#include "flash/flashthread/oxford_bridge.h"
#include "phone_bench.h"
#include "platform/shared_library.h"
#include "support/build_tree.h"

namespace {

// The folder of built programs, from which libmiodll.so is loaded.
const QString kBin = build_tree::programsFolder();
constexpr std::uint32_t kIdentify = 0x1B40FC;

TEST(Bridge, OxfordBridgeIdentifiesItselfOnItsPort) {
    PhoneBench oxford({"--bridge", "oxford"});
    // Filled with 0xFF so the bytes the port writes can be told apart from untouched ones; all
    // 2584 are reported as returned.
    QByteArray buffer(2584, '\xFF');
    std::uint32_t returned = 0;
    ASSERT_EQ(usbport::Port_DeviceControl(3, kIdentify, buffer.data(), buffer.size(), &returned),
              0);
    EXPECT_EQ(returned, 2584u);
    // The last eight bytes hold two little-endian 32-bit words, which must have exactly these
    // values.
    EXPECT_EQ(qFromLittleEndian<std::uint32_t>(buffer.constData() + 2576), 0x01020304u);
    EXPECT_EQ(qFromLittleEndian<std::uint32_t>(buffer.constData() + 2580), 0x16C95008u);
    EXPECT_EQ(usbport::Port_DeviceControl(4, kIdentify, buffer.data(), buffer.size(), &returned),
              1);  // no phone on port 4

    platform::SharedLibrary miodll;
    ASSERT_TRUE(miodll.load(kBin + "libmiodll.so"));
    const auto pull = reinterpret_cast<std::int32_t (*)(std::intptr_t, std::int32_t, std::int32_t)>(
        miodll.symbol("mio_pull"));
    ASSERT_NE(pull, nullptr);
    // Both pulls on handle 3 succeed, and the simulated phone then holds bridge_pin1 at 1.
    EXPECT_EQ(pull(3, 0, 1), 0);
    EXPECT_EQ(pull(3, 1, 1), 0);
    EXPECT_EQ(oxford.phone().stateValue("bridge_pin1"), "1");
}

using Pull = std::int32_t (*)(std::intptr_t, std::int32_t, std::int32_t);

Pull bridgePull() {
    // Loaded once on first use and kept for the rest of the process; each call looks the symbol up
    // again.
    static platform::SharedLibrary miodll;
    if (!miodll.isLoaded()) miodll.load(kBin + "libmiodll.so");
    return reinterpret_cast<Pull>(miodll.symbol("mio_pull"));
}

// The program's COM-init callback: the bridge's pins in their order.
brom::ChipStatus powerTheBridge(std::intptr_t comHandle, void*) {
    return flash::oxfordPowerOn(comHandle, platform::Clock{});
}

brom::ChipStatus pullOnlyPinOne(std::intptr_t comHandle, void*) {
    // Pulls pin 1 only and reports success, so the flash run goes on with the bridge not powered.
    bridgePull()(comHandle, 1, 1);
    return 0;
}

// Behind an unpowered bridge the phone does not answer the flash run.
TEST(Bridge, FlashReachesThePhoneOnlyThroughAPoweredBridge) {
    struct Case {
        const char* name;
        brom::ComInitCallback comInit;
        std::int32_t expected;
    };
    // With no callback, or with only pin 1 pulled, the flash run ends with kBridgeUnpowered; only
    // the full sequence from oxfordPowerOn gives 0.
    for (const Case& c : {Case{"no pulls", nullptr, phonesim::status::kBridgeUnpowered},
                          Case{"pin 1 only", pullOnlyPinOne, phonesim::status::kBridgeUnpowered},
                          Case{"pin sequence", powerTheBridge, 0}}) {
        // A fresh bench for each case, so pin states do not carry over from one case to the next.
        PhoneBench oxford({"--bridge", "oxford"});
        PhoneBench::Progress progress;
        EXPECT_EQ(oxford.flash(oxford.prepareFlash(oxford.writePackage({})), &progress, c.comInit),
                  c.expected)
            << c.name;
    }
}

TEST(Bridge, PhoneWithoutBridgeRefusesTheRequest) {
    PhoneBench plain;
    QByteArray buffer(2584, '\0');
    std::uint32_t returned = 0;
    // Without --bridge the same request fails with 1, and returned stays 0.
    EXPECT_EQ(usbport::Port_DeviceControl(3, kIdentify, buffer.data(), buffer.size(), &returned),
              1);
    EXPECT_EQ(returned, 0u);
}

}  // namespace
