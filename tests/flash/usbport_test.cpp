/*
 * Tests the usbport binding, which loads its library on a wrapper's first call and maps failures
 * to status codes. After a failed load each wrapper's own first call reports kLibraryMissing and
 * later calls report kFunctionMissing, with no second load attempt. Missing pointer arguments give
 * kMissingArgument before any load is tried. With the real library and a simulated phone on a
 * file-backed bus, the chip table and the port wait are checked. resetBinding must come first in
 * each case, because it picks the library path and restores the first-call behaviour.
 */
#include "chiplib/usbport.h"

#include <gtest/gtest.h>

#include <QDir>

#include "core/bus.h"
#include "core/templates.h"
#include "support/build_tree.h"
#include "support/temp_folder.h"

namespace {

using namespace usbport;

// File names are appended directly to this path, so it is used as a prefix.
const QString kProgramsFolder = build_tree::programsFolder();
// A path that cannot load, so every wrapper goes down the library-missing path.
const QString kNoLibrary = QStringLiteral("/nonexistent/libUSBPort.so");

// Fills the wait record with fixed arguments and no-op device-info handling; only the port filter
// varies, defaulting to acceptEveryPort.
std::int32_t initWait(PortWaitRecord* record, PortFilterCallback filter = acceptEveryPort) {
    return Init_Wait_USB_ComPort_Args(record, 800, 500, "AUTO_DETECT", 40000, 300, 0, 0, filter,
                                      nullptr, ignoreDeviceInfo, nullptr, 0, 0);
}

TEST(UsbPortBinding, WithoutTheLibraryEachWrapperGivesFiveOnceThenSix) {
    resetBinding(kNoLibrary);
    EXPECT_EQ(Init_USB_ComPort_Detection(1, forwardDebugText, 0, 1), kLibraryMissing);
    EXPECT_EQ(Init_USB_ComPort_Detection(1, forwardDebugText, 0, 1), kFunctionMissing);
    // Wrappers not called yet find the library failed: 5, and the load is
    // never tried again.
    EXPECT_EQ(RegisterBBChipInfo(254, "AUTO_DETECT", 0, 0), kLibraryMissing);
    EXPECT_EQ(HookBromDLLReadFile(nullptr, 1), kLibraryMissing);
    std::int32_t status = -1;
    // This wrapper returns a pointer, so its status comes back through the out-parameter and the
    // pointer is null on failure.
    EXPECT_EQ(BBChipType2BBChipDesc(254, &status), nullptr);
    EXPECT_EQ(status, kLibraryMissing);
    PortWaitRecord record;
    EXPECT_EQ(initWait(&record), kLibraryMissing);
    // Every wrapper has now seen the failed load, so the first one still reports kFunctionMissing.
    EXPECT_EQ(Init_USB_ComPort_Detection(1, forwardDebugText, 0, 1), kFunctionMissing);
}

TEST(UsbPortBinding, FirstCallOfEachWrapperTriesTheLoad) {
    // A fresh binding for each wrapper, so each one's first call is the one that tries the load;
    // the index is printed to show which wrapper failed.
    for (int wrapper = 0; wrapper < 4; ++wrapper) {
        resetBinding(kNoLibrary);
        std::int32_t status = -1;
        char buffer[8];
        std::uint32_t returned = 0;
        const auto call = [&] {
            switch (wrapper) {
                case 0:
                    return RegisterBBChipInfo(254, "AUTO_DETECT", 0, 0);
                case 1:
                    BBChipType2BBChipDesc(254, &status);
                    return status;
                case 2:
                    return Port_DeviceControl(3, 0, buffer, sizeof buffer, &returned);
                default:
                    return HookBromDLLReadFile(nullptr, 1);
            }
        };
        EXPECT_EQ(call(), kLibraryMissing) << wrapper;
        EXPECT_EQ(call(), kFunctionMissing) << wrapper;
    }
}

// The argument checks run before the load, so none of these calls uses up the first-call result.
TEST(UsbPortBinding, NullPointerGivesFourWithoutLoading) {
    resetBinding(kNoLibrary);
    PortWaitRecord record;
    char output[64];
    std::uint32_t port = 0;
    EXPECT_EQ(Wait_USB_ComPort(&record, nullptr, &port), kMissingArgument);
    EXPECT_EQ(Wait_USB_ComPort(nullptr, output, &port), kMissingArgument);
    EXPECT_EQ(Wait_USB_ComPort(&record, output, nullptr), kMissingArgument);
    EXPECT_EQ(initWait(nullptr), kMissingArgument);
    // A null buffer is rejected even with a zero size.
    EXPECT_EQ(Port_DeviceControl(3, 0, nullptr, 0, &port), kMissingArgument);
    EXPECT_EQ(Port_DeviceControl(3, 0, output, sizeof output, nullptr), kMissingArgument);
    // Nothing was tried yet: the first real calls find the library missing.
    EXPECT_EQ(Wait_USB_ComPort(&record, output, &port), kLibraryMissing);
    EXPECT_EQ(initWait(&record), kLibraryMissing);
    EXPECT_EQ(Port_DeviceControl(3, 0, output, sizeof output, &port), kLibraryMissing);
}

// The library loads but lacks the symbol, so even the first call gives kFunctionMissing rather
// than kLibraryMissing.
TEST(UsbPortBinding, LibraryWithoutTheFunctionGivesSix) {
    resetBinding(kProgramsFolder + "libmiodll.so");
    EXPECT_EQ(Init_USB_ComPort_Detection(1, forwardDebugText, 0, 1), kFunctionMissing);
    EXPECT_EQ(Init_USB_ComPort_Detection(1, forwardDebugText, 0, 1), kFunctionMissing);
}

TEST(ChipTable, HasTheFortyRowsInOrder) {
    const auto& table = chipTable();
    ASSERT_EQ(table.size(), 40u);
    EXPECT_EQ(table.front().type, 0u);
    EXPECT_STREQ(table.front().description, "MT6205");
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].type, table[i].type);
    const ChipRow& md = table[21];
    EXPECT_STREQ(md.description, "TK6516_MD");
    EXPECT_EQ(md.code, 0x7516);
    // 'M' is 0x4D and 'D' is 0x44, so the packed value is 0x444D.
    EXPECT_EQ(md.suffix, 'M' | 'D' << 8);  // first letter in the low byte
    EXPECT_EQ(table[3].type, 4u);          // there is no type 3
    EXPECT_EQ(table[38].type, 254u);
    EXPECT_STREQ(table[38].description, "AUTO_DETECT");
    EXPECT_EQ(table[38].code, 0);
    // The last row comes after AUTO_DETECT and has code and suffix set to 0xFFFF.
    EXPECT_EQ(table[39].code, 0xFFFF);
    EXPECT_EQ(table[39].suffix, 0xFFFF);
}

