#include "meta_api.h"

#include "chipdefs/sla_challenge_ordinals.h"

namespace meta {
namespace {

using chiplib::callOrdinal;
using chiplib::OrdinalLibrary;

struct Dll {
    KESTRUP_META_DLL_ORDINALS(KESTRUP_ORDINAL_ROW)
};
struct App {
    KESTRUP_META_APP_ORDINALS(KESTRUP_ORDINAL_ROW)
};
struct Challenge {
    KESTRUP_SLA_CHALLENGE_ORDINALS(KESTRUP_ORDINAL_ROW)
};

OrdinalLibrary& metaDll() {
    static OrdinalLibrary library(platform::libraryFileName(QStringLiteral("meta_dll")),
                                  {KESTRUP_META_DLL_ORDINALS(KESTRUP_ORDINAL_NUMBER)});
    return library;
}

OrdinalLibrary& metaApp() {
    static OrdinalLibrary library(platform::libraryFileName(QStringLiteral("meta_app")),
                                  {KESTRUP_META_APP_ORDINALS(KESTRUP_ORDINAL_NUMBER)});
    return library;
}

OrdinalLibrary& challenge() {
    static OrdinalLibrary library(platform::libraryFileName(QStringLiteral("sla_challenge")),
                                  {KESTRUP_SLA_CHALLENGE_ORDINALS(KESTRUP_ORDINAL_NUMBER)});
    return library;
}

template <typename Row, typename... Args>
ChipStatus dll(Args... args) {
    return callOrdinal<Row>(metaDll(), args...);
}

template <typename Row, typename... Args>
ChipStatus app(Args... args) {
    return callOrdinal<Row>(metaApp(), args...);
}

}  // namespace

bool bindMetaLibraries(const QString& folder, QString* missingLibrary) {
    const auto libraries = {&metaDll(), &metaApp(), &challenge()};
    for (OrdinalLibrary* library : libraries) {
        QString problem;
        if (!library->bind(folder, &problem)) {
            *missingLibrary = library->fileName();
            qWarning("chip library: %s", qUtf8Printable(problem));
            for (OrdinalLibrary* bound : libraries) bound->unbind();
            return false;
        }
    }
    return true;
}

void* challengeEntry1() { return challenge().entry(Challenge::answerChallenge::number); }
void* challengeEntry2() { return challenge().entry(Challenge::releaseAnswer::number); }

}  // namespace meta

// The wrappers are defined with their qualified names: each must match the
// declaration its table row made.

using chiplib::ChipStatus;
using std::int32_t;
using std::uint16_t;
using std::uint32_t;
using std::uint8_t;

