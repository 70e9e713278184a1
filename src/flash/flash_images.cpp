/*
 * Loads a package's scatter file into the flash library, records the package's SECURE_RO,
 * CUST_PARA and GPS extras in session.flash.node, and turns the library's image table into
 * session.flash.imageList. LoadPackageScatter picks the scatter file in the package folder and
 * hands it to LoadScatterFile. Once the library accepts the file, LoadScatterFile switches the
 * extras on and calls BuildImageList, which clears each extra that the image set's flags do not
 * allow. AdjustFirstImage reads the list that BuildImageList left, so it has to run after it.
 */
#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "chiplib/brom_api.h"
#include "flash_messages.h"
#include "flashsettings.h"
#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "scatter_images.h"
#include "shell/session.h"

namespace flash {
namespace {

using messages::warn;

// Path of a package file that exists and is not empty, with its size.
struct PackageFile {
    QString path;
    qint64 size = 0;
};

// A missing entry, a folder or a zero-byte file gives an empty path and size 0, and callers store
// that as it is.
PackageFile nonEmptyFile(const QDir& folder, const QString& name) {
    const QFileInfo file(folder.filePath(name));
    if (!file.isFile() || file.size() == 0) return {};
    return {file.filePath(), file.size()};
}

// M-core, else the first *.bin in name order; empty when neither is there.
QString gpsImage(const QDir& gps) {
    // M-core wins by name alone, whether it is a file or a folder, before any *.bin is looked at;
    // with b.BIN and a.bin present, the case-blind ordering picks a.bin.
    if (gps.exists(QStringLiteral("M-core"))) return gps.filePath(QStringLiteral("M-core"));
    const QStringList bins =
        gps.entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    return bins.isEmpty() ? QString() : gps.filePath(bins.first());
}

// gpsFolderPresent records only that the folder exists; gpsEnabled also needs an image and
// gps.ini. When either is missing, the four pin fields keep whatever they held before.
void recordGps(MultiLoadNode& node, const QDir& package) {
    const QDir gps(package.filePath(QStringLiteral("GPS")));
    node.gpsFolderPresent = gps.exists() ? 1 : 0;
    node.gpsEnabled = 0;
    if (!gps.exists()) return;
    const QString pins = gps.filePath(QStringLiteral("gps.ini"));
    if (gpsImage(gps).isEmpty() || !QFileInfo::exists(pins)) return;
    node.gpsEnabled = 1;
    const platform::IniFile ini(pins);
    const QString section = QStringLiteral("GPIO");
    // Each pin key missing from [GPIO] reads as kPinNotConfigured, which passes through int and
    // back to uint32.
    const auto pin = [&](const char* key) {
        return static_cast<std::uint32_t>(
            ini.readInt(section, QLatin1String(key), static_cast<int>(kPinNotConfigured)));
    };
    node.gpsPowerPin = pin("gpio_gps_power_pin");
    node.gpsResetPin = pin("gpio_gps_reset_pin");
    node.gpsStandbyPin = pin("gpio_gps_standby_pin");
    node.gps32kPin = pin("gpio_gps_32k_pin");
}

QString recordName(const brom::ImageRecord& record) {
    // The name field need not end in a zero byte: qstrnlen stops at the field's size, so a name
    // that fills the whole field is read up to its end and no further.
    return QString::fromUtf8(record.name, qstrnlen(record.name, sizeof record.name));
}

}  // namespace

bool LoadPackageScatter(shell::Session& session) {
    const QString temp = platform::packageFolder() + QLatin1Char('/');
    const QString name = platform::firstEntryWithPrefix(temp, QStringLiteral("scat"));
    // A "scat" entry that is no text file names no scatter file: the folder
    // itself would be handed to the library.
    if (!name.contains(QLatin1String(".txt"))) return false;
    return LoadScatterFile(session, temp + name);
}

bool LoadScatterFile(shell::Session& session, const QString& path) {
    MultiLoadNode& node = session.flash.node;
    // Files that fail the scatter check are reported as a bad format and never reach the library.
    if (!scatterImagesStayInside(path)) {
        warn(session, messages::kBadFormat);
        return false;
    }
    const QByteArray nativePath = path.toUtf8();
    const brom::ChipStatus result =
        brom::bromLoadScatter(node.downloadHandle, nativePath.constData());
    if (result == brom::kBusy) {
        warn(session, messages::kBusy);
        return false;
    }
    // Statuses in the silent range fail with no message box; any other non-zero status is reported
    // as a bad format.
    if (result >= brom::kScatterSilentFirst && result <= brom::kScatterSilentLast) return false;
    if (result != 0) {
        warn(session, messages::kBadFormat);
        return false;
    }
    // The path is stored only after the library accepted the file, so a failed load keeps the
    // previous path.
    node.scatterPath = path;
    brom::bromApplyScatterOptions(node.downloadHandle, nativePath.constData(), 3, 1);
    const QDir package = QFileInfo(path).dir();

    const PackageFile secureRo = nonEmptyFile(package, QStringLiteral("SECURE_RO"));
    // Both extras are switched on even when their file is missing. BuildImageList later clears
    // secureRoEnabled when the size is 0 or the flags forbid it, but clears custParaEnabled only
    // on the flags, so CUST_PARA can stay enabled with an empty path.
    node.secureRoEnabled = 1;
    node.secureRoPath = secureRo.path;
    // Kept in whole 16-bit words.
    node.secureRoSize = static_cast<std::uint32_t>((secureRo.size + 1) & ~qint64{1});
    node.custParaEnabled = 1;
    node.custParaPath = nonEmptyFile(package, QStringLiteral("CUST_PARA")).path;
    recordGps(node, package);

    BuildImageList(session);
    return true;
}

void BuildImageList(shell::Session& session) {
    FlashPreparation& flash = session.flash;
    MultiLoadNode& node = flash.node;
    // The list is rebuilt from scratch each time. If the flags read fails, flags stays 0: the set
    // counts as NOR, and SECURE_RO and CUST_PARA are both cleared below.
    flash.imageList.clear();
    std::uint32_t flags = 0;
    brom::bromReadImageSetFlags(node.downloadHandle, &flags);
    const bool nand = flags & brom::kNandBootLoader;
    if (nand) {
        // The boot loader record is read, but only the fixed row name goes into the list.
        brom::ImageRecord bootLoader;
        brom::bromReadBootLoaderRecord(node.downloadHandle, &bootLoader);
        flash.imageList.push_back({QStringLiteral("NFB-BootLoader"), ImageRowKind::NandBootLoader});
    }
    // fillFlashArgument later uses imageSetKind to choose the NAND or the NOR format range.
    flash.settings.imageSetKind = nand ? kNandImageSet : 0;

    std::uint16_t count = 0;
    brom::ImageRecord table[brom::kImageTableCapacity];
    // Rows are added only when both reads succeed; otherwise the list holds at most the NAND boot
    // loader row.
    if (brom::bromReadImageCount(node.downloadHandle, &count) == 0 &&
        brom::bromReadImageTable(node.downloadHandle, table, brom::kImageTableCapacity) == 0) {
        // The table holds no more than its capacity, whatever the count says.
        const int rows = std::min<int>(count, brom::kImageTableCapacity);
        for (int i = 0; i < rows; ++i) {
            const QString name = recordName(table[i]);
            // On NAND every row is NandImage, even one named BOOTLOADER; on NOR only the exact
            // name BOOTLOADER becomes NorBootLoader.
            const ImageRowKind kind = nand ? ImageRowKind::NandImage
                                      : name == QLatin1String("BOOTLOADER")
                                          ? ImageRowKind::NorBootLoader
                                          : ImageRowKind::NorImage;
            flash.imageList.push_back({name, kind});
        }
    }

    // These lines only ever clear the extras, so an extra stays off until LoadScatterFile switches
    // it on again.
    if (!(flags & brom::kSecureRoAllowed) || node.secureRoSize == 0) node.secureRoEnabled = 0;
    if (!(flags & brom::kCustParaAllowed)) node.custParaEnabled = 0;
    if (!node.gpsFolderPresent) node.gpsEnabled = 0;
}

void AdjustFirstImage(shell::Session& session) {
    const FlashPreparation& flash = session.flash;
    // Only the first row matters, so on NOR the boot loader is adjusted only when BOOTLOADER is
    // the table's first record.
    if (flash.imageList.empty()) return;
    const std::int32_t handle = flash.node.downloadHandle;
    switch (flash.imageList.front().kind) {
        case ImageRowKind::NandBootLoader:
            brom::bromAdjustNandBootLoader(handle, 0);
            break;
        case ImageRowKind::NorBootLoader:
            brom::bromAdjustNorBootLoader(handle, 0, 0);
            break;
        case ImageRowKind::NandImage:
        case ImageRowKind::NorImage:
            break;
    }
}

}  // namespace flash
