/*
 * Exposes the flash chip library's functions as typed C++ calls. Each wrapper names one export by
 * ordinal and spells out its exact signature, and passes its arguments unchanged. One shared
 * OrdinalLibrary serves all of them and is built on first use. bindBromLibrary must succeed before
 * the wrappers are used, and unbindBromLibrary releases the library. Every wrapper returns the
 * library's status as it is, with no checking of its own.
 */
#include "brom_api.h"

namespace brom {
namespace {

using chiplib::OrdinalCall;
using chiplib::OrdinalLibrary;
using std::int32_t;
using std::uint16_t;
using std::uint32_t;
using H = BromHandle;
using Path = const char*;

// A function-local static is constructed once, even when the first calls come from several
// threads.
OrdinalLibrary& library() {
    // The list gives, in wrapper order, all 34 ordinals that the wrappers below call. A new
    // wrapper's ordinal belongs here too.
    static OrdinalLibrary bound(
        QStringLiteral("libbrom.so"),
        {4,  13, 25, 34, 129, 117, 92, 15, 52,  144, 16, 51, 112, 123, 124, 50,  66,
         17, 21, 47, 48, 32,  27,  39, 53, 106, 133, 10, 60, 61,  33,  26,  134, 130});
    return bound;
}

// Signature is the export's type and is written out at each wrapper. Args are deduced from the
// wrapper's own parameters and passed on by value.
template <typename Signature, typename... Args>
ChipStatus call(int ordinal, Args... args) {
    return OrdinalCall<Signature>::call(library(), ordinal, args...);
}

}  // namespace

// On success, returns true and leaves *missingLibrary untouched. On failure, writes the library's
// file name there, so missingLibrary must not be null, and sends the library's own problem text to
// the warning log.
bool bindBromLibrary(const QString& folder, QString* missingLibrary) {
    QString problem;
    if (library().bind(folder, &problem)) return true;
    *missingLibrary = library().fileName();
    qWarning("chip library: %s", qUtf8Printable(problem));
    return false;
}

void unbindBromLibrary() { library().unbind(); }

// The loaded module as the library binding holds it, for code that needs the raw module rather
// than an ordinal.
void* bromModuleHandle() { return library().moduleHandle(); }

ChipStatus bromStartup() { return call<ChipStatus()>(4); }
// Each create call takes the address of the caller's handle variable, so the library can store the
// new handle there.
ChipStatus bromCreateDownloadHandle(BromHandle* handle) { return call<ChipStatus(H*)>(13, handle); }
ChipStatus bromCreateDaHandle(BromHandle* handle) { return call<ChipStatus(H*)>(25, handle); }
ChipStatus bromCreateReadBackHandle(BromHandle* handle) { return call<ChipStatus(H*)>(34, handle); }
ChipStatus bromCreateAuthHandle(BromHandle* handle) { return call<ChipStatus(H*)>(129, handle); }
ChipStatus bromCreateSpareHandle(BromHandle* handle) { return call<ChipStatus(H*)>(117, handle); }
ChipStatus bromSetProjectIdCheck(BromHandle download, int32_t compare) {
    return call<ChipStatus(H, int32_t)>(92, download, compare);
}
ChipStatus bromLoadScatter(BromHandle download, const char* path) {
    return call<ChipStatus(H, Path)>(15, download, path);
}
ChipStatus bromApplyScatterOptions(BromHandle download, const char* path, int32_t valueA,
                                   int32_t valueB) {
    return call<ChipStatus(H, Path, int32_t, int32_t)>(52, download, path, valueA, valueB);
}
ChipStatus bromReadImageSetFlags(BromHandle download, uint32_t* flags) {
    return call<ChipStatus(H, uint32_t*)>(144, download, flags);
}
// The count has the same uint16_t type as bromReadImageTable's capacity, so it can be passed on
// unchanged. A count of 12 calls for a table of 12 records.
ChipStatus bromReadImageCount(BromHandle download, uint16_t* count) {
    return call<ChipStatus(H, uint16_t*)>(16, download, count);
}
ChipStatus bromReadImageTable(BromHandle download, ImageRecord* table, uint16_t capacity) {
    return call<ChipStatus(H, ImageRecord*, uint16_t)>(51, download, table, capacity);
}
ChipStatus bromHasBootLoader(BromHandle download, uint32_t* present) {
    return call<ChipStatus(H, uint32_t*)>(112, download, present);
}
ChipStatus bromReadBootLoaderRecord(BromHandle download, ImageRecord* record) {
    return call<ChipStatus(H, ImageRecord*)>(123, download, record);
}
ChipStatus bromAdjustNandBootLoader(BromHandle download, uint32_t value) {
    return call<ChipStatus(H, uint32_t)>(124, download, value);
}
ChipStatus bromAdjustNorBootLoader(BromHandle download, uint32_t valueA, uint32_t valueB) {
    return call<ChipStatus(H, uint32_t, uint32_t)>(50, download, valueA, valueB);
}
// Takes the address of the word, not its value.
ChipStatus bromSetImageOptionWord(BromHandle download, const uint32_t* word) {
    return call<ChipStatus(H, const uint32_t*)>(66, download, word);
}
ChipStatus bromCheckImages(BromHandle download, ImageRecord* changed, void* buffer,
                           int32_t valueC) {
    return call<ChipStatus(H, ImageRecord*, void*, int32_t)>(17, download, changed, buffer, valueC);
}
ChipStatus bromReloadImage(BromHandle download, uint16_t index, const char* path) {
    return call<ChipStatus(H, uint16_t, Path)>(21, download, index, path);
}
ChipStatus bromSetDownloadPacketLength(BromHandle download, uint16_t length) {
    return call<ChipStatus(H, uint16_t)>(47, download, length);
}
ChipStatus bromSetReadBackPacketLength(BromHandle readBack, uint16_t length) {
    return call<ChipStatus(H, uint16_t)>(48, readBack, length);
}
ChipStatus bromLoadDa(BromHandle da, const char* path, int32_t valueC) {
    return call<ChipStatus(H, Path, int32_t)>(32, da, path, valueC);
}
ChipStatus bromCheckDa(BromHandle da, DaRecord* record, int32_t valueC) {
    return call<ChipStatus(H, DaRecord*, int32_t)>(27, da, record, valueC);
}
ChipStatus bromAddReadBackItem(BromHandle readBack, const char* file, uint32_t start,
                               uint32_t length) {
    return call<ChipStatus(H, Path, uint32_t, uint32_t)>(39, readBack, file, start, length);
}
ChipStatus bromEnableReadBackItem(BromHandle readBack, uint16_t index, int32_t enabled) {
    return call<ChipStatus(H, uint16_t, int32_t)>(53, readBack, index, enabled);
}
ChipStatus bromSetReadBackFlag(BromHandle readBack, uint16_t index, int32_t flag) {
    return call<ChipStatus(H, uint16_t, int32_t)>(106, readBack, index, flag);
}
ChipStatus bromLoadAuthFile(BromHandle auth, const char* path) {
    return call<ChipStatus(H, Path)>(133, auth, path);
}
// Every argument is a pointer passed through as it is. The caller's objects, stopFlag among them,
// stay in use for the whole call.
ChipStatus bromFlashRun(ComSetting* com, BootArgument* boot, BootResult* bootResult,
                        FlashArgument* flash, FlashResult* flashResult, int32_t* stopFlag) {
    return call<ChipStatus(ComSetting*, BootArgument*, BootResult*, FlashArgument*, FlashResult*,
                           int32_t*)>(10, com, boot, bootResult, flash, flashResult, stopFlag);
}
// link and target are passed as integer-sized values, and data and count go through unchanged.
ChipStatus bromWriteWords(std::uintptr_t link, std::uintptr_t target, uint32_t address,
                          const uint16_t* data, uint32_t count) {
    return call<ChipStatus(std::uintptr_t, std::uintptr_t, uint32_t, const uint16_t*, uint32_t)>(
        60, link, target, address, data, count);
}
ChipStatus bromReadWords(std::uintptr_t link, std::uintptr_t target, uint32_t address,
                         uint16_t* data, uint32_t count) {
    return call<ChipStatus(std::uintptr_t, std::uintptr_t, uint32_t, uint16_t*, uint32_t)>(
        61, link, target, address, data, count);
}
// The unload calls take the handle by value, and the destroy calls take its address, as the create
// calls do.
ChipStatus bromUnloadDa(BromHandle da) { return call<ChipStatus(H)>(33, da); }
ChipStatus bromDestroyDaHandle(BromHandle* da) { return call<ChipStatus(H*)>(26, da); }
ChipStatus bromUnloadAuth(BromHandle auth) { return call<ChipStatus(H)>(134, auth); }
ChipStatus bromDestroyAuthHandle(BromHandle* auth) { return call<ChipStatus(H*)>(130, auth); }

}  // namespace brom