ChipStatus meta::metaStartup() { return dll<Dll::metaStartup>(); }
ChipStatus meta::metaGetHandle(MetaHandle* handle) { return dll<Dll::metaGetHandle>(handle); }
ChipStatus meta::metaAttachErrorCallback(MetaHandle h, MetaErrorCallback callback) {
    return dll<Dll::metaAttachErrorCallback>(h, callback);
}
ChipStatus meta::metaConnectWithUsbPort(MetaHandle h, const MetaConnectRequest* request,
                                        int32_t* stopFlag, MetaConnectReport* report) {
    return dll<Dll::metaConnectWithUsbPort>(h, request, stopFlag, report);
}
ChipStatus meta::metaEndMetaMode(MetaHandle h, uint32_t timeoutMs, const uint32_t* powerOffMs) {
    return dll<Dll::metaEndMetaMode>(h, timeoutMs, powerOffMs);
}
ChipStatus meta::metaDisconnect(MetaHandle h) { return dll<Dll::metaDisconnect>(h); }
ChipStatus meta::metaQueryOperation(MetaHandle h, uint32_t timeoutMs, const char* name) {
    return dll<Dll::metaQueryOperation>(h, timeoutMs, name);
}
ChipStatus meta::metaProbeApcFormat(MetaHandle h, uint32_t timeoutMs) {
    return dll<Dll::metaProbeApcFormat>(h, timeoutMs);
}
ChipStatus meta::metaReadCapabilityFlags(MetaHandle h, uint32_t timeoutMs, uint8_t* flags) {
    return dll<Dll::metaReadCapabilityFlags>(h, timeoutMs, flags);
}
ChipStatus meta::metaItemPresent(const char* item) { return dll<Dll::metaItemPresent>(item); }
ChipStatus meta::metaRecordLength(const char* item, int32_t* length) {
    return dll<Dll::metaRecordLength>(item, length);
}
ChipStatus meta::metaReadRecord(MetaHandle h, uint32_t timeoutMs, const NvramReadRequest* request,
                                NvramReadResult* result) {
    return dll<Dll::metaReadRecord>(h, timeoutMs, request, result);
}
ChipStatus meta::metaWriteRecord(MetaHandle h, uint32_t timeoutMs, const NvramWriteRequest* request,
                                 NvramWriteResult* result) {
    return dll<Dll::metaWriteRecord>(h, timeoutMs, request, result);
}
ChipStatus meta::metaUnpackBtRadio(BtRadioRecord* radio, const uint8_t* buffer, int32_t length) {
    return dll<Dll::metaUnpackBtRadio>(radio, buffer, length);
}
ChipStatus meta::metaPackBtRadio(const BtRadioRecord* radio, uint8_t* buffer, int32_t length) {
    return dll<Dll::metaPackBtRadio>(radio, buffer, length);
}
ChipStatus meta::metaReadBtChipKind(MetaHandle h, uint32_t timeoutMs, uint8_t* kind) {
    return dll<Dll::metaReadBtChipKind>(h, timeoutMs, kind);
}
ChipStatus meta::metaBeginBtAddressWrite(MetaHandle h, uint32_t timeoutMs) {
    return dll<Dll::metaBeginBtAddressWrite>(h, timeoutMs);
}
ChipStatus meta::metaEndBtAddressWrite(MetaHandle h, uint32_t timeoutMs) {
    return dll<Dll::metaEndBtAddressWrite>(h, timeoutMs);
}
ChipStatus meta::metaAnnounceFolderBackup(MetaHandle h, const char* folder) {
    return dll<Dll::metaAnnounceFolderBackup>(h, folder);
}
ChipStatus meta::metaSaveFolderBackup(MetaHandle h, const FolderRecord* record, int32_t* result) {
    return dll<Dll::metaSaveFolderBackup>(h, record, result);
}
ChipStatus meta::metaSaveFolderBackupLegacy(MetaHandle h, const FolderRecord* record,
                                            int32_t* result) {
    return dll<Dll::metaSaveFolderBackupLegacy>(h, record, result);
}
ChipStatus meta::metaFinishFolderBackup(MetaHandle h, const char* folder,
                                        FolderFinishBuffer* buffer) {
    return dll<Dll::metaFinishFolderBackup>(h, folder, buffer);
}
ChipStatus meta::metaLoadFolderBackup(MetaHandle h, const FolderRecord* record, int32_t* result) {
    return dll<Dll::metaLoadFolderBackup>(h, record, result);
}
ChipStatus meta::metaLoadFolderBackupLegacy(MetaHandle h, const FolderRecord* record,
                                            int32_t* result) {
    return dll<Dll::metaLoadFolderBackupLegacy>(h, record, result);
}
ChipStatus meta::metaFinishFolderRestore(MetaHandle h, const char* folder,
                                         FolderFinishBuffer* buffer) {
    return dll<Dll::metaFinishFolderRestore>(h, folder, buffer);
}
ChipStatus meta::metaOpenPhoneFile(MetaHandle h, const char* phonePath, int32_t mode,
                                   PhoneFileRecord* record, uint32_t timeoutMs) {
    return dll<Dll::metaOpenPhoneFile>(h, phonePath, mode, record, timeoutMs);
}
ChipStatus meta::metaSendPcFile(MetaHandle h, int32_t phoneFile, const char* pcPath, int32_t valueA,
                                int32_t valueB, uint32_t timeoutMs) {
    return dll<Dll::metaSendPcFile>(h, phoneFile, pcPath, valueA, valueB, timeoutMs);
}
ChipStatus meta::metaClosePhoneFile(MetaHandle h, PhoneFileRecord* record, uint32_t timeoutMs) {
    return dll<Dll::metaClosePhoneFile>(h, record, timeoutMs);
}

ChipStatus meta::appOpen(MetaHandle h, const char* databasePath) {
    return app<App::appOpen>(h, databasePath);
}
ChipStatus meta::appClose(MetaHandle h) { return app<App::appClose>(h); }
ChipStatus meta::appReadVersion(MetaHandle h, uint32_t t, VersionRecord* record) {
    return app<App::appReadVersion>(h, t, record);
}
ChipStatus meta::appReadChipId(MetaHandle h, uint32_t t, uint32_t* chipId) {
    return app<App::appReadChipId>(h, t, chipId);
}

