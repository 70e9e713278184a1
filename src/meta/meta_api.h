#pragma once

// Binding of the META libraries (libmeta_dll.so, libmeta_app.so) and of the
// authentication library (libsla_challenge.so), imported by ordinal. Every
// call returns 0 on success unless said otherwise; time-outs are milliseconds.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "chipdefs/status_codes.h"
#include "meta/ordinal_library.h"

namespace meta {

using chiplib::ChipStatus;

// The META handle; -1 means none.
using MetaHandle = std::int32_t;

using chiplib::status::kAppAlreadyOpen;
using chiplib::status::kAppOpenedOtherVersion;
using chiplib::status::kOperationUnsupported;

using MetaErrorCallback = void (*)(void* error);
// Called by the connect while the phone boots; the two values go on to the
// flash library's word write, the third is the request's context.
using BootStageCallback = ChipStatus (*)(std::uintptr_t link, std::uintptr_t target, void* context);

// Connect request: the documented fields in order; the constant fields carry
// their documented values already, so a caller sets the port, the callback
// and the authentication entries.
struct MetaConnectRequest {
    std::uint32_t comPort = 0;
    std::uint32_t valueAt4 = 254;
    std::uint32_t valueAt8 = 254;
    std::uint32_t valueAt12 = 0x0FFFFFFF;
    std::uint32_t unsetAt16 = 0;
    std::uint32_t valueAt20 = 0;
    std::uint32_t valueAt24 = 0;
    BootStageCallback bootStageCallback = nullptr;
    void* bootStageContext = nullptr;
    std::uint32_t valueAt36 = 1;
    std::uint32_t valueAt40 = 0;
    std::uint32_t valueAt44 = 0;
    std::uint32_t valueAt48 = 0;
    std::int32_t authHandle = 0;
    void* challengeEntry1 = nullptr;
    void* challengeContext1 = nullptr;
    void* challengeEntry2 = nullptr;
    void* challengeContext2 = nullptr;
    std::uint32_t unsetAt72 = 0;
    std::uint32_t valueAt76 = 1;
    std::uint32_t unsetAt80 = 0;
    std::uint32_t unsetAt84 = 0;
    std::uint32_t connectTimeoutMs = 30000;
};

// Connect report: only the chip type at offset 4 is used.
struct MetaConnectReport {
    std::uint32_t valueAt0 = 0;
    std::uint32_t chipType = 0;
    std::uint8_t rest[136] = {};
};
static_assert(sizeof(MetaConnectReport) == 144);
static_assert(offsetof(MetaConnectReport, chipType) == 4);

// NVRAM records; only record 1 of an item is used.
struct NvramReadRequest {
    const char* item = nullptr;
    std::uint16_t record = 1;
};
struct NvramReadResult {
    std::uint16_t unsetAt0 = 0;
    std::uint16_t record = 1;
    std::uint32_t unsetAt4 = 0;
    std::int32_t length = 0;
    std::uint8_t* buffer = nullptr;  // allocated by the caller, length bytes
};
struct NvramWriteRequest {
    const char* item = nullptr;
    std::uint16_t record = 1;
    std::int32_t length = 0;
    const std::uint8_t* data = nullptr;
};
struct NvramWriteResult {
    std::uint16_t unsetAt0 = 0;
    std::uint16_t record = 1;
    std::uint8_t rest[8] = {};
};
static_assert(sizeof(NvramWriteResult) == 12);

// Bluetooth radio structure unpacked from a radio record; the address is its
// first six bytes.
struct BtRadioRecord {
    std::uint8_t bytes[60] = {};
};
static_assert(sizeof(BtRadioRecord) == 60);

// Folder record of the folder backup and restore.
struct FolderRecord {
    const char* iniPath = nullptr;
    const char* folderPath = nullptr;
    std::uint32_t zero = 0;
    std::uint32_t slot = 1;
};

// Buffer of the folder finish calls; not interpreted by the program.
struct FolderFinishBuffer {
    std::uint8_t bytes[288] = {};
};
static_assert(sizeof(FolderFinishBuffer) == 288);

// File record of the copy list; the library fills the first word with the
// open phone file, which the program passes to the send call.
struct PhoneFileRecord {
    std::uint8_t bytes[270] = {};

