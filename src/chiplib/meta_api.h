#pragma once

// Binding of the META libraries (libmeta_dll.so, libmeta_app.so) and of the
// authentication library (libsla_challenge.so), imported by ordinal; their
// ordinals and signatures are the tables in chipdefs/.

#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "chipdefs/meta_app_ordinals.h"
#include "chipdefs/meta_dll_ordinals.h"
#include "chipdefs/status_codes.h"
#include "chiplib/ordinal_library.h"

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

// The tables' rows as types, and the libraries that hold them.
struct MetaDllRows {
    KESTRUP_META_DLL_ORDINALS(KESTRUP_ORDINAL_ROW)
};
struct MetaAppRows {
    KESTRUP_META_APP_ORDINALS(KESTRUP_ORDINAL_ROW)
};
chiplib::OrdinalLibrary& metaDllLibrary();
chiplib::OrdinalLibrary& metaAppLibrary();

// The typed wrappers: one per row of the tables, named as the row and typed by
// its signature.
#define KESTRUP_META_DLL_FORWARDER(ordinal, name, signature) \
    KESTRUP_ORDINAL_FORWARDER(MetaDllRows, metaDllLibrary, name)
#define KESTRUP_META_APP_FORWARDER(ordinal, name, signature) \
    KESTRUP_ORDINAL_FORWARDER(MetaAppRows, metaAppLibrary, name)
KESTRUP_META_DLL_ORDINALS(KESTRUP_META_DLL_FORWARDER)
KESTRUP_META_APP_ORDINALS(KESTRUP_META_APP_FORWARDER)
#undef KESTRUP_META_DLL_FORWARDER
#undef KESTRUP_META_APP_FORWARDER

// libsla_challenge.so: never called; its entry addresses go into the connect
// request and the flash boot argument.
void* challengeEntry1();
void* challengeEntry2();

}  // namespace meta