ChipStatus meta::appReadCalBlock(MetaHandle h, uint32_t t, CalBlock* block) {
    return app<App::appReadCalBlock>(h, t, block);
}
ChipStatus meta::appSaveCalBlock(MetaHandle h, const char* path, const CalBlock* block) {
    return app<App::appSaveCalBlock>(h, path, block);
}
ChipStatus meta::appWriteCalBlock(MetaHandle h, const CalBlock* block, uint32_t t) {
    return app<App::appWriteCalBlock>(h, block, t);
}
ChipStatus meta::appReadCalPair(MetaHandle h, uint32_t t, CalPair* pair) {
    return app<App::appReadCalPair>(h, t, pair);
}
ChipStatus meta::appSaveCalPair(MetaHandle h, const char* path, const CalPair* pair) {
    return app<App::appSaveCalPair>(h, path, pair);
}
ChipStatus meta::appWriteCalPair(MetaHandle h, const CalPair* pair, uint32_t t) {
    return app<App::appWriteCalPair>(h, pair, t);
}
ChipStatus meta::appReadCalValue(MetaHandle h, uint32_t t, uint32_t* value) {
    return app<App::appReadCalValue>(h, t, value);
}
ChipStatus meta::appSaveCalValue(MetaHandle h, const char* path, const uint32_t* value) {
    return app<App::appSaveCalValue>(h, path, value);
}
ChipStatus meta::appWriteCalValue(MetaHandle h, const uint32_t* value, uint32_t t) {
    return app<App::appWriteCalValue>(h, value, t);
}
ChipStatus meta::appReadProbeValue(MetaHandle h, uint32_t t, uint32_t* value) {
    return app<App::appReadProbeValue>(h, t, value);
}
ChipStatus meta::appReadTxConfigWide(MetaHandle h, uint32_t t, TxConfigWide* config) {
    return app<App::appReadTxConfigWide>(h, t, config);
}
ChipStatus meta::appSaveTxConfigWide(MetaHandle h, const char* path, const TxConfigWide* config) {
    return app<App::appSaveTxConfigWide>(h, path, config);
}
ChipStatus meta::appWriteTxConfigWide(MetaHandle h, const TxConfigWide* config, uint32_t t) {
    return app<App::appWriteTxConfigWide>(h, config, t);
}
ChipStatus meta::appReadTxConfigNarrow(MetaHandle h, uint32_t t, TxConfigNarrow* config) {
    return app<App::appReadTxConfigNarrow>(h, t, config);
}
ChipStatus meta::appSaveTxConfigNarrow(MetaHandle h, const char* path,
                                       const TxConfigNarrow* config) {
    return app<App::appSaveTxConfigNarrow>(h, path, config);
}
ChipStatus meta::appWriteTxConfigNarrow(MetaHandle h, const TxConfigNarrow* config, uint32_t t) {
    return app<App::appWriteTxConfigNarrow>(h, config, t);
}
ChipStatus meta::appReadTxConfigV3(MetaHandle h, uint32_t t, TxConfigV3* config) {
    return app<App::appReadTxConfigV3>(h, t, config);
}
ChipStatus meta::appWriteTxConfigV3(MetaHandle h, const TxConfigV3* config, uint32_t t) {
    return app<App::appWriteTxConfigV3>(h, config, t);
}

ChipStatus meta::appReadApcNewer(MetaHandle h, int32_t band, uint32_t t, uint32_t* level,
                                 uint32_t* second, uint32_t* third, ApcTable* table) {
    return app<App::appReadApcNewer>(h, band, t, level, second, third, table);
}
ChipStatus meta::appSaveApcNewer(MetaHandle h, int32_t band, const char* path,
                                 const uint32_t* level, const uint32_t* second,
                                 const uint32_t* third, const ApcTable* table) {
    return app<App::appSaveApcNewer>(h, band, path, level, second, third, table);
}
ChipStatus meta::appWriteApcNewer(MetaHandle h, int32_t band, const uint32_t* level,
                                  const uint32_t* second, const uint32_t* third,
                                  const ApcTable* table, uint32_t t) {
    return app<App::appWriteApcNewer>(h, band, level, second, third, table, t);
}
ChipStatus meta::appLoadApcNewer(MetaHandle h, int32_t band, const char* path, uint32_t* level,
                                 uint32_t* second, uint32_t* third, ApcTable* table) {
    return app<App::appLoadApcNewer>(h, band, path, level, second, third, table);
}
ChipStatus meta::appReadApcOlder(MetaHandle h, int32_t band, uint32_t t, uint32_t* level,
                                 ApcTable* table) {
    return app<App::appReadApcOlder>(h, band, t, level, table);
}
ChipStatus meta::appSaveApcOlder(MetaHandle h, int32_t band, const char* path,
                                 const uint32_t* level, const ApcTable* table) {
    return app<App::appSaveApcOlder>(h, band, path, level, table);
}
ChipStatus meta::appWriteApcOlder(MetaHandle h, int32_t band, const uint32_t* level,
                                  const ApcTable* table, uint32_t t) {
    return app<App::appWriteApcOlder>(h, band, level, table, t);
}
ChipStatus meta::appLoadApcOlder(MetaHandle h, int32_t band, const char* path, uint32_t* level,
                                 ApcTable* table) {
    return app<App::appLoadApcOlder>(h, band, path, level, table);
}

