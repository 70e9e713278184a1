/*
 * Wraps the entry points of the two META libraries and the challenge library, imported by ordinal,
 * in typed functions. Each library is a function-local static OrdinalLibrary, built on first use
 * from its file name and its ordinal list, and bindMetaLibraries binds all three together. Calls
 * go through the dll and app templates, which hand the signature written at each wrapper to
 * OrdinalCall. Nothing here checks a wrapper's signature or ordinal against the library's export,
 * so both must be copied exactly.
 */
#include "meta_api.h"

namespace meta {
namespace {

using chiplib::OrdinalCall;
using chiplib::OrdinalLibrary;
using std::int32_t;
using std::uint16_t;
using std::uint32_t;
using std::uint8_t;

// The list holds exactly the 28 ordinals that the dll<> wrappers below pass, each once.
OrdinalLibrary& metaDll() {
    static OrdinalLibrary library(
        QStringLiteral("libmeta_dll.so"),
        {78,  183, 130, 722, 449, 292, 296, 309, 474, 251, 26,  1042, 1044, 740,
         739, 442, 730, 728, 881, 873, 877, 883, 875, 879, 885, 148,  154,  149});
    return library;
}

// The list holds exactly the 48 ordinals that the app<> wrappers and the item helpers below pass,
// each once.
OrdinalLibrary& metaApp() {
    static OrdinalLibrary library(
        QStringLiteral("libmeta_app.so"),
        {6,   3,  41, 84, 14,  17,  15,  9,   12,  10,  62,  65,  63, 48,  146, 149,
         147, 50, 53, 51, 174, 175, 102, 105, 103, 104, 20,  23,  21, 22,  118, 121,
         119, 27, 30, 28, 36,  39,  37,  31,  34,  32,  181, 182, 35, 156, 155, 159});
    return library;
}

// Only ordinals 1 and 2 are listed; this file reads their addresses through entry() but never
// calls them.
OrdinalLibrary& challenge() {
    static OrdinalLibrary library(QStringLiteral("libsla_challenge.so"), {1, 2});
    return library;
}

// Signature is the exported function type, spelled out at each wrapper; the arguments are passed
// through by value in order, and the library's status is returned unchanged.
template <typename Signature, typename... Args>
ChipStatus dll(int ordinal, Args... args) {
    return OrdinalCall<Signature>::call(metaDll(), ordinal, args...);
}

template <typename Signature, typename... Args>
ChipStatus app(int ordinal, Args... args) {
    return OrdinalCall<Signature>::call(metaApp(), ordinal, args...);
}

using H = MetaHandle;
using Path = const char*;

}  // namespace

// Binds the libraries in the order dll, app, challenge. On the first failure it stores that
// library's file name, logs the problem and calls unbind on all three, including the one that
// failed and any not yet reached. missingLibrary is written only on failure, so a caller reads it
// only after false.
bool bindMetaLibraries(const QString& folder, QString* missingLibrary) {
    // A std::initializer_list keeps its elements alive until the function ends, so the inner loop
    // can walk the same three pointers again to unbind them.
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

ChipStatus metaStartup() { return dll<ChipStatus()>(78); }
ChipStatus metaGetHandle(MetaHandle* handle) { return dll<ChipStatus(H*)>(183, handle); }
ChipStatus metaAttachErrorCallback(MetaHandle h, MetaErrorCallback callback) {
    return dll<ChipStatus(H, MetaErrorCallback)>(130, h, callback);
}
ChipStatus metaConnectWithUsbPort(MetaHandle h, const MetaConnectRequest* request,
                                  int32_t* stopFlag, MetaConnectReport* report) {
    return dll<ChipStatus(H, const MetaConnectRequest*, int32_t*, MetaConnectReport*)>(
        722, h, request, stopFlag, report);
}
ChipStatus metaEndMetaMode(MetaHandle h, uint32_t timeoutMs, const uint32_t* powerOffMs) {
    return dll<ChipStatus(H, uint32_t, const uint32_t*)>(449, h, timeoutMs, powerOffMs);
}
ChipStatus metaDisconnect(MetaHandle h) { return dll<ChipStatus(H)>(292, h); }
// The named operation's support comes back as the status itself: folderCalls reads 0 as supported
// and kOperationUnsupported as not.
ChipStatus metaQueryOperation(MetaHandle h, uint32_t timeoutMs, const char* name) {
    return dll<ChipStatus(H, uint32_t, const char*)>(296, h, timeoutMs, name);
}
ChipStatus metaProbeApcFormat(MetaHandle h, uint32_t timeoutMs) {
    return dll<ChipStatus(H, uint32_t)>(309, h, timeoutMs);
}
ChipStatus metaReadCapabilityFlags(MetaHandle h, uint32_t timeoutMs, uint8_t* flags) {
    return dll<ChipStatus(H, uint32_t, uint8_t*)>(474, h, timeoutMs, flags);
}
// This call and the next take no handle, unlike the record reads and writes that follow.
ChipStatus metaItemPresent(const char* item) { return dll<ChipStatus(const char*)>(251, item); }
ChipStatus metaRecordLength(const char* item, int32_t* length) {
    return dll<ChipStatus(const char*, int32_t*)>(26, item, length);
}
// The caller sets result->buffer to result->length bytes of its own before the call; the request
// names the item and record 1.
ChipStatus metaReadRecord(MetaHandle h, uint32_t timeoutMs, const NvramReadRequest* request,
                          NvramReadResult* result) {
    return dll<ChipStatus(H, uint32_t, const NvramReadRequest*, NvramReadResult*)>(
        1042, h, timeoutMs, request, result);
}
ChipStatus metaWriteRecord(MetaHandle h, uint32_t timeoutMs, const NvramWriteRequest* request,
                           NvramWriteResult* result) {
    return dll<ChipStatus(H, uint32_t, const NvramWriteRequest*, NvramWriteResult*)>(
        1044, h, timeoutMs, request, result);
}
// Unpack and pack also take no handle; length is the size of the caller's packed buffer.
ChipStatus metaUnpackBtRadio(BtRadioRecord* radio, const uint8_t* buffer, int32_t length) {
    return dll<ChipStatus(BtRadioRecord*, const uint8_t*, int32_t)>(740, radio, buffer, length);
}
ChipStatus metaPackBtRadio(const BtRadioRecord* radio, uint8_t* buffer, int32_t length) {
    return dll<ChipStatus(const BtRadioRecord*, uint8_t*, int32_t)>(739, radio, buffer, length);
}
ChipStatus metaReadBtChipKind(MetaHandle h, uint32_t timeoutMs, uint8_t* kind) {
    return dll<ChipStatus(H, uint32_t, uint8_t*)>(442, h, timeoutMs, kind);
}
ChipStatus metaBeginBtAddressWrite(MetaHandle h, uint32_t timeoutMs) {
    return dll<ChipStatus(H, uint32_t)>(730, h, timeoutMs);
}
ChipStatus metaEndBtAddressWrite(MetaHandle h, uint32_t timeoutMs) {
    return dll<ChipStatus(H, uint32_t)>(728, h, timeoutMs);
}
// In the folder backup this call comes first, before the save call is chosen and made.
ChipStatus metaAnnounceFolderBackup(MetaHandle h, const char* folder) {
    return dll<ChipStatus(H, Path)>(881, h, folder);
}
// Save and load each come in two variants, chosen by folderCalls. Every variant takes the same
// FolderRecord and writes an int32 result, which the folder backup and restore discard.
ChipStatus metaSaveFolderBackup(MetaHandle h, const FolderRecord* record, int32_t* result) {
    return dll<ChipStatus(H, const FolderRecord*, int32_t*)>(873, h, record, result);
}
ChipStatus metaSaveFolderBackupLegacy(MetaHandle h, const FolderRecord* record, int32_t* result) {
    return dll<ChipStatus(H, const FolderRecord*, int32_t*)>(877, h, record, result);
}
// The finish calls take the folder path again, with a buffer that the program does not read.
ChipStatus metaFinishFolderBackup(MetaHandle h, const char* folder, FolderFinishBuffer* buffer) {
    return dll<ChipStatus(H, Path, FolderFinishBuffer*)>(883, h, folder, buffer);
}
ChipStatus metaLoadFolderBackup(MetaHandle h, const FolderRecord* record, int32_t* result) {
    return dll<ChipStatus(H, const FolderRecord*, int32_t*)>(875, h, record, result);
}
ChipStatus metaLoadFolderBackupLegacy(MetaHandle h, const FolderRecord* record, int32_t* result) {
    return dll<ChipStatus(H, const FolderRecord*, int32_t*)>(879, h, record, result);
}
ChipStatus metaFinishFolderRestore(MetaHandle h, const char* folder, FolderFinishBuffer* buffer) {
    return dll<ChipStatus(H, Path, FolderFinishBuffer*)>(885, h, folder, buffer);
}
// The library writes the open phone file into record's first word. PhoneFileRecord::phoneFile()
// reads it back for metaSendPcFile, and metaClosePhoneFile takes the same record.
ChipStatus metaOpenPhoneFile(MetaHandle h, const char* phonePath, int32_t mode,
                             PhoneFileRecord* record, uint32_t timeoutMs) {
    return dll<ChipStatus(H, Path, int32_t, PhoneFileRecord*, uint32_t)>(148, h, phonePath, mode,
                                                                         record, timeoutMs);
}
// valueA and valueB are passed through unchanged.
ChipStatus metaSendPcFile(MetaHandle h, int32_t phoneFile, const char* pcPath, int32_t valueA,
                          int32_t valueB, uint32_t timeoutMs) {
    return dll<ChipStatus(H, int32_t, Path, int32_t, int32_t, uint32_t)>(154, h, phoneFile, pcPath,
                                                                         valueA, valueB, timeoutMs);
}
ChipStatus metaClosePhoneFile(MetaHandle h, PhoneFileRecord* record, uint32_t timeoutMs) {
    return dll<ChipStatus(H, PhoneFileRecord*, uint32_t)>(149, h, record, timeoutMs);
}

ChipStatus appOpen(MetaHandle h, const char* databasePath) {
    return app<ChipStatus(H, Path)>(6, h, databasePath);
}
ChipStatus appClose(MetaHandle h) { return app<ChipStatus(H)>(3, h); }
ChipStatus appReadVersion(MetaHandle h, uint32_t timeoutMs, VersionRecord* record) {
    return app<ChipStatus(H, uint32_t, VersionRecord*)>(41, h, timeoutMs, record);
}
ChipStatus appReadChipId(MetaHandle h, uint32_t timeoutMs, uint32_t* chipId) {
    return app<ChipStatus(H, uint32_t, uint32_t*)>(84, h, timeoutMs, chipId);
}

// The read / save / write triples share their shape: one helper each.
namespace {

// Each helper fixes one argument order. A read puts the time-out before the item, a save puts the
// INI path before it, and a write puts the time-out after it. The item type is deduced from the
// pointer, so choosing the wrong helper for an ordinal sends the library its arguments in the
// wrong order.
template <typename Item>
ChipStatus readItem(int ordinal, MetaHandle h, uint32_t timeoutMs, Item* item) {
    return app<ChipStatus(H, uint32_t, Item*)>(ordinal, h, timeoutMs, item);
}
template <typename Item>
ChipStatus saveItem(int ordinal, MetaHandle h, const char* iniPath, const Item* item) {
    return app<ChipStatus(H, Path, const Item*)>(ordinal, h, iniPath, item);
}
template <typename Item>
ChipStatus writeItem(int ordinal, MetaHandle h, const Item* item, uint32_t timeoutMs) {
    return app<ChipStatus(H, const Item*, uint32_t)>(ordinal, h, item, timeoutMs);
}

}  // namespace

// The ordinals within a triple are not in read, save, write order (here 14, 17, 15), so each must
// be copied from the list and not guessed from a pattern.
ChipStatus appReadCalBlock(MetaHandle h, uint32_t t, CalBlock* block) {
    return readItem(14, h, t, block);
}
ChipStatus appSaveCalBlock(MetaHandle h, const char* path, const CalBlock* block) {
    return saveItem(17, h, path, block);
}
ChipStatus appWriteCalBlock(MetaHandle h, const CalBlock* block, uint32_t t) {
    return writeItem(15, h, block, t);
}
ChipStatus appReadCalPair(MetaHandle h, uint32_t t, CalPair* pair) {
    return readItem(9, h, t, pair);
}
ChipStatus appSaveCalPair(MetaHandle h, const char* path, const CalPair* pair) {
    return saveItem(12, h, path, pair);
}
ChipStatus appWriteCalPair(MetaHandle h, const CalPair* pair, uint32_t t) {
    return writeItem(10, h, pair, t);
}
// Here Item deduces as uint32_t, so the signature built is ChipStatus(H, uint32_t, uint32_t*).
ChipStatus appReadCalValue(MetaHandle h, uint32_t t, uint32_t* value) {
    return readItem(62, h, t, value);
}
ChipStatus appSaveCalValue(MetaHandle h, const char* path, const uint32_t* value) {
    return saveItem(65, h, path, value);
}
ChipStatus appWriteCalValue(MetaHandle h, const uint32_t* value, uint32_t t) {
    return writeItem(63, h, value, t);
}
// This value has a read only, with no save or write.
ChipStatus appReadProbeValue(MetaHandle h, uint32_t t, uint32_t* value) {
    return readItem(48, h, t, value);
}
ChipStatus appReadTxConfigWide(MetaHandle h, uint32_t t, TxConfigWide* config) {
    return readItem(146, h, t, config);
}
ChipStatus appSaveTxConfigWide(MetaHandle h, const char* path, const TxConfigWide* config) {
    return saveItem(149, h, path, config);
}
ChipStatus appWriteTxConfigWide(MetaHandle h, const TxConfigWide* config, uint32_t t) {
    return writeItem(147, h, config, t);
}
ChipStatus appReadTxConfigNarrow(MetaHandle h, uint32_t t, TxConfigNarrow* config) {
    return readItem(50, h, t, config);
}
ChipStatus appSaveTxConfigNarrow(MetaHandle h, const char* path, const TxConfigNarrow* config) {
    return saveItem(53, h, path, config);
}
ChipStatus appWriteTxConfigNarrow(MetaHandle h, const TxConfigNarrow* config, uint32_t t) {
    return writeItem(51, h, config, t);
}
// The V3 configuration has a read and a write but no save.
ChipStatus appReadTxConfigV3(MetaHandle h, uint32_t t, TxConfigV3* config) {
    return readItem(174, h, t, config);
}
ChipStatus appWriteTxConfigV3(MetaHandle h, const TxConfigV3* config, uint32_t t) {
    return writeItem(175, h, config, t);
}

using U = uint32_t*;
using CU = const uint32_t*;

// All four APC calls put band right after the handle. The load takes an INI path where the read
// takes a time-out and fills the same four outputs, so these calls cannot use the item helpers.
ChipStatus appReadApcNewer(MetaHandle h, int32_t band, uint32_t t, uint32_t* level,
                           uint32_t* second, uint32_t* third, ApcTable* table) {
    return app<ChipStatus(H, int32_t, uint32_t, U, U, U, ApcTable*)>(102, h, band, t, level, second,
                                                                     third, table);
}
ChipStatus appSaveApcNewer(MetaHandle h, int32_t band, const char* path, const uint32_t* level,
                           const uint32_t* second, const uint32_t* third, const ApcTable* table) {
    return app<ChipStatus(H, int32_t, Path, CU, CU, CU, const ApcTable*)>(105, h, band, path, level,
                                                                          second, third, table);
}
ChipStatus appWriteApcNewer(MetaHandle h, int32_t band, const uint32_t* level,
                            const uint32_t* second, const uint32_t* third, const ApcTable* table,
                            uint32_t t) {
    return app<ChipStatus(H, int32_t, CU, CU, CU, const ApcTable*, uint32_t)>(
        103, h, band, level, second, third, table, t);
}
ChipStatus appLoadApcNewer(MetaHandle h, int32_t band, const char* path, uint32_t* level,
                           uint32_t* second, uint32_t* third, ApcTable* table) {
    return app<ChipStatus(H, int32_t, Path, U, U, U, ApcTable*)>(104, h, band, path, level, second,
                                                                 third, table);
}
// The older format carries one value where the newer carries three.
ChipStatus appReadApcOlder(MetaHandle h, int32_t band, uint32_t t, uint32_t* level,
                           ApcTable* table) {
    return app<ChipStatus(H, int32_t, uint32_t, U, ApcTable*)>(20, h, band, t, level, table);
}
ChipStatus appSaveApcOlder(MetaHandle h, int32_t band, const char* path, const uint32_t* level,
                           const ApcTable* table) {
    return app<ChipStatus(H, int32_t, Path, CU, const ApcTable*)>(23, h, band, path, level, table);
}
ChipStatus appWriteApcOlder(MetaHandle h, int32_t band, const uint32_t* level,
                            const ApcTable* table, uint32_t t) {
    return app<ChipStatus(H, int32_t, CU, const ApcTable*, uint32_t)>(21, h, band, level, table, t);
}
ChipStatus appLoadApcOlder(MetaHandle h, int32_t band, const char* path, uint32_t* level,
                           ApcTable* table) {
    return app<ChipStatus(H, int32_t, Path, U, ApcTable*)>(22, h, band, path, level, table);
}

// The band block follows the same orders as the item helpers, but its band argument after the
// handle keeps these calls outside them.
ChipStatus appReadBandBlock(MetaHandle h, int32_t band, uint32_t t, BandBlock* block) {
    return app<ChipStatus(H, int32_t, uint32_t, BandBlock*)>(118, h, band, t, block);
}
ChipStatus appSaveBandBlock(MetaHandle h, int32_t band, const char* path, const BandBlock* block) {
    return app<ChipStatus(H, int32_t, Path, const BandBlock*)>(121, h, band, path, block);
}
ChipStatus appWriteBandBlock(MetaHandle h, int32_t band, const BandBlock* block, uint32_t t) {
    return app<ChipStatus(H, int32_t, const BandBlock*, uint32_t)>(119, h, band, block, t);
}

// chipType follows the time-out in the read and the write, and the INI path in the save.
ChipStatus appReadRangeTable(MetaHandle h, uint32_t t, uint32_t chipType, RangeTable* table) {
    return app<ChipStatus(H, uint32_t, uint32_t, RangeTable*)>(27, h, t, chipType, table);
}
ChipStatus appSaveRangeTable(MetaHandle h, const char* path, uint32_t chipType,
                             const RangeTable* table) {
    return app<ChipStatus(H, Path, uint32_t, const RangeTable*)>(30, h, path, chipType, table);
}
ChipStatus appWriteRangeTable(MetaHandle h, uint32_t t, uint32_t chipType,
                              const RangeTable* table) {
    return app<ChipStatus(H, uint32_t, uint32_t, const RangeTable*)>(28, h, t, chipType, table);
}

// IMEI and barcode texts fit the item helpers; their reads do not guarantee a terminator, so
// callers zero the last byte.
ChipStatus appReadImei(MetaHandle h, uint32_t t, ImeiText* imei) {
    return readItem(36, h, t, imei);
}
ChipStatus appSaveImei(MetaHandle h, const char* path, const ImeiText* imei) {
    return saveItem(39, h, path, imei);
}
ChipStatus appWriteImei(MetaHandle h, const ImeiText* imei, uint32_t t) {
    return writeItem(37, h, imei, t);
}
ChipStatus appReadBarcode(MetaHandle h, uint32_t t, BarcodeText* barcode) {
    return readItem(31, h, t, barcode);
}
ChipStatus appSaveBarcode(MetaHandle h, const char* path, const BarcodeText* barcode) {
    return saveItem(34, h, path, barcode);
}
ChipStatus appWriteBarcode(MetaHandle h, const BarcodeText* barcode, uint32_t t) {
    return writeItem(32, h, barcode, t);
}
// simCount sits between the time-out and the text, so this read cannot use readItem; restoreImeis
// passes kSimCount here and to the write.
ChipStatus appReadSecondImei(MetaHandle h, uint32_t t, int32_t simCount, ImeiText* imei) {
    return app<ChipStatus(H, uint32_t, int32_t, ImeiText*)>(181, h, t, simCount, imei);
}
// valueA and valueB go through unchanged; restoreImeis passes 1 and 0.
ChipStatus appWriteSecondImei(MetaHandle h, uint32_t t, int32_t valueA, int32_t valueB,
                              int32_t simCount, const ImeiText* imei) {
    return app<ChipStatus(H, uint32_t, int32_t, int32_t, int32_t, const ImeiText*)>(
        182, h, t, valueA, valueB, simCount, imei);
}
// The IMEI is passed as a plain C string, so it must already be terminated; fixCheckDigit zeroes
// the last byte before calling.
ChipStatus appImeiCheckDigit(MetaHandle h, const char* imei, uint16_t* digit) {
    return app<ChipStatus(H, const char*, uint16_t*)>(35, h, imei, digit);
}
// This read takes a file path rather than a time-out.
ChipStatus appReadBtAddressFile(MetaHandle h, const char* path, BtAddress* address) {
    return app<ChipStatus(H, Path, BtAddress*)>(156, h, path, address);
}
// The two Bluetooth address writes share one signature, and only the ordinal differs, 155 or 159.
ChipStatus appWriteBtAddressKind17(MetaHandle h, uint32_t t, const BtAddress* address) {
    return app<ChipStatus(H, uint32_t, const BtAddress*)>(155, h, t, address);
}
ChipStatus appWriteBtAddressKind33(MetaHandle h, uint32_t t, const BtAddress* address) {
    return app<ChipStatus(H, uint32_t, const BtAddress*)>(159, h, t, address);
}

// entry(1) and entry(2) match the two ordinals listed in challenge(); the addresses are returned
// without being called.
void* challengeEntry1() { return challenge().entry(1); }
void* challengeEntry2() { return challenge().entry(2); }

}  // namespace meta
