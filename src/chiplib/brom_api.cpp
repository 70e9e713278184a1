#include "brom_api.h"

namespace brom {
namespace {

struct Brom {
    KESTRUP_BROM_ORDINALS(KESTRUP_ORDINAL_ROW)
};

chiplib::OrdinalLibrary& library() {
    static chiplib::OrdinalLibrary bound(platform::libraryFileName(QStringLiteral("brom")),
                                         {KESTRUP_BROM_ORDINALS(KESTRUP_ORDINAL_NUMBER)});
    return bound;
}

template <typename Row, typename... Args>
ChipStatus call(Args... args) {
    return chiplib::callOrdinal<Row>(library(), args...);
}

}  // namespace

bool bindBromLibrary(const QString& folder, QString* missingLibrary) {
    QString problem;
    if (library().bind(folder, &problem)) return true;
    *missingLibrary = library().fileName();
    qWarning("chip library: %s", qUtf8Printable(problem));
    return false;
}

void unbindBromLibrary() { library().unbind(); }

void* bromModuleHandle() { return library().moduleHandle(); }

}  // namespace brom

// The wrappers are defined with their qualified names: each must match the
// declaration its table row made.

using chiplib::ChipStatus;
using std::int32_t;
using std::uint16_t;
using std::uint32_t;
using std::uintptr_t;

ChipStatus brom::bromStartup() { return call<Brom::bromStartup>(); }
ChipStatus brom::bromCreateDownloadHandle(BromHandle* handle) {
    return call<Brom::bromCreateDownloadHandle>(handle);
}
ChipStatus brom::bromCreateDaHandle(BromHandle* handle) {
    return call<Brom::bromCreateDaHandle>(handle);
}
ChipStatus brom::bromCreateReadBackHandle(BromHandle* handle) {
    return call<Brom::bromCreateReadBackHandle>(handle);
}
ChipStatus brom::bromCreateAuthHandle(BromHandle* handle) {
    return call<Brom::bromCreateAuthHandle>(handle);
}
ChipStatus brom::bromCreateSpareHandle(BromHandle* handle) {
    return call<Brom::bromCreateSpareHandle>(handle);
}
ChipStatus brom::bromSetProjectIdCheck(BromHandle download, int32_t compare) {
    return call<Brom::bromSetProjectIdCheck>(download, compare);
}
ChipStatus brom::bromLoadScatter(BromHandle download, const char* path) {
    return call<Brom::bromLoadScatter>(download, path);
}
ChipStatus brom::bromApplyScatterOptions(BromHandle download, const char* path, int32_t valueA,
                                         int32_t valueB) {
    return call<Brom::bromApplyScatterOptions>(download, path, valueA, valueB);
}
ChipStatus brom::bromReadImageSetFlags(BromHandle download, uint32_t* flags) {
    return call<Brom::bromReadImageSetFlags>(download, flags);
}
ChipStatus brom::bromReadImageCount(BromHandle download, uint16_t* count) {
    return call<Brom::bromReadImageCount>(download, count);
}
ChipStatus brom::bromReadImageTable(BromHandle download, ImageRecord* table, uint16_t capacity) {
    return call<Brom::bromReadImageTable>(download, table, capacity);
}
ChipStatus brom::bromHasBootLoader(BromHandle download, uint32_t* present) {
    return call<Brom::bromHasBootLoader>(download, present);
}
ChipStatus brom::bromReadBootLoaderRecord(BromHandle download, ImageRecord* record) {
    return call<Brom::bromReadBootLoaderRecord>(download, record);
}
ChipStatus brom::bromAdjustNandBootLoader(BromHandle download, uint32_t value) {
    return call<Brom::bromAdjustNandBootLoader>(download, value);
}
ChipStatus brom::bromAdjustNorBootLoader(BromHandle download, uint32_t valueA, uint32_t valueB) {
    return call<Brom::bromAdjustNorBootLoader>(download, valueA, valueB);
}
ChipStatus brom::bromSetImageOptionWord(BromHandle download, const uint32_t* word) {
    return call<Brom::bromSetImageOptionWord>(download, word);
}
ChipStatus brom::bromCheckImages(BromHandle download, ImageRecord* changed, void* buffer,
                                 int32_t valueC) {
    return call<Brom::bromCheckImages>(download, changed, buffer, valueC);
}
ChipStatus brom::bromReloadImage(BromHandle download, uint16_t index, const char* path) {
    return call<Brom::bromReloadImage>(download, index, path);
}
ChipStatus brom::bromSetDownloadPacketLength(BromHandle download, uint16_t length) {
    return call<Brom::bromSetDownloadPacketLength>(download, length);
}
ChipStatus brom::bromSetReadBackPacketLength(BromHandle readBack, uint16_t length) {
    return call<Brom::bromSetReadBackPacketLength>(readBack, length);
}
ChipStatus brom::bromLoadDa(BromHandle da, const char* path, int32_t valueC) {
    return call<Brom::bromLoadDa>(da, path, valueC);
}
ChipStatus brom::bromCheckDa(BromHandle da, DaRecord* record, int32_t valueC) {
    return call<Brom::bromCheckDa>(da, record, valueC);
}
ChipStatus brom::bromAddReadBackItem(BromHandle readBack, const char* file, uint32_t start,
                                     uint32_t length) {
    return call<Brom::bromAddReadBackItem>(readBack, file, start, length);
}
ChipStatus brom::bromEnableReadBackItem(BromHandle readBack, uint16_t index, int32_t enabled) {
    return call<Brom::bromEnableReadBackItem>(readBack, index, enabled);
}
ChipStatus brom::bromSetReadBackFlag(BromHandle readBack, uint16_t index, int32_t flag) {
    return call<Brom::bromSetReadBackFlag>(readBack, index, flag);
}
ChipStatus brom::bromLoadAuthFile(BromHandle auth, const char* path) {
    return call<Brom::bromLoadAuthFile>(auth, path);
}
ChipStatus brom::bromFlashRun(ComSetting* com, BootArgument* boot, BootResult* bootResult,
                              FlashArgument* flash, FlashResult* flashResult, int32_t* stopFlag) {
    return call<Brom::bromFlashRun>(com, boot, bootResult, flash, flashResult, stopFlag);
}
ChipStatus brom::bromWriteWords(uintptr_t link, uintptr_t target, uint32_t address,
                                const uint16_t* data, uint32_t count) {
    return call<Brom::bromWriteWords>(link, target, address, data, count);
}
ChipStatus brom::bromReadWords(uintptr_t link, uintptr_t target, uint32_t address, uint16_t* data,
                               uint32_t count) {
    return call<Brom::bromReadWords>(link, target, address, data, count);
}
ChipStatus brom::bromUnloadDa(BromHandle da) { return call<Brom::bromUnloadDa>(da); }
ChipStatus brom::bromDestroyDaHandle(BromHandle* da) { return call<Brom::bromDestroyDaHandle>(da); }
ChipStatus brom::bromUnloadAuth(BromHandle auth) { return call<Brom::bromUnloadAuth>(auth); }
ChipStatus brom::bromDestroyAuthHandle(BromHandle* auth) {
    return call<Brom::bromDestroyAuthHandle>(auth);
}
