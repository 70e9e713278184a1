// Stand-in for the flash (boot-ROM) library: prepared state of the image set
// and the whole flash run over the virtual phone.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "chiplib/brom_api.h"
#include "core/bus.h"
#include "core/phone.h"
#include "core/scatter.h"
#include "core/session.h"
#include "core/status.h"
#include "export.h"
#include "platform/clock.h"

using namespace phonesim;
using std::int32_t;
using std::uint16_t;
using std::uint32_t;

// Each ordinal_<n> below is declared first from its row of the table.
namespace brom {
KESTRUP_BROM_ORDINALS(PHONESIM_ORDINAL_EXPORT)
}  // namespace brom

namespace {

// The library name that heads every trace line; fault keys such as unplug_at "brom:10" also
// compare against it.
const QString kLib = QStringLiteral("brom");

// Each handle has exactly one kind. isHandle checks both that the handle exists and its kind, so a
// DA handle passed where a download handle is expected is refused.
enum class Kind { Download, Da, ReadBack, Auth, Spare };

// One read-back entry, added by ordinal_39. ordinal_53 and ordinal_106 change it later by its
// index.
struct ReadBackItem {
    QString file;
    uint32_t start = 0, length = 0;
    bool enabled = true;
    // Set by ordinal_106; nothing in this library reads it.
    int32_t flag = 0;
};

struct Download {
    bool loaded = false;
    Scatter scatter;
    // File sizes at load time, by image index. ordinal_17 compares them to the current sizes, and
    // ordinal_21 updates one when it swaps a file.
    std::map<int, qint64> sizes;  // image index -> size when loaded
};

struct Library {
    // A single counter for all kinds, so handles are unique across kinds and are never reused
    // within the process.
    int nextHandle = 1;
    std::map<int32_t, Kind> handles;
    std::map<int32_t, Download> downloads;
    std::map<int32_t, QString> das;    // DA handle -> loaded DA file
    std::map<int32_t, QString> auths;  // authentication handle -> loaded file
    // Read-back lists by handle; ordinal_53 and ordinal_106 create an empty list for any unknown
    // number.
    std::map<int32_t, std::vector<ReadBackItem>> readBacks;
};

// The library's state lives for the whole process, and every call reaches it under libraryLock
// through withoutPhone or ordinal_10.
Library& library() {
    static Library state;
    return state;
}

bool isHandle(int32_t handle, Kind kind) {
    const auto found = library().handles.find(handle);
    return found != library().handles.end() && found->second == kind;
}

// Preparation concerns no phone yet: a fault set on any plugged phone counts.
QString busFault(const QString& key) {
    // The first plugged phone with a non-empty value decides, in the order pluggedPhones returns
    // them.
    for (const PluggedPhone& plugged : pluggedPhones()) {
        const QString value = Phone(plugged.folder).fault(key);
        if (!value.isEmpty()) return value;
    }
    return {};
}

// A fault that answers once: its [state] <key>_fired marks that it did.
int32_t busFaultOnce(const QString& key) {
    for (const PluggedPhone& plugged : pluggedPhones()) {
        Phone phone(plugged.folder);
        // A fault status of 0 means the fault is not set on this phone.
        const int32_t value = phone.faultStatus(key);
        // A phone whose fault already fired is skipped, so the next phone carrying the same fault
        // may answer.
        if (!value || phone.stateNumber(key + "_fired")) continue;
        phone.setState(key + "_fired", "1");
        return value;
    }
    return status::kOk;
}

// Only the exact value "1" makes the library busy.
bool busy() { return busFault("busy") == QLatin1String("1"); }

// The handle pointer is captured by value. A null pointer returns kBadArgument before any number
// is used up.
int32_t createHandle(int ordinal, int32_t* handle, Kind kind) {
    return withoutPhone(kLib, ordinal, {}, [=](QString& details) {
        if (!handle) return status::kBadArgument;
        *handle = library().nextHandle++;
        library().handles[*handle] = kind;
        details = QStringLiteral("handle=%1").arg(*handle);
        return status::kOk;
    });
}

// For a valid download handle, operator[] creates an empty, not-yet-loaded entry, so this returns
// null until ordinal_15 succeeds.
Download* loadedDownload(int32_t handle) {
    if (!isHandle(handle, Kind::Download)) return nullptr;
    Download& download = library().downloads[handle];
    return download.loaded ? &download : nullptr;
}

// A download handle before its scatter file is loaded holds an empty image set.
const Download* anyDownload(int32_t handle) {
    // Unlike loadedDownload, this accepts an unloaded handle, whose Scatter has no images, so
    // callers report zero images rather than an error.
    return isHandle(handle, Kind::Download) ? &library().downloads[handle] : nullptr;
}

// The record is zeroed first, and name and path are cut one byte short of their fields, so both
// always end with a zero byte.
void fillRecord(brom::ImageRecord* record, const ScatterImage& image, int index) {
    *record = brom::ImageRecord{};
    const QByteArray name = image.name.toUtf8().left(sizeof record->name - 1);
    const QByteArray path = image.file.toUtf8().left(sizeof record->path - 1);
    std::memcpy(record->name, name.constData(), name.size());
    std::memcpy(record->path, path.constData(), path.size());
    // The index given is the position in the caller's list, such as the table index or 0 for the
    // boot loader.
    record->index = static_cast<uint16_t>(index);
}

// --- the flash run

struct Run {
    // The run's pointers come from ordinal_10's checked arguments; Run lives only for one
    // flashRun.
    brom::BootArgument* boot;
    brom::BootResult* bootResult;
    brom::FlashArgument* flash;
    int32_t* stopFlag;
    // References bound at construction, so a Run cannot outlive flashRun.
    Phone& phone;
    const Download& download;
    bool unplugs;  // the phone leaves the bus halfway through the firmware
    // Names of the stages entered, in order. A failed stage gets "@<percent>" appended, and the
    // list ends up in the trace details.
    QStringList stages;
};

// A whole flash takes about four seconds (scaled), most of it in the firmware.
std::chrono::milliseconds timePerPercent(const QString& stage) {
    // A stage makes 100 sleeps, so firmware takes 2.5 s, da 0.4 s and each other stage 0.2 s
    // before scaling.
    if (stage == QLatin1String("firmware")) return std::chrono::milliseconds(25);
    if (stage == QLatin1String("da")) return std::chrono::milliseconds(4);
    return std::chrono::milliseconds(2);
}

// The firmware stage reaches this percent before the planned unplug happens.
constexpr int kUnplugPercent = 50;

// For example, hex(0x1a, 4) gives "0x001A".
QString hex(uint32_t value, int digits) {
    return QStringLiteral("0x") +
           QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// One stage: start callback, then progress from 0 to 100 in steps; fails
// where the phone's flash fault says so, when asked to stop, or when its work
// (writing the images) fails.
template <typename Report>
int32_t runStage(Run& run, const QString& name, Report report,
                 const std::function<bool()>& work = {}) {
    // The stage is recorded before any check, so a stage that fails at once still shows in the
    // trace.
    run.stages << name;
    const bool faulty = run.phone.fault("flash_stage") == name;
    // An empty or unreadable percent reads as 0, so the faulty stage fails before reporting
    // anything.
    const int failAt = run.phone.fault("flash_percent").toInt();
    // Only the firmware stage can unplug the phone.
    const bool unplugs = run.unplugs && name == QLatin1String("firmware");
    // The checks run in this order on every step: stop flag, fault, unplug, sleep, work, report.
    // For example, flash_stage=firmware with flash_percent=30 reports 0..29 and ends with
    // "firmware@30".
    for (int percent = 0; percent <= 100; ++percent) {
        if (*run.stopFlag == brom::kStopRequest) return status::kStopped;
        if (faulty && percent >= failAt) {
            run.stages.last() += QStringLiteral("@%1").arg(percent);
            return status::kFlashFailed;
        }
        if (unplugs && percent == kUnplugPercent) {
            run.stages.last() += QStringLiteral("@%1 unplugged").arg(percent);
            unplugPhone(run.phone.folder());
            return status::kNoPhone;
        }
        // Percent 0 is reported at once, without a sleep.
        if (percent > 0) platform::sleepScaled(timePerPercent(name));
        // The work runs before 100 is reported, so a failed write never reaches 100.
        if (percent == 100 && work && !work()) return status::kFlashFailed;
        // Any non-zero return from the caller's callback aborts the stage.
        if (report(static_cast<std::uint8_t>(percent))) return status::kCallbackAbort;
    }
    return status::kOk;
}

template <typename Callback, typename... Args>
int32_t notify(Callback callback, Args... args) {
    return callback ? callback(args...) : 0;
}

// This includes the BOOTLOADER image, so every stage's byte count uses the same total.
qint64 totalBytes(const Download& download) {
    qint64 total = 0;
    for (const auto& [index, size] : download.sizes) total += size;
    return total;
}

bool writeImage(Phone& phone, const QString& name, const QString& file) {
    const QString target = phone.flashFolder() + name;
    // Any old copy is removed first, because QFile::copy does not overwrite an existing file.
    QFile::remove(target);
    return QFile::copy(file, target);
}

// Prefers GPS/M-core, otherwise the first *.bin in name order, and otherwise empty.
QString gpsImage(const QString& folder) {
    const QDir gps(folder + QStringLiteral("GPS"));
    if (gps.exists(QStringLiteral("M-core"))) return gps.filePath(QStringLiteral("M-core"));
    const QStringList bins = gps.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    return bins.isEmpty() ? QString() : gps.filePath(bins.first());
}

// The package's version: the database file beside the scatter file,
// database_<model>_<version>, gives "<model>_<version>".
QString packageVersion(const QString& folder) {
    const QStringList databases =
        QDir(folder).entryList({QStringLiteral("database*")}, QDir::Files, QDir::Name);
    // "database_A1_V1.0" gives "A1_V1.0". With several database files, the first in name order
    // wins.
    return databases.isEmpty() ? QString() : databases.first().section('_', 1);
}

int32_t flashStages(Run& run) {
    brom::BootArgument& boot = *run.boot;
    brom::FlashArgument& flash = *run.flash;
    const Scatter& scatter = run.download.scatter;
    const QString folder = QFileInfo(scatter.path).absolutePath() + '/';
    const qint64 total = totalBytes(run.download);
    // Computed in 64 bits, then cut to 32. A total of 3000 bytes at 33 percent gives 990.
    auto bytesAt = [total](std::uint8_t percent) {
        return static_cast<uint32_t>(total * percent / 100);
    };

    // Each start callback may stop the run by returning non-zero.
    if (notify(boot.preProcess, boot.preProcessContext)) return status::kCallbackAbort;
    if (notify(boot.daStart, boot.daStartContext)) return status::kCallbackAbort;
    int32_t result = runStage(run, "da", [&](std::uint8_t p) {
        return notify(boot.daProgress, p, bytesAt(p), uint32_t(total), boot.daProgressContext);
    });
    if (result) return result;
    // The DA report always passes 0, and its return value is ignored.
    notify(boot.daReport, uint32_t(0), boot.daReportContext);

    // From here until the last step, any failure leaves an empty or partial flash folder with
    // firmware marked damaged.
    QDir(run.phone.flashFolder()).removeRecursively();
    QDir().mkpath(run.phone.flashFolder());
    run.phone.setState("firmware", "damaged");
    // The boot loader stage runs whenever a BOOTLOADER image exists, on NOR as well as NAND.
    if (const ScatterImage* loader = scatter.bootLoader()) {
        if (notify(flash.bootLoaderStart, flash.bootLoaderStartContext))
            return status::kCallbackAbort;
        result = runStage(
            run, "bootloader",
            [&](std::uint8_t p) {
                return notify(flash.bootLoaderProgress, p, bytesAt(p), uint32_t(total),
                              flash.bootLoaderProgressContext);
            },
            [&] { return writeImage(run.phone, loader->name, loader->file); });
        if (result) return result;
    }

    if (notify(flash.firmwareStart, flash.firmwareStartContext)) return status::kCallbackAbort;
    result = runStage(
        run, "firmware",
        [&](std::uint8_t p) {
            return notify(flash.firmwareProgress, p, bytesAt(p), uint32_t(total),
                          flash.firmwareProgressContext);
        },
        [&] {
            // BOOTLOADER was written in its own stage, so it is skipped here to avoid writing it
            // twice.
            for (const ScatterImage& image : scatter.images)
                if (image.name != QLatin1String("BOOTLOADER") &&
                    !writeImage(run.phone, image.name, image.file))
                    return false;
            // A GPS image is written only when gpsEnabled is set. A package without one does not
            // fail the stage.
            return !flash.gpsEnabled || gpsImage(folder).isEmpty() ||
                   writeImage(run.phone, QStringLiteral("GPS"), gpsImage(folder));
        });
    if (result) return result;

    QStringList parameters;
    // A parameter file is written only if the scatter allows it and the file lies beside the
    // scatter file.
    if (scatter.secureRoAllowed && QFileInfo::exists(folder + "SECURE_RO"))
        parameters << "SECURE_RO";
    if (scatter.custParaAllowed && QFileInfo::exists(folder + "CUST_PARA"))
        parameters << "CUST_PARA";
    if (!parameters.isEmpty()) {
        if (notify(flash.parameterStart, flash.parameterStartContext))
            return status::kCallbackAbort;
        result = runStage(
            run, "parameter",
            [&](std::uint8_t p) {
                return notify(flash.parameterProgress, p, flash.parameterProgressContext);
            },
            [&] {
                for (const QString& name : parameters)
                    if (!writeImage(run.phone, name, folder + name)) return false;
                return true;
            });
        if (result) return result;
    }

    // The format stage runs only when formatSwitch[0] is non-zero. Its begin callback gets 1 for
    // NAND and 0 for NOR.
    if (flash.formatSwitch[0]) {
        if (notify(flash.formatBegin, uint32_t(scatter.nand), flash.formatStart, flash.formatLength,
                   flash.formatBeginContext))
            return status::kCallbackAbort;
        result = runStage(run, "format", [&](std::uint8_t p) {
            return notify(flash.formatProgress, p, flash.formatProgressContext);
        });
        if (result) return result;
        // The format report is always 64 zero bytes.
        const std::uint8_t report[64] = {};
        notify(flash.formatReport, static_cast<const void*>(report), flash.formatReportContext);
    }

    // The post-process stage runs only when valueAt204 is non-zero. The notice callback's return
    // value is ignored.
    if (flash.valueAt204) {
        notify(flash.postProcessNotice, flash.postProcessNoticeContext);
        if (notify(flash.postProcessStart, flash.postProcessStartContext))
            return status::kCallbackAbort;
        result = runStage(run, "postprocess", [&](std::uint8_t p) {
            return notify(flash.postProcessProgress, p, flash.postProcessProgressContext);
        });
        if (result) return result;
    }

    // Only a run that passes every stage resets the parameter store, takes the package's version
    // and marks the firmware good again.
    run.phone.resetParameterStore();
    const QString version = packageVersion(folder);
    if (!version.isEmpty()) run.phone.setSetting("software", version);
    run.phone.setState("firmware", "good");
    return status::kOk;
}

// A phone behind an Oxford bridge answers only once the COM-init callback
// has powered the bridge with the pin sequence of the bridge library.
bool bridgeAnswers(const Phone& phone) {
    if (phone.setting("bridge") != QLatin1String("oxford")) return true;
    // bridge_pulls is emptied at the start of each run, so only the pulls recorded during this
    // run's COM-init count.
    return phone.stateValue("bridge_pulls").endsWith(QLatin1String("0=1 0=0 1=1"));
}

int32_t flashRun(brom::ComSetting* com, brom::BootArgument* boot, brom::BootResult* bootResult,
                 brom::FlashArgument* flash, int32_t* stopFlag, Phone& phone, QString& details) {
    // A phone that does not show its port cannot be flashed.
    if (!phone.showsPort()) return status::kNoPhone;
    const Download* download = loadedDownload(flash->downloadHandle);
    if (!download) return status::kScatterNotLoaded;
    // The DA must be loaded through ordinal_32 on the same handle that boot names.
    if (!library().das.count(boot->daHandle)) return status::kDaNotLoaded;
    // Flashing mode lets ordinal_60 and ordinal_61 reach the phone from the boot callbacks, and
    // clearRegisters drops the words of earlier runs.
    phone.setMode(Mode::Flashing);
    phone.clearRegisters();
    phone.setState("bridge_pulls", {});
    // Without a bridge the COM handle is just the port number.
    if (notify(boot->comInit, std::intptr_t(com->port), boot->comInitContext)) {
        phone.setMode(Mode::Off);
        return status::kComInitFailed;
    }
    if (!bridgeAnswers(phone)) {
        phone.setMode(Mode::Off);
        return status::kBridgeUnpowered;
    }
    // The reported boot stage comes from the phone's brom_stage setting, 4 when it is unset.
    bootResult->bootStage = phone.numberSetting("brom_stage", 4);
    // The callback receives the link value and the port, the pair that ordinal_60 and ordinal_61
    // expect.
    notify(boot->bootRomStage, kBootLink, std::uintptr_t(com->port), boot->bootRomStageContext);
    // The unplug fault is counted once per run here, but the phone actually leaves at
    // kUnplugPercent of the firmware stage.
    const bool unplugs = unplugDue(phone, kLib, "10");
    Run run{boot, bootResult, flash, stopFlag, phone, *download, unplugs, {}};
    const int32_t result = flashStages(run);
    // The trace shows how far the run got, for example "port=3 da,bootloader,firmware@50
    // unplugged".
    details += ' ' + run.stages.join(',');
    // Only a successful run adds to the phone's flash count.
    phone.setMode(Mode::Off);
    if (!result) phone.setState("flashes", QString::number(phone.stateNumber("flashes") + 1));
    return result;
}

}  // namespace

// Always succeeds; it only leaves a trace line.
PHONESIM_EXPORT int32_t ordinal_4() {
    return withoutPhone(kLib, 4, {}, [](QString&) { return status::kOk; });
}
PHONESIM_EXPORT int32_t ordinal_13(int32_t* h) { return createHandle(13, h, Kind::Download); }
PHONESIM_EXPORT int32_t ordinal_25(int32_t* h) { return createHandle(25, h, Kind::Da); }
PHONESIM_EXPORT int32_t ordinal_34(int32_t* h) { return createHandle(34, h, Kind::ReadBack); }
// Authentication handles also go into the shared authHandles set, which the META connect checks.
PHONESIM_EXPORT int32_t ordinal_129(int32_t* h) {
    const int32_t result = createHandle(129, h, Kind::Auth);
    if (result == status::kOk) authHandles().insert(*h);
    return result;
}
PHONESIM_EXPORT int32_t ordinal_117(int32_t* h) { return createHandle(117, h, Kind::Spare); }

// The compare value is only traced.
PHONESIM_EXPORT int32_t ordinal_92(int32_t download, int32_t compare) {
    return withoutPhone(kLib, 92, QStringLiteral("compare=%1").arg(compare), [=](QString&) {
        return isHandle(download, Kind::Download) ? status::kOk : status::kBadHandle;
    });
}

PHONESIM_EXPORT int32_t ordinal_15(int32_t download, const char* path) {
    return withoutPhone(kLib, 15, QFileInfo(localPath(path)).fileName(), [=](QString&) {
        // The checks run in this order: handle and path, busy, the scatter fault, then the file
        // itself.
        if (!isHandle(download, Kind::Download) || !path) return status::kBadArgument;
        if (busy()) return status::kBusy;
        // A non-zero numeric scatter fault is returned as the status in place of reading the file.
        if (const int32_t fault = busFault("scatter").toInt()) return fault;
        // The new state is built separately and stored only on success, so a failed load keeps the
        // scatter loaded before.
        Download loaded;
        const int32_t result = readScatter(localPath(path), &loaded.scatter);
        if (result) return result;
        loaded.loaded = true;
        const auto images = loaded.scatter.images;
        for (int i = 0; i < static_cast<int>(images.size()); ++i)
            loaded.sizes[i] = QFileInfo(images[i].file).size();
        // Loading again replaces the earlier scatter and its sizes.
        library().downloads[download] = loaded;
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_52(int32_t download, const char* path, int32_t a, int32_t b) {
    return withoutPhone(kLib, 52, QStringLiteral("%1 %2").arg(a).arg(b), [=](QString&) {
        const Download* loaded = loadedDownload(download);
        // Only the same path as the loaded scatter, after backslashes become '/', is accepted.
        if (!loaded || loaded->scatter.path != localPath(path)) return status::kSequenceError;
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_144(int32_t download, uint32_t* flags) {
    return withoutPhone(kLib, 144, {}, [=](QString& details) {
        // Before a load the flags are simply 0. The boot loader flag needs both NAND storage and a
        // BOOTLOADER image.
        const Download* loaded = anyDownload(download);
        if (!flags) return status::kBadArgument;
        if (!loaded) return status::kBadHandle;
        const Scatter& s = loaded->scatter;
        *flags = (s.nand && s.hasBootLoader() ? brom::kNandBootLoader : 0) |
                 (s.secureRoAllowed ? brom::kSecureRoAllowed : 0) |
                 (s.custParaAllowed ? brom::kCustParaAllowed : 0);
        details = QStringLiteral("flags=%1").arg(*flags);
        return status::kOk;
    });
}

// On NAND with BOOTLOADER and three other images, the count is 3; on NOR it would be 4.
PHONESIM_EXPORT int32_t ordinal_16(int32_t download, uint16_t* count) {
    return withoutPhone(kLib, 16, {}, [=](QString& details) {
        const Download* loaded = anyDownload(download);
        if (!count) return status::kBadArgument;
        if (!loaded) return status::kBadHandle;
        *count = static_cast<uint16_t>(loaded->scatter.tableImages().size());
        details = QStringLiteral("count=%1").arg(*count);
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_51(int32_t download, brom::ImageRecord* table, uint16_t capacity) {
    return withoutPhone(kLib, 51, {}, [=](QString&) {
        const Download* loaded = anyDownload(download);
        if (!table) return status::kBadArgument;
        if (!loaded) return status::kBadHandle;
        const auto images = loaded->scatter.tableImages();
        // At most capacity records are written. Slots past the table's end are left as the caller
        // had them.
        for (int i = 0; i < static_cast<int>(images.size()) && i < capacity; ++i)
            fillRecord(&table[i], images[i], i);
        return status::kOk;
    });
}

// Reports whether BOOTLOADER exists on either storage type; before a load that is 0.
PHONESIM_EXPORT int32_t ordinal_112(int32_t download, uint32_t* present) {
    return withoutPhone(kLib, 112, {}, [=](QString& details) {
        const Download* loaded = anyDownload(download);
        if (!present) return status::kBadArgument;
        if (!loaded) return status::kBadHandle;
        *present = loaded->scatter.hasBootLoader() ? 1 : 0;
        details = QStringLiteral("present=%1").arg(*present);
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_123(int32_t download, brom::ImageRecord* record) {
    return withoutPhone(kLib, 123, {}, [=](QString&) {
        const Download* loaded = loadedDownload(download);
        if (!record) return status::kBadArgument;
        // Unlike ordinal_112, this needs a loaded scatter as well as a boot loader.
        if (!loaded || !loaded->scatter.hasBootLoader()) return status::kScatterNotLoaded;
        fillRecord(record, *loaded->scatter.bootLoader(), 0);
        return status::kOk;
    });
}

// The value is only traced; the call succeeds once a scatter is loaded.
PHONESIM_EXPORT int32_t ordinal_124(int32_t download, uint32_t value) {
    return withoutPhone(kLib, 124, QString::number(value), [=](QString&) {
        return loadedDownload(download) ? status::kOk : status::kScatterNotLoaded;
    });
}

PHONESIM_EXPORT int32_t ordinal_50(int32_t download, uint32_t a, uint32_t b) {
    return withoutPhone(kLib, 50, QStringLiteral("%1 %2").arg(a).arg(b), [=](QString&) {
        return loadedDownload(download) ? status::kOk : status::kScatterNotLoaded;
    });
}

// The word pointer must not be null, but it is never read.
PHONESIM_EXPORT int32_t ordinal_66(int32_t download, const uint32_t* word) {
    return withoutPhone(kLib, 66, {}, [=](QString&) {
        if (!word) return status::kBadArgument;
        return isHandle(download, Kind::Download) ? status::kOk : status::kBadHandle;
    });
}

PHONESIM_EXPORT int32_t ordinal_17(int32_t download, brom::ImageRecord* changed, void*, int32_t) {
    return withoutPhone(kLib, 17, {}, [=](QString& details) {
        const Download* loaded = loadedDownload(download);
        if (!changed) return status::kBadArgument;
        if (!loaded) return status::kScatterNotLoaded;
        const auto& images = loaded->scatter.images;
        // The image_check fault answers only once. kCheckReload forces image 0 to count as
        // changed, and any other non-zero value is returned as it is.
        const int32_t fault = busFaultOnce("image_check");
        if (fault != status::kOk && fault != status::kCheckReload) return fault;
        for (int i = 0; i < static_cast<int>(images.size()); ++i) {
            const bool reload = i == 0 && fault == status::kCheckReload;
            // The first image whose file size differs from its size at load is reported, with its
            // record and kCheckReload.
            if (reload || QFileInfo(images[i].file).size() != loaded->sizes.at(i)) {
                fillRecord(changed, images[i], i);
                details = images[i].name;
                return status::kCheckReload;
            }
        }
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_21(int32_t download, uint16_t index, const char* path) {
    return withoutPhone(kLib, 21, QStringLiteral("index=%1").arg(index), [=](QString&) {
        if (!isHandle(download, Kind::Download) || !path) return status::kBadArgument;
        Download& loaded = library().downloads[download];
        // The index counts all images, so on NAND it can name BOOTLOADER, unlike the table
        // indexes.
        if (!loaded.loaded || index >= loaded.scatter.images.size()) return status::kBadArgument;
        const QString file = localPath(path);
        if (!QFileInfo(file).isFile()) return status::kImageFileMissing;
        loaded.scatter.images[index].file = file;
        // Storing the new size keeps ordinal_17 from reporting the swapped file as changed.
        loaded.sizes[index] = QFileInfo(file).size();
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_47(int32_t download, uint16_t length) {
    return withoutPhone(kLib, 47, QStringLiteral("length=%1").arg(length), [=](QString&) {
        return isHandle(download, Kind::Download) ? status::kOk : status::kBadHandle;
    });
}

PHONESIM_EXPORT int32_t ordinal_48(int32_t readBack, uint16_t length) {
    return withoutPhone(kLib, 48, QStringLiteral("length=%1").arg(length), [=](QString&) {
        return isHandle(readBack, Kind::ReadBack) ? status::kOk : status::kBadHandle;
    });
}

PHONESIM_EXPORT int32_t ordinal_32(int32_t da, const char* path, int32_t) {
    return withoutPhone(kLib, 32, QFileInfo(localPath(path)).fileName(), [=](QString&) {
        if (!isHandle(da, Kind::Da) || !path) return status::kBadArgument;
        if (busy()) return status::kBusy;
        // The checks run in this order: handle and path, busy, the damage fault, a missing file,
        // then an empty file, which also counts as damaged.
        if (busFault("da_damaged") == QLatin1String("1")) return status::kDaDamaged;
        const QFileInfo file(localPath(path));
        if (!file.isFile()) return status::kDaMissing;
        if (file.size() == 0) return status::kDaDamaged;
        // The absolute path is stored, and ordinal_27 later copies it into its record.
        library().das[da] = file.absoluteFilePath();
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_27(int32_t da, brom::DaRecord* record, int32_t) {
    return withoutPhone(kLib, 27, {}, [=](QString&) {
        if (!record) return status::kBadArgument;
        const auto loaded = library().das.find(da);
        if (loaded == library().das.end()) return status::kDaNotLoaded;
        *record = brom::DaRecord{};
        const QByteArray path = loaded->second.toUtf8().left(sizeof record->path - 1);
        std::memcpy(record->path, path.constData(), path.size());
        // The record is filled even when the da_check fault then answers, once, with its status.
        return busFaultOnce("da_check");
    });
}

PHONESIM_EXPORT int32_t ordinal_39(int32_t readBack, const char* file, uint32_t start,
                                   uint32_t length) {
    // The file name is traced even when the call is refused.
    return withoutPhone(kLib, 39, text(file), [=](QString&) {
        if (!isHandle(readBack, Kind::ReadBack) || !file || !*file || length == 0)
            return status::kBadArgument;
        // A new entry starts enabled, with flag 0.
        library().readBacks[readBack].push_back({text(file), start, length});
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_53(int32_t readBack, uint16_t index, int32_t enabled) {
    return withoutPhone(kLib, 53, QStringLiteral("%1 %2").arg(index).arg(enabled), [=](QString&) {
        // The handle's kind is not checked; an unknown handle has an empty list, so any index is
        // refused.
        auto& items = library().readBacks[readBack];
        if (index >= items.size()) return status::kBadArgument;
        items[index].enabled = enabled != 0;
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_106(int32_t readBack, uint16_t index, int32_t flag) {
    return withoutPhone(kLib, 106, QStringLiteral("%1 %2").arg(index).arg(flag), [=](QString&) {
        auto& items = library().readBacks[readBack];
        if (index >= items.size()) return status::kBadArgument;
        items[index].flag = flag;
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_133(int32_t auth, const char* path) {
    return withoutPhone(kLib, 133, QFileInfo(localPath(path)).fileName(), [=](QString&) {
        if (!isHandle(auth, Kind::Auth) || !path) return status::kBadArgument;
        if (busy()) return status::kBusy;
        if (!QFileInfo(localPath(path)).isFile()) return status::kAuthMissing;
        // The path is stored as given, after backslashes become '/'.
        library().auths[auth] = localPath(path);
        return status::kOk;
    });
}

PHONESIM_EXPORT int32_t ordinal_10(brom::ComSetting* com, brom::BootArgument* boot,
                                   brom::BootResult* bootResult, brom::FlashArgument* flash,
                                   brom::FlashResult* flashResult, int32_t* stopFlag) {
    // ordinal_10 takes the lock itself, because its phone is found by COM port and not by a META
    // handle.
    const std::lock_guard lock(libraryLock());
    // Null arguments are refused before any phone lookup and traced to every plugged phone.
    if (!com || !boot || !bootResult || !flash || !flashResult || !stopFlag) {
        trace(nullptr, kLib, "10", {}, status::kBadArgument);
        return status::kBadArgument;
    }
    QString details = QStringLiteral("port=%1").arg(com->port);
    auto phone = Phone::onPort(com->port);
    if (!phone) {
        trace(nullptr, kLib, "10", details, status::kNoPhone);
        return status::kNoPhone;
    }
    // The trace written after the run carries the stages that flashRun appended to the details.
    const int32_t result = flashRun(com, boot, bootResult, flash, stopFlag, *phone, details);
    trace(&*phone, kLib, "10", details, result);
    return result;
}

namespace {

// Word writes and reads reach the phone only while it boots: the phone on the
// boot link's port, or nothing, and the status that access gets.
std::pair<std::optional<Phone>, int32_t> bootStagePhone(std::uintptr_t link, std::uintptr_t target,
                                                        const uint16_t* data, uint32_t count) {
    // Only the boot link value passes; target is then read as the port number.
    auto phone = link == kBootLink ? Phone::onPort(static_cast<int>(target)) : std::nullopt;
    if (!phone) return {phone, status::kNoPhone};
    // The phone is returned even with an error status, so the trace still reaches its folder.
    if (!data || count == 0) return {phone, status::kBadArgument};
    // Word access works only while the phone is booting or being flashed.
    if (phone->mode() != Mode::Booting && phone->mode() != Mode::Flashing)
        return {phone, status::kNotInBootStage};
    return {phone, status::kOk};
}

}  // namespace

PHONESIM_EXPORT int32_t ordinal_60(std::uintptr_t link, std::uintptr_t target, uint32_t address,
                                   const uint16_t* data, uint32_t count) {
    const std::lock_guard lock(libraryLock());
    auto [phone, result] = bootStagePhone(link, target, data, count);
    // Each 16-bit word goes to the next 2-byte address: address 0x1000 with a count of 3 gives
    // 0x1000, 0x1002 and 0x1004.
    if (result == status::kOk)
        for (uint32_t i = 0; i < count; ++i) phone->recordRegister(address + 2 * i, data[i]);
    QString details = hex(address, 8);
    // Only the first word appears in the trace.
    if (data && count) details += '=' + hex(data[0], 4);
    trace(phone ? &*phone : nullptr, kLib, "60", details, result);
    return result;
}

PHONESIM_EXPORT int32_t ordinal_61(std::uintptr_t link, std::uintptr_t target, uint32_t address,
                                   uint16_t* data, uint32_t count) {
    const std::lock_guard lock(libraryLock());
    // A register never written reads as 0.
    auto [phone, result] = bootStagePhone(link, target, data, count);
    if (result == status::kOk)
        for (uint32_t i = 0; i < count; ++i)
            data[i] = phone->registerValue(address + 2 * i).value_or(0);
    trace(phone ? &*phone : nullptr, kLib, "61", hex(address, 8), result);
    return result;
}

// Unloads the DA but keeps the handle, so ordinal_32 can load another file into it.
PHONESIM_EXPORT int32_t ordinal_33(int32_t da) {
    return withoutPhone(kLib, 33, {}, [=](QString&) {
        return library().das.erase(da) ? status::kOk : status::kDaNotLoaded;
    });
}

PHONESIM_EXPORT int32_t ordinal_26(int32_t* da) {
    return withoutPhone(kLib, 26, {}, [=](QString&) {
        if (!da || !isHandle(*da, Kind::Da)) return status::kBadHandle;
        // Destroys the handle as well as any DA loaded into it.
        library().handles.erase(*da);
        library().das.erase(*da);
        return status::kOk;
    });
}

// Drops the loaded file but keeps the handle, which therefore stays in authHandles.
PHONESIM_EXPORT int32_t ordinal_134(int32_t auth) {
    return withoutPhone(kLib, 134, {}, [=](QString&) {
        return library().auths.erase(auth) ? status::kOk : status::kBadHandle;
    });
}

PHONESIM_EXPORT int32_t ordinal_130(int32_t* auth) {
    return withoutPhone(kLib, 130, {}, [=](QString&) {
        if (!auth || !isHandle(*auth, Kind::Auth)) return status::kBadHandle;
        // Once removed from authHandles, the handle is no longer accepted by the META connect.
        authHandles().erase(*auth);
        library().handles.erase(*auth);
        library().auths.erase(*auth);
        return status::kOk;
    });
}