    std::int32_t phoneFile() const {
        std::int32_t value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    void setPhoneFile(std::int32_t value) { std::memcpy(bytes, &value, sizeof value); }
};
static_assert(sizeof(PhoneFileRecord) == 270);

// Version record of the version read; the software version text is at 260.
struct VersionRecord {
    std::uint8_t head[260] = {};
    char softwareVersion[128] = {};
};
static_assert(sizeof(VersionRecord) == 388);
static_assert(offsetof(VersionRecord, softwareVersion) == 260);

// Calibration items of the application layer, with their documented sizes.
using CalBlock = std::array<std::uint8_t, 260>;
using CalPair = std::array<std::uint32_t, 2>;
using TxConfigWide = std::array<std::uint8_t, 36>;
using TxConfigNarrow = std::array<std::uint8_t, 28>;
using TxConfigV3 = std::array<std::uint8_t, 40>;
using ApcTable = std::array<std::uint8_t, 664>;
using BandBlock = std::array<std::uint8_t, 664>;
using RangeTable = std::array<std::int32_t, 26>;
using ImeiText = std::array<char, 18>;
using BarcodeText = std::array<char, 100>;
using BtAddress = std::array<std::uint8_t, 6>;

// Loads the three libraries from folder and resolves every ordinal the
// program uses; false with the missing library's name in *missingLibrary.
bool bindMetaLibraries(const QString& folder, QString* missingLibrary);

// --- libmeta_dll.so
ChipStatus metaStartup();                                                      // 78
ChipStatus metaGetHandle(MetaHandle* handle);                                  // 183
ChipStatus metaAttachErrorCallback(MetaHandle h, MetaErrorCallback callback);  // 130
ChipStatus metaConnectWithUsbPort(MetaHandle h, const MetaConnectRequest* request,
                                  std::int32_t* stopFlag, MetaConnectReport* report);  // 722
ChipStatus metaEndMetaMode(MetaHandle h, std::uint32_t timeoutMs,
                           const std::uint32_t* powerOffMs);                             // 449
ChipStatus metaDisconnect(MetaHandle h);                                                 // 292
ChipStatus metaQueryOperation(MetaHandle h, std::uint32_t timeoutMs, const char* name);  // 296
ChipStatus metaProbeApcFormat(MetaHandle h, std::uint32_t timeoutMs);                    // 309
ChipStatus metaReadCapabilityFlags(MetaHandle h, std::uint32_t timeoutMs,
                                   std::uint8_t* flags);              // 474
ChipStatus metaItemPresent(const char* item);                         // 251
ChipStatus metaRecordLength(const char* item, std::int32_t* length);  // 26
ChipStatus metaReadRecord(MetaHandle h, std::uint32_t timeoutMs, const NvramReadRequest* request,
                          NvramReadResult* result);  // 1042
ChipStatus metaWriteRecord(MetaHandle h, std::uint32_t timeoutMs, const NvramWriteRequest* request,
                           NvramWriteResult* result);  // 1044
ChipStatus metaUnpackBtRadio(BtRadioRecord* radio, const std::uint8_t* buffer,
                             std::int32_t length);  // 740
ChipStatus metaPackBtRadio(const BtRadioRecord* radio, std::uint8_t* buffer,
                           std::int32_t length);                                           // 739
ChipStatus metaReadBtChipKind(MetaHandle h, std::uint32_t timeoutMs, std::uint8_t* kind);  // 442
ChipStatus metaBeginBtAddressWrite(MetaHandle h, std::uint32_t timeoutMs);                 // 730
ChipStatus metaEndBtAddressWrite(MetaHandle h, std::uint32_t timeoutMs);                   // 728
ChipStatus metaAnnounceFolderBackup(MetaHandle h, const char* folder);                     // 881
// Folder save and load: the first pair when the phone can locate its IMEIs
// (named operation "META_MISC_GetIMEILocation_r"), the legacy pair otherwise.
ChipStatus metaSaveFolderBackup(MetaHandle h, const FolderRecord* record,
                                std::int32_t* result);  // 873
ChipStatus metaSaveFolderBackupLegacy(MetaHandle h, const FolderRecord* record,
                                      std::int32_t* result);  // 877
ChipStatus metaFinishFolderBackup(MetaHandle h, const char* folder,
                                  FolderFinishBuffer* buffer);  // 883
ChipStatus metaLoadFolderBackup(MetaHandle h, const FolderRecord* record,
                                std::int32_t* result);  // 875
ChipStatus metaLoadFolderBackupLegacy(MetaHandle h, const FolderRecord* record,
                                      std::int32_t* result);  // 879
ChipStatus metaFinishFolderRestore(MetaHandle h, const char* folder,
                                   FolderFinishBuffer* buffer);  // 885
ChipStatus metaOpenPhoneFile(MetaHandle h, const char* phonePath, std::int32_t mode,
                             PhoneFileRecord* record, std::uint32_t timeoutMs);  // 148
ChipStatus metaSendPcFile(MetaHandle h, std::int32_t phoneFile, const char* pcPath,
                          std::int32_t valueA, std::int32_t valueB,
                          std::uint32_t timeoutMs);  // 154
ChipStatus metaClosePhoneFile(MetaHandle h, PhoneFileRecord* record,
                              std::uint32_t timeoutMs);  // 149

// --- libmeta_app.so: read (time-out first), save (INI path first), write
// (time-out last) triples.
ChipStatus appOpen(MetaHandle h, const char* databasePath);  // 6: 0, 77 or 79 = open
ChipStatus appClose(MetaHandle h);                           // 3
ChipStatus appReadVersion(MetaHandle h, std::uint32_t timeoutMs, VersionRecord* record);  // 41
ChipStatus appReadChipId(MetaHandle h, std::uint32_t timeoutMs, std::uint32_t* chipId);   // 84

ChipStatus appReadCalBlock(MetaHandle h, std::uint32_t timeoutMs, CalBlock* block);         // 14
ChipStatus appSaveCalBlock(MetaHandle h, const char* iniPath, const CalBlock* block);       // 17
ChipStatus appWriteCalBlock(MetaHandle h, const CalBlock* block, std::uint32_t timeoutMs);  // 15

ChipStatus appReadCalPair(MetaHandle h, std::uint32_t timeoutMs, CalPair* pair);         // 9
ChipStatus appSaveCalPair(MetaHandle h, const char* iniPath, const CalPair* pair);       // 12
ChipStatus appWriteCalPair(MetaHandle h, const CalPair* pair, std::uint32_t timeoutMs);  // 10

ChipStatus appReadCalValue(MetaHandle h, std::uint32_t timeoutMs, std::uint32_t* value);    // 62
ChipStatus appSaveCalValue(MetaHandle h, const char* iniPath, const std::uint32_t* value);  // 65
ChipStatus appWriteCalValue(MetaHandle h, const std::uint32_t* value,
                            std::uint32_t timeoutMs);  // 63

ChipStatus appReadProbeValue(MetaHandle h, std::uint32_t timeoutMs, std::uint32_t* value);  // 48

ChipStatus appReadTxConfigWide(MetaHandle h, std::uint32_t timeoutMs, TxConfigWide* config);  // 146
ChipStatus appSaveTxConfigWide(MetaHandle h, const char* iniPath,
                               const TxConfigWide* config);  // 149
ChipStatus appWriteTxConfigWide(MetaHandle h, const TxConfigWide* config,
                                std::uint32_t timeoutMs);  // 147
ChipStatus appReadTxConfigNarrow(MetaHandle h, std::uint32_t timeoutMs,
                                 TxConfigNarrow* config);  // 50
ChipStatus appSaveTxConfigNarrow(MetaHandle h, const char* iniPath,
                                 const TxConfigNarrow* config);  // 53
ChipStatus appWriteTxConfigNarrow(MetaHandle h, const TxConfigNarrow* config,
                                  std::uint32_t timeoutMs);                               // 51
ChipStatus appReadTxConfigV3(MetaHandle h, std::uint32_t timeoutMs, TxConfigV3* config);  // 174
ChipStatus appWriteTxConfigV3(MetaHandle h, const TxConfigV3* config,
                              std::uint32_t timeoutMs);  // 175

// APC tables of bands 0-3, newer format: level, second and third value and table.
ChipStatus appReadApcNewer(MetaHandle h, std::int32_t band, std::uint32_t timeoutMs,
                           std::uint32_t* level, std::uint32_t* second, std::uint32_t* third,
                           ApcTable* table);  // 102
ChipStatus appSaveApcNewer(MetaHandle h, std::int32_t band, const char* iniPath,
                           const std::uint32_t* level, const std::uint32_t* second,
                           const std::uint32_t* third, const ApcTable* table);  // 105
ChipStatus appWriteApcNewer(MetaHandle h, std::int32_t band, const std::uint32_t* level,
                            const std::uint32_t* second, const std::uint32_t* third,
                            const ApcTable* table, std::uint32_t timeoutMs);  // 103
ChipStatus appLoadApcNewer(MetaHandle h, std::int32_t band, const char* iniPath,
                           std::uint32_t* level, std::uint32_t* second, std::uint32_t* third,
                           ApcTable* table);  // 104
// Older format: one value and the table.
ChipStatus appReadApcOlder(MetaHandle h, std::int32_t band, std::uint32_t timeoutMs,
                           std::uint32_t* level, ApcTable* table);  // 20
ChipStatus appSaveApcOlder(MetaHandle h, std::int32_t band, const char* iniPath,
                           const std::uint32_t* level, const ApcTable* table);  // 23
ChipStatus appWriteApcOlder(MetaHandle h, std::int32_t band, const std::uint32_t* level,
                            const ApcTable* table, std::uint32_t timeoutMs);  // 21
ChipStatus appLoadApcOlder(MetaHandle h, std::int32_t band, const char* iniPath,
                           std::uint32_t* level, ApcTable* table);  // 22

ChipStatus appReadBandBlock(MetaHandle h, std::int32_t band, std::uint32_t timeoutMs,
                            BandBlock* block);  // 118
ChipStatus appSaveBandBlock(MetaHandle h, std::int32_t band, const char* iniPath,
                            const BandBlock* block);  // 121
ChipStatus appWriteBandBlock(MetaHandle h, std::int32_t band, const BandBlock* block,
                             std::uint32_t timeoutMs);  // 119

// Range-checked table; chipType is the connect report's chip type.
ChipStatus appReadRangeTable(MetaHandle h, std::uint32_t timeoutMs, std::uint32_t chipType,
                             RangeTable* table);  // 27
ChipStatus appSaveRangeTable(MetaHandle h, const char* iniPath, std::uint32_t chipType,
                             const RangeTable* table);  // 30
ChipStatus appWriteRangeTable(MetaHandle h, std::uint32_t timeoutMs, std::uint32_t chipType,
                              const RangeTable* table);  // 28

ChipStatus appReadImei(MetaHandle h, std::uint32_t timeoutMs, ImeiText* imei);             // 36
ChipStatus appSaveImei(MetaHandle h, const char* iniPath, const ImeiText* imei);           // 39
ChipStatus appWriteImei(MetaHandle h, const ImeiText* imei, std::uint32_t timeoutMs);      // 37
ChipStatus appReadBarcode(MetaHandle h, std::uint32_t timeoutMs, BarcodeText* barcode);    // 31
ChipStatus appSaveBarcode(MetaHandle h, const char* iniPath, const BarcodeText* barcode);  // 34
ChipStatus appWriteBarcode(MetaHandle h, const BarcodeText* barcode,
                           std::uint32_t timeoutMs);  // 32
// Second IMEI: read (time-out, 2, text); write (time-out, 1, 0, 2, text).
ChipStatus appReadSecondImei(MetaHandle h, std::uint32_t timeoutMs, std::int32_t simCount,
                             ImeiText* imei);  // 181
ChipStatus appWriteSecondImei(MetaHandle h, std::uint32_t timeoutMs, std::int32_t valueA,
                              std::int32_t valueB, std::int32_t simCount,
                              const ImeiText* imei);                                  // 182
ChipStatus appImeiCheckDigit(MetaHandle h, const char* imei, std::uint16_t* digit);   // 35
ChipStatus appReadBtAddressFile(MetaHandle h, const char* path, BtAddress* address);  // 156
ChipStatus appWriteBtAddressKind17(MetaHandle h, std::uint32_t timeoutMs,
                                   const BtAddress* address);  // 155
ChipStatus appWriteBtAddressKind33(MetaHandle h, std::uint32_t timeoutMs,
                                   const BtAddress* address);  // 159

// --- libsla_challenge.so: never called; their entry addresses go into the
// connect request and the flash boot argument.
void* challengeEntry1();
void* challengeEntry2();

}  // namespace meta
