#include "meta/failure_record.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace {

using meta::FailureRecord;

QString folderOf(const TempFolder& folder) { return folder.path() + '/'; }

TEST(FailureRecordSearch, OffersTheFirstRecordInNameOrderWithMissingValuesEmpty) {
    TempFolder home;
    home.write("CalData/upd_b.ini", "[PhoneType]\nPhoneType=ZEL Z8\n");
    home.write("CalData/UPD_a.ini",
               "[PerVerInfo]\nPerVerInfo=V3\n[IMEI1]\nIMEI1=111\n[IMEI2]\nIMEI2=222\n");
    home.write("CalData/Success_a.ini", "[PhoneType]\nPhoneType=ZEL Z9\n");
    const auto record = meta::findFailureRecord(folderOf(home));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->phoneType, "");
    EXPECT_EQ(record->version, "V3");
    EXPECT_EQ(record->imei1, "111");
    EXPECT_EQ(record->imei2, "222");
}

TEST(FailureRecordSearch, FindsNoneWithoutARecordOrWithoutCalData) {
    TempFolder home;
    EXPECT_FALSE(meta::findFailureRecord(folderOf(home)));
    home.write("CalData/Success_1.ini", "[PhoneType]\nPhoneType=ZEL Z9\n");
    EXPECT_FALSE(meta::findFailureRecord(folderOf(home)));
}

struct IdentityCase {
    const char* name;
    const char* uiIni;  // null: no UI.ini
    const char* phoneType;
    const char* expected;
};
void PrintTo(const IdentityCase& c, std::ostream* out) { *out << c.name; }

class RepairIdentity : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(RepairIdentity, TakesTheModelCodeFromUiIni) {
    TempFolder home;
    if (GetParam().uiIni) home.write("UI.ini", GetParam().uiIni);
    const FailureRecord record{GetParam().phoneType, "V2_1", "1", ""};
    EXPECT_EQ(meta::repairIdentity(record, folderOf(home)), QString::fromUtf8(GetParam().expected));
}

constexpr const char* kUiIni = "[UIMT]\nZ6=ZEL Z6\n[MTUI]\nZEL Z6=Z6\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, RepairIdentity,
    ::testing::Values(IdentityCase{"KnownName", kUiIni, "ZEL Z6", "ZELfail*Z6_V2_1"},
                      IdentityCase{"UnknownName", kUiIni, "ZEL Q1", "ZELfail*ZEL Q1_V2_1"},
                      IdentityCase{"NoUiIni", nullptr, "ZEL Z6", "ZELfail*ZEL Z6_V2_1"},
                      IdentityCase{"EmptyName", kUiIni, "", "ZELfail*_V2_1"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first IMEI later names record files: what would name a path is not kept,
// and what is too long is cut to the field's 17 characters.
struct ImeiCase {
    const char* name;
    const char* imei;
    const char* kept;
};
void PrintTo(const ImeiCase& c, std::ostream* out) { *out << c.name; }

class ImeiFromFailureRecord : public ::testing::TestWithParam<ImeiCase> {};

TEST_P(ImeiFromFailureRecord, KeepsOnlyWhatFitsAndNamesNoPath) {
    meta::PhoneRecord phone;
    meta::storeImei(phone.imei1, "999999999999999");
    meta::takeImei(FailureRecord{"ZEL Z6", "V1", GetParam().imei, "35000000000000"}, phone);
    EXPECT_EQ(QString::fromUtf8(phone.imei1.data()), QString::fromUtf8(GetParam().kept));
    EXPECT_EQ(phone.imei1.back(), '\0');
    // The second IMEI comes along, so that a repair writes the phone's own back.
    const bool refused = GetParam().kept[0] == '\0' && GetParam().imei[0] != '\0';
    EXPECT_EQ(QString::fromUtf8(phone.imei2.data()), refused ? "" : "35000000000000");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImeiFromFailureRecord,
    ::testing::Values(ImeiCase{"Plain", "356938035643809", "356938035643809"},
                      ImeiCase{"SeventeenDigits", "35693803564380912", "35693803564380912"},
                      ImeiCase{"TooLong", "3569380356438091234", "35693803564380912"},
                      ImeiCase{"Slash", "12/34", ""}, ImeiCase{"Backslash", "12\\34", ""},
                      ImeiCase{"DotDot", "..", ""}, ImeiCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
