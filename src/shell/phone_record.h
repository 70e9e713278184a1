#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "chipdefs/nvram_items.h"
#include "chiplib/meta_api.h"

namespace meta {

// An IMEI as the records keep it: at most 17 characters and the terminating zero.
using ImeiField = std::array<char, 18>;

// Record 1 of an NVRAM item as read from the phone.
using NvramRecord = std::vector<std::uint8_t>;

inline constexpr std::size_t kWlanItemCount = chiplib::nvram::kWlanItems.size();

// What the tool knows of one phone. Each field has one writer at a time; the
// order of the upgrade's steps keeps them apart, nothing is locked.
struct PhoneRecord {
    QString model;    // model code, set by the phone check page
    QString version;  // software version, set by the phone check page
    std::int32_t lastResult = 0;
    std::int32_t metaHandle = 0;
    // Number in the names of the phone's record files; the phone worker sets
    // 0 and nothing changes it.
    std::uint32_t portNumber = 0;
    std::uint32_t chipType = 0;  // baseband chip type from the last connect

    // What the backup read from the phone and the restore writes back; per-band
    // fields hold bands 0 to 3.
    CalBlock calBlock{};
    CalPair calPair{};
    std::uint32_t calValue = 0;
    std::uint32_t probeValue = 0;
    TxConfigWide txConfigWide{};
    TxConfigNarrow txConfigNarrow{};
    std::array<std::uint32_t, 4> apcLevel{};
    std::array<ApcTable, 4> apcTable{};
    std::array<BandBlock, 4> bandBlock{};
    TxConfigNarrow txConfigV1{};
    TxConfigWide txConfigV2{};
    TxConfigV3 txConfigV3{};
    std::array<std::uint32_t, 4> apcThird{};
    std::array<std::uint32_t, 4> apcSecond{};
    ImeiField imei1{};
    ImeiField imei2{};
    BarcodeText barcode{};
    RangeTable rangeTable{};
    NvramRecord customItem;  // empty when the phone had none
    std::uint8_t dataCopyFlag = 0;
    std::array<NvramRecord, kWlanItemCount> wifiItems;  // empty entries were not saved
    // The Bluetooth address the phone had before the flash, written back when
    // the barcode gives none; empty when the phone's chip kind cannot tell it.
    std::optional<BtAddress> ownBtAddress;

    // Which backup paths saved the parameters, so that the restore never
    // writes back what this upgrade did not save.
    bool folderBackupSaved = false;
    bool detailedBackupSaved = false;
    // The detailed backup stops on older APC phones before it reads the
    // range table; the folder restore then has no saved table to compare.
    bool rangeTableSaved = false;
    // Set when the user accepted the repair of a phone whose earlier upgrade
    // stopped between backup and restore: its saved folder and the failure
    // record's IMEIs stand in for a backup, which the phone can no longer give.
    bool repairing = false;
};

// Keeps the first 17 bytes of imei in field, zero-terminated.
void storeImei(ImeiField& field, const QString& imei);

// The process's table of phone records. Slot 1 describes the connected phone
// and is the only one in use.
class PhoneTable {
  public:
    static constexpr std::size_t kSlots = 16;
    static constexpr std::uint32_t kConnectedSlot = 1;

    PhoneRecord& phoneRecord() { return records_[kConnectedSlot]; }
    const PhoneRecord& phoneRecord() const { return records_[kConnectedSlot]; }
    // Null for a slot outside the table.
    PhoneRecord* record(std::size_t slot) { return slot < kSlots ? &records_[slot] : nullptr; }

  private:
    std::array<PhoneRecord, kSlots> records_{};
};

}  // namespace meta
