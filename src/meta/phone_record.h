#pragma once

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>

namespace meta {

// An IMEI as the records keep it: at most 17 characters and the terminating zero.
using ImeiField = std::array<char, 18>;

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
    ImeiField imei1{};
    ImeiField imei2{};
    std::uint8_t dataCopyFlag = 0;
};

// Keeps the first 17 bytes of imei in field, zero-terminated.
void storeImei(ImeiField& field, const QString& imei);

// The process's table of phone records. Slot 1 describes the connected phone
// and is the only one in use.
class PhoneTable {
  public:
    static constexpr std::size_t kSlots = 16;

    PhoneRecord& phoneRecord() { return records_[1]; }
    const PhoneRecord& phoneRecord() const { return records_[1]; }

  private:
    std::array<PhoneRecord, kSlots> records_{};
};

}  // namespace meta
