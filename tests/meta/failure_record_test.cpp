/*
 * Tests the meta failure-record functions: listing the UPD records under a home folder's CalData,
 * writing and updating one record, choosing which records to offer for repair, building a repair
 * identity from UI.ini, and taking an IMEI from a record. The file-based tests write INI text into
 * a TempFolder and pass its path with a trailing slash as the home folder. The offer, identity and
 * IMEI checks are parameterized tables, and each case is reported under its name field.
 */
#include "meta/failure_record.h"

#include <gtest/gtest.h>

#include <QDir>

#include "meta/repair_offer.h"

#include "support/temp_folder.h"

namespace {

using meta::FailureRecord;

// Every call below passes the home folder in this form, the path with a trailing slash.
QString folderOf(const TempFolder& folder) { return folder.path() + '/'; }

TEST(FailureRecordSearch, ListsEveryRecordNewestFirstWithMissingValuesEmpty) {
    TempFolder home;
    home.write("CalData/upd_b.ini",
               "[PhoneType]\nPhoneType=ZEL Z8\n[Written]\nWritten=2026-03-01T10:00:00.000Z\n");
    home.write("CalData/UPD_a.ini",
               "[PerVerInfo]\nPerVerInfo=V3\n[IMEI1]\nIMEI1=111\n[IMEI2]\nIMEI2=222\n"
               "[FlashStarted]\nFlashStarted=0\n[Restored]\nRestored=folder,imeis\n"
               "[Written]\nWritten=2026-05-01T10:00:00.000Z\n");
    home.write("CalData/Success_a.ini", "[PhoneType]\nPhoneType=ZEL Z9\n");
    // Both upd_b and UPD_a are listed, so the prefix match ignores case, while Success_a is not a
    // record. UPD_a comes first because its Written time is the later one.
    const std::vector<FailureRecord> records = meta::failureRecords(folderOf(home));
    ASSERT_EQ(records.size(), 2u);
    // UPD_a has no PhoneType section, so the missing value reads as an empty string.
    EXPECT_EQ(records[0].phoneType, "");
    EXPECT_EQ(records[0].version, "V3");
    EXPECT_EQ(records[0].imei1, "111");
    EXPECT_EQ(records[0].imei2, "222");
    EXPECT_FALSE(records[0].flashStarted);
    // The comma-separated Restored value is split into a list.
    EXPECT_EQ(records[0].restored, QStringList({"folder", "imeis"}));
    EXPECT_EQ(records[1].phoneType, "ZEL Z8");
    // Written before the steps were kept: the phone may have been flashed.
    EXPECT_TRUE(records[1].flashStarted);
    // A record keeps the full path of the file it was read from.
    EXPECT_EQ(records[1].path, home.file("CalData/upd_b.ini"));
}

TEST(FailureRecordSearch, FindsNoneWithoutARecordOrWithoutCalData) {
    TempFolder home;
    // The empty home has no CalData folder, and that still gives an empty list.
    EXPECT_TRUE(meta::failureRecords(folderOf(home)).empty());
    home.write("CalData/Success_1.ini", "[PhoneType]\nPhoneType=ZEL Z9\n");
    EXPECT_TRUE(meta::failureRecords(folderOf(home)).empty());
    // Reading a file that does not exist gives an empty result.
    EXPECT_FALSE(meta::readFailureRecord(home.file("CalData/UPD_1.ini")));
}

TEST(FailureRecordFile, AnUpdateKeepsEveryValueAndTheWrittenTime) {
    TempFolder home;
    const QString path = home.file("CalData/UPD_356938035643809.ini");
    ASSERT_TRUE(QDir().mkpath(home.file("CalData")));
    // The values are positional: phone type, version, first IMEI, second IMEI and backup digest,
    // as the checks after the update show.
    FailureRecord record{"ZEL Z6", "V1", "356938035643809", "", "abc"};
    record.flashStarted = false;
    platform::WholeWrites writes;
    ASSERT_TRUE(meta::writeFailureRecord(writes, path, record));
    // The record is read back only after the gathered writes are put in place.
    ASSERT_TRUE(writes.putInPlace());

    auto read = meta::readFailureRecord(path);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->flashStarted);
    // The written time is saved here so the test can check that an update keeps it.
    const QDateTime written = read->written;
    read->flashStarted = true;
    read->restored = {"folder"};
    // Only the record is passed, so the update goes to the file named by the record's own path.
    ASSERT_TRUE(meta::updateFailureRecord(*read));

    const auto updated = meta::readFailureRecord(path);
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->phoneType, "ZEL Z6");
    EXPECT_EQ(updated->imei1, "356938035643809");
    EXPECT_EQ(updated->backupDigest, "abc");
    EXPECT_TRUE(updated->flashStarted);
    EXPECT_EQ(updated->restored, QStringList({"folder"}));
    EXPECT_EQ(updated->written, written);
}