ChipStatus meta::appReadBandBlock(MetaHandle h, int32_t band, uint32_t t, BandBlock* block) {
    return app<App::appReadBandBlock>(h, band, t, block);
}
ChipStatus meta::appSaveBandBlock(MetaHandle h, int32_t band, const char* path,
                                  const BandBlock* block) {
    return app<App::appSaveBandBlock>(h, band, path, block);
}
ChipStatus meta::appWriteBandBlock(MetaHandle h, int32_t band, const BandBlock* block, uint32_t t) {
    return app<App::appWriteBandBlock>(h, band, block, t);
}

ChipStatus meta::appReadRangeTable(MetaHandle h, uint32_t t, uint32_t chipType, RangeTable* table) {
    return app<App::appReadRangeTable>(h, t, chipType, table);
}
ChipStatus meta::appSaveRangeTable(MetaHandle h, const char* path, uint32_t chipType,
                                   const RangeTable* table) {
    return app<App::appSaveRangeTable>(h, path, chipType, table);
}
ChipStatus meta::appWriteRangeTable(MetaHandle h, uint32_t t, uint32_t chipType,
                                    const RangeTable* table) {
    return app<App::appWriteRangeTable>(h, t, chipType, table);
}

ChipStatus meta::appReadImei(MetaHandle h, uint32_t t, ImeiText* imei) {
    return app<App::appReadImei>(h, t, imei);
}
ChipStatus meta::appSaveImei(MetaHandle h, const char* path, const ImeiText* imei) {
    return app<App::appSaveImei>(h, path, imei);
}
ChipStatus meta::appWriteImei(MetaHandle h, const ImeiText* imei, uint32_t t) {
    return app<App::appWriteImei>(h, imei, t);
}
ChipStatus meta::appReadBarcode(MetaHandle h, uint32_t t, BarcodeText* barcode) {
    return app<App::appReadBarcode>(h, t, barcode);
}
ChipStatus meta::appSaveBarcode(MetaHandle h, const char* path, const BarcodeText* barcode) {
    return app<App::appSaveBarcode>(h, path, barcode);
}
ChipStatus meta::appWriteBarcode(MetaHandle h, const BarcodeText* barcode, uint32_t t) {
    return app<App::appWriteBarcode>(h, barcode, t);
}
ChipStatus meta::appReadSecondImei(MetaHandle h, uint32_t t, int32_t simCount, ImeiText* imei) {
    return app<App::appReadSecondImei>(h, t, simCount, imei);
}
ChipStatus meta::appWriteSecondImei(MetaHandle h, uint32_t t, int32_t valueA, int32_t valueB,
                                    int32_t simCount, const ImeiText* imei) {
    return app<App::appWriteSecondImei>(h, t, valueA, valueB, simCount, imei);
}
ChipStatus meta::appImeiCheckDigit(MetaHandle h, const char* imei, uint16_t* digit) {
    return app<App::appImeiCheckDigit>(h, imei, digit);
}
ChipStatus meta::appReadBtAddressFile(MetaHandle h, const char* path, BtAddress* address) {
    return app<App::appReadBtAddressFile>(h, path, address);
}
ChipStatus meta::appWriteBtAddressKind17(MetaHandle h, uint32_t t, const BtAddress* address) {
    return app<App::appWriteBtAddressKind17>(h, t, address);
}
ChipStatus meta::appWriteBtAddressKind33(MetaHandle h, uint32_t t, const BtAddress* address) {
    return app<App::appWriteBtAddressKind33>(h, t, address);
}
