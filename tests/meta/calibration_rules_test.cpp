/*
 * Table-driven checks of the calibration helpers, with no phone involved: Bluetooth addresses from
 * barcodes, three-bit TX codes and their conversion in both configuration layouts, the IMEI check
 * digit, range-table limits and comparison, the CalData file names built from port and first IMEI,
 * and the choice of folder calls. Each case prints its input on failure.
 */
#include <gtest/gtest.h>

#include "meta/bt_address.h"
#include "meta/calibration_files.h"
#include "meta/folder_backup.h"
#include "meta/imei_restore.h"
#include "meta/range_table.h"
#include "meta/tx_config.h"

namespace {

using namespace meta;

// Only characters four to eleven count, so ABC12345678 and ZEL12345678AB give the same address,
// and characters after the eleventh are ignored. Fewer than eleven characters, or any character
// outside 0-9 and A-Z in that span, gives no address.
TEST(BtAddressText, FromBarcodeCharactersFourToEleven) {
    const struct {
        const char* barcode;
        const char* address;  // nullptr: the barcode gives none
    } cases[] = {
        {"ABC12345678", "A4AE03D0C000"}, {"ZEL12345678AB", "A4AE03D0C000"},
        {"ABC0000000Z", "230000000000"}, {"ABCZZZZZZZZ", "FFA019FFA019"},
        {"ABC1234567", nullptr},         {"", nullptr},
        {"ABC1234a678", nullptr},        {"ABC1234-678", nullptr},
        {"ABC 2345678", nullptr},
    };
    for (const auto& c : cases) {
        const auto text = btAddressText(QByteArray(c.barcode));
        if (c.address)
            EXPECT_EQ(text, QString::fromLatin1(c.address)) << c.barcode;
        else
            EXPECT_FALSE(text.has_value()) << c.barcode;
    }
}

TEST(TxConfig, SignTableTakesTheLowThreeBits) {
    // The low three bits are read as two's complement: 4 gives -4 and 7 gives -1.
    const std::int8_t expected[8] = {0, 1, 2, 3, -4, -3, -2, -1};
    for (std::uint8_t code = 0; code < 8; ++code) {
        EXPECT_EQ(signedTxCode(code), expected[code]) << int(code);
        // Setting the upper five bits with 0xF8 must not change the result.
        EXPECT_EQ(signedTxCode(static_cast<std::uint8_t>(code | 0xF8)), expected[code])
            << int(code);
    }
}

TEST(TxConfig, NarrowFormConvertsBytesZeroToTwoAndScalesByte24) {
    TxConfigNarrow config{};
    config[0] = 5;
    config[1] = 7;
    config[2] = 4;
    config[3] = 6;  // not converted
    config[24] = 191;
    TxConfigNarrow converted = config;

    // Bytes 0 to 2 become signed (5 to -3, 7 to -1, 4 to -4), and byte 24 goes from 191 to 1.
    toSignedTxCodes(converted);
    EXPECT_EQ(static_cast<std::int8_t>(converted[0]), -3);
    EXPECT_EQ(static_cast<std::int8_t>(converted[1]), -1);
    EXPECT_EQ(static_cast<std::int8_t>(converted[2]), -4);
    EXPECT_EQ(converted[3], 6);
    EXPECT_EQ(converted[24], 1);

    toLibraryTxCodes(converted);
    // toLibraryTxCodes undoes every change, so the round trip gives back the original bytes.
    EXPECT_EQ(converted, config);
}

TEST(TxConfig, WideFormConvertsBytes26To28Only) {
    TxConfigWide config{};
    config[25] = 7;
    config[26] = 7;
    config[27] = 3;
    config[28] = 4;
    config[29] = 5;
    TxConfigWide converted = config;

    // In the wide layout only bytes 26 to 28 change; bytes 25 and 29 keep their values.
    toSignedTxCodes(converted);
    EXPECT_EQ(converted[25], 7);
    EXPECT_EQ(static_cast<std::int8_t>(converted[26]), -1);
    EXPECT_EQ(converted[27], 3);
    EXPECT_EQ(static_cast<std::int8_t>(converted[28]), -4);
    EXPECT_EQ(converted[29], 5);

    toLibraryTxCodes(converted);
    EXPECT_EQ(converted, config);
}

TEST(ImeiCheckDigit, ReplacesTheFifteenthCharacterAndEndsTheText) {
    const struct {
        const char* imei;
        std::uint16_t digit;
        const char* fixed;
    } cases[] = {
        {"356938035643801", 9, "356938035643809"},
        {"35693803564380", 9, "356938035643809"},
        {"12345678901234567", 3, "123456789012343"},
        {"356938035643801", 12, "356938035643801"},
    };
    for (const auto& c : cases) {
        ImeiField imei{};
        // The field starts zeroed and at most size minus one bytes are copied, so its last byte
        // stays a terminator.
        std::strncpy(imei.data(), c.imei, imei.size() - 1);
        applyCheckDigit(imei, c.digit);
        EXPECT_STREQ(imei.data(), c.fixed) << c.imei;
    }
}

// With no terminator anywhere in the field, the call must still end the text after the fifteenth
// character.
TEST(ImeiCheckDigit, AFullFieldStaysTerminated) {
    ImeiField imei;
    imei.fill('9');
    applyCheckDigit(imei, 4);
    EXPECT_EQ(QString::fromLatin1(imei.data()), QStringLiteral("999999999999994"));
}

TEST(RangeTable, LimitsCoverTheFirstSevenOfEachRun) {
    const struct {
        std::size_t index;
        std::int32_t value;
        bool within;
    } cases[] = {
        {0, 6650, true},     {0, 6651, false},    {6, 6651, false},     {7, 99999, true},
        {12, 99999, true},   {13, 1000000, true}, {13, 1000001, false}, {19, 1000001, false},
        {20, 2000000, true}, {3, -5, true},
    };
    for (const auto& c : cases) {
        RangeTable table{};
        table[c.index] = c.value;
        EXPECT_EQ(rangeTableWithinLimits(table), c.within) << c.index << " = " << c.value;
    }
}

TEST(RangeTable, RestoredOnlyWhenTheLimitedValuesMatch) {
    RangeTable saved{};
    saved[2] = 100;
    saved[15] = 200;
    RangeTable phone = saved;
    EXPECT_TRUE(rangeTableRestored(phone, saved));
    // Entry 8 lies outside the compared ranges, so a difference there still counts as restored,
    // while entry 15 is compared.
    phone[8] = 5;  // not compared
    EXPECT_TRUE(rangeTableRestored(phone, saved));
    phone[15] = 201;
    EXPECT_FALSE(rangeTableRestored(phone, saved));
}

TEST(CalibrationFiles, NamesCarryThePortAndTheFirstImei) {
    PhoneRecord phone;
    storeImei(phone.imei1, QStringLiteral("356938035643809"));
    const QString home = QStringLiteral("/opt/k/");

    // A default PhoneRecord puts port 0 in the names; the APC file carries no IMEI.
    EXPECT_EQ(apcFilePath(home, phone), "/opt/k/ApcTabel/COM0_Apc.ini");
    EXPECT_EQ(backupIniPath(home), "/opt/k/CalData/BACKUP.INI");
    EXPECT_EQ(recordFilePath(home, phone), "/opt/k/CalData/COM0_356938035643809.ini");
    EXPECT_EQ(backupFolderPath(home, phone), "/opt/k/CalData/backup0_356938035643809/");
    EXPECT_EQ(failureRecordPath(home, phone), "/opt/k/CalData/UPD_356938035643809.ini");
}

TEST(CalibrationFiles, AnImeiThatLeavesCalDataNamesNothing) {
    // An empty IMEI, a slash, a backslash or ".." anywhere makes all three IMEI-named paths empty.
    for (const char* imei : {"", "../../etc", "35693/80356", "3569\\380", "..", "35..69"}) {
        PhoneRecord phone;
        storeImei(phone.imei1, QString::fromLatin1(imei));
        EXPECT_FALSE(recordFilePath("/k/", phone).has_value()) << imei;
        EXPECT_FALSE(backupFolderPath("/k/", phone).has_value()) << imei;
        EXPECT_FALSE(failureRecordPath("/k/", phone).has_value()) << imei;
    }
}

TEST(FolderCalls, ChosenByTheNamedOperationQuery) {
    EXPECT_EQ(folderCalls(0), FolderCalls::WithImeis);
    EXPECT_EQ(folderCalls(31), FolderCalls::Legacy);
    // Results other than 0 and 31, including negative ones, give no folder calls.
    EXPECT_EQ(folderCalls(1), FolderCalls::None);
    EXPECT_EQ(folderCalls(-1), FolderCalls::None);
}

}  // namespace