// Times count back from a fixed noon, so a smaller minutesOld is newer: 1 gives 11:59 and 5 gives
// 11:55.
FailureRecord recordOf(const char* model, const char* imei, int minutesOld, bool flashed = true) {
    FailureRecord record{model, "V1", imei, ""};
    record.flashStarted = flashed;
    record.written = QDateTime(QDate(2026, 1, 1), QTime(12, 0)).addSecs(-60 * minutesOld);
    return record;
}

struct OfferCase {
    const char* name;
    // Given positionally; the case names read these as whether the phone answered, whether its
    // IMEI was read, the IMEI and the model code.
    meta::PhoneSeen phone;
    std::vector<const char*> offered;  // IMEIs, in the order offered
};
// Makes failures print the case name instead of the struct's bytes.
void PrintTo(const OfferCase& c, std::ostream* out) { *out << c.name; }

class RepairOffer : public ::testing::TestWithParam<OfferCase> {};

// Two Z6 records (the newer one first), one Z9, one Z6 that never flashed
// its phone and one whose backup is not whole.
TEST_P(RepairOffer, OffersOnlyThePhonesOwnUnfinishedWholeRecords) {
    const std::vector<FailureRecord> records = {
        recordOf("Z6", "111", 1),        recordOf("Z9", "222", 2),
        recordOf("Z6", "333", 3),        recordOf("Z6", "444", 4, false),
        recordOf("Z6", "broken", 5),
    };
    const auto modelOf = [](const FailureRecord& r) { return r.phoneType; };
    // The record with IMEI "broken" stands for the backup that is not whole.
    const auto whole = [](const FailureRecord& r) { return r.imei1 != "broken"; };
    std::vector<QString> offered;
    for (const FailureRecord& r : meta::recordsToOffer(records, GetParam().phone, modelOf, whole))
        offered.push_back(r.imei1);
    std::vector<QString> expected(GetParam().offered.begin(), GetParam().offered.end());
    EXPECT_EQ(offered, expected);
}

// ItsOwnImei offers only 333 even though 111 is also a Z6, because an IMEI match narrows the offer
// to that record. NoAnswerAtAll offers 111, 222 and 333, newest first, of any model, but still
// drops 444 (never flashed) and broken (not whole).
INSTANTIATE_TEST_SUITE_P(
    Cases, RepairOffer,
    ::testing::Values(
        OfferCase{"ItsOwnImei", {true, true, "333", "Z6"}, {"333"}},
        OfferCase{"AnotherImei", {true, true, "999", "Z6"}, {}},
        OfferCase{"ItsImeiButNeverFlashed", {true, true, "444", "Z6"}, {}},
        OfferCase{"ItsImeiButNotWhole", {true, true, "broken", "Z6"}, {}},
        OfferCase{"BlankImeiOfItsModel", {true, true, "000000000000000", "Z6"}, {"111", "333"}},
        OfferCase{"EmptyImeiOfItsModel", {true, true, "", "Z9"}, {"222"}},
        OfferCase{"BlankImeiOfAnotherModel", {true, true, "", "Q1"}, {}},
        OfferCase{"BlankImeiModelUnread", {true, true, "", ""}, {}},
        OfferCase{"ImeiUnread", {true, false, "", "Z6"}, {}},
        OfferCase{"NoAnswerAtAll", {false, false, "", ""}, {"111", "222", "333"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RepairOffer, TakesTheModelCodeFromTheVersionText) {
    // The model code is the text before the version part, taken after the star when there is one.
    // Text that starts with the version gives none.
    EXPECT_EQ(meta::modelCodeOfVersionText("Z6_V1.0"), "Z6");
    EXPECT_EQ(meta::modelCodeOfVersionText("ZELfail*Z6_V1_2"), "Z6");
    EXPECT_EQ(meta::modelCodeOfVersionText("V1.0"), "");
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
    // The version V2_1 becomes the suffix of every expected identity.
    const FailureRecord record{GetParam().phoneType, "V2_1", "1", ""};
    EXPECT_EQ(meta::repairIdentity(record, folderOf(home)), QString::fromUtf8(GetParam().expected));
}

// Maps a model code to its name in one section and the name back to its code in the other. Only a
// name found here is replaced by its code; otherwise the name stays as it is.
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
    // The field is filled first so that a refused IMEI is shown to clear it rather than leave the
    // old value.
    meta::storeImei(phone.imei1, "999999999999999");
    meta::takeImei(FailureRecord{"ZEL Z6", "V1", GetParam().imei, "35000000000000"}, phone);
    EXPECT_EQ(QString::fromUtf8(phone.imei1.data()), QString::fromUtf8(GetParam().kept));
    // The last byte stays zero, even when all 17 characters are kept, so the field always ends in
    // a terminator.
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