// Binds the real library, points PHONESIM_BUS at a file in the temp folder and creates a phone
// there; createPhone returns an empty string on success.
class UsbPortLibrary : public ::testing::Test {
  protected:
    void SetUp() override {
        resetBinding(kProgramsFolder + "libUSBPort.so");
        qputenv("PHONESIM_BUS", temp.file("bus").toUtf8());
        ASSERT_EQ(phonesim::createPhone(temp.file("phone"), {}), QString());
    }
    TempFolder temp;
};

TEST_F(UsbPortLibrary, RegisteredTableDescribesAutoDetect) {
    EXPECT_EQ(Init_USB_ComPort_Detection(1, forwardDebugText, 0, 1), 0);
    RegisterChipTable();
    std::int32_t status = -1;
    EXPECT_STREQ(BBChipType2BBChipDesc(254, &status), "AUTO_DETECT");
    EXPECT_EQ(status, 0);
    // Type 132 resolves through the table registered above; the status argument is left at its
    // default.
    EXPECT_STREQ(BBChipType2BBChipDesc(132), "MT6276W");
    // The table has no row of type 3, so the lookup gives null.
    EXPECT_EQ(BBChipType2BBChipDesc(3), nullptr);
}

TEST_F(UsbPortLibrary, WaitFindsThePluggedPhoneByItsPortNumber) {
    ASSERT_EQ(phonesim::plugPhone(temp.file("phone"), 7), 7);
    RegisterChipTable();
    PortWaitRecord record;
    ASSERT_EQ(initWait(&record), 0);
    char output[64];
    // The high half is prefilled to show that the wait keeps it and writes only the port:
    // 0xABCD0000 with port 7 becomes 0xABCD0007.
    std::uint32_t port = 0xABCD0000;
    EXPECT_EQ(Wait_USB_ComPort(&record, output, &port), 0);
    EXPECT_EQ(port, 0xABCD0007u);  // the number in the low 16 bits
}

TEST_F(UsbPortLibrary, WaitEndsAfterItsTimeOutWithoutAPhone) {
    PortWaitRecord record;
    ASSERT_EQ(initWait(&record), 0);
    char output[64];
    std::uint32_t port = 0;
    EXPECT_NE(Wait_USB_ComPort(&record, output, &port), 0);
    // With no phone plugged the wait fails and leaves the port at its prefilled 0.
    EXPECT_EQ(port, 0u);
}

TEST_F(UsbPortLibrary, PortFilterDecidesWhichPortCounts) {
    ASSERT_EQ(phonesim::plugPhone(temp.file("phone"), 5), 5);
    RegisterChipTable();
    PortWaitRecord record;
    // A filter that returns 0 rejects the port, so the wait fails even though a phone sits on port
    // 5.
    ASSERT_EQ(initWait(&record, [](const char*, std::uint32_t, std::uint32_t, std::uint32_t,
                                   std::uint32_t, std::uint32_t) { return 0; }),
              0);
    char output[64];
    std::uint32_t port = 0;
    EXPECT_NE(Wait_USB_ComPort(&record, output, &port), 0);
    // The default filter returns 2 for any port, and that value lets the wait take it.
    EXPECT_EQ(acceptEveryPort("COM5", 5, 0, 0, 0, 0), 2);
}

}  // namespace
