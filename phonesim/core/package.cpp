#include "package.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "files.h"
#include "platform/file_ops.h"
#include "platform/process.h"
#include "platform/text_codec.h"
#include "scatter.h"

namespace phonesim {
namespace {

// Example: "ROM" for model A1 and version V2.0 gives the seed "ROM A1 V2.0\n". It is repeated
// until the size is reached, then cut to exactly size bytes.
QByteArray imageBytes(const QString& name, const PackageOptions& o, int size) {
    const QByteArray seed = QStringLiteral("%1 %2 %3\n").arg(name, o.model, o.version).toUtf8();
    QByteArray bytes;
    while (bytes.size() < size) bytes += seed;
    return bytes.left(size);
}

// The data files and config/piclist.cfg naming them. Two lines of each format:
// the simple one skips a 12-byte GBK prefix ("E:\系统文件" and a separator) and
// names a file of the program folder; the full one skips one character and
// names a file below config/.
bool writeCopyList(const QString& folder, const PackageOptions& o) {
    const QString list = folder + "/config/piclist.cfg";
    if (o.simpleList) {
        const QByteArray prefix = platform::encodeGbk(QStringLiteral("E:\\系统文件\\"));
        return writeFile(folder + "/a.jpg", imageBytes("a.jpg", o, 300)) &&
               writeFile(folder + "/ring.mp3", imageBytes("ring.mp3", o, 200)) &&
               writeFile(list, prefix + "Temp\\a.jpg*D:\\Photos\\a.jpg\r\n" + prefix +
                                   "Temp\\ring.mp3*D:\\Audio\\ring.mp3\r\n");
    }
    return writeFile(folder + "/config/qq2010/x.jar", imageBytes("x.jar", o, 400)) &&
           writeFile(folder + "/config/photo/b.jpg", imageBytes("b.jpg", o, 250)) &&
           writeFile(list, "\\qq2010\\x.jar\r\n\\photo\\b.jpg\r\n");
}

}  // namespace

QString writePackageTree(const QString& folder, const PackageOptions& o) {
    Scatter scatter;
    scatter.project = o.model;
    scatter.nand = o.nand;
    scatter.secureRoAllowed = o.secureRo;
    scatter.custParaAllowed = o.custPara;
    QStringList images;
    if (o.bootLoader) images << QStringLiteral("BOOTLOADER");
    images << QStringLiteral("ROM") << QStringLiteral("FAT");
    // Images sit 0x100000 apart from 0. With a boot loader, BOOTLOADER is at 0, ROM at 0x100000
    // and FAT at 0x200000. Without one, ROM starts at 0.
    std::uint32_t address = 0;
    for (const QString& name : images) {
        const QString file = folder + '/' + name + QStringLiteral(".bin");
        // A failed image write returns at once, naming the file. Later writes only feed ok and end
        // in the generic message.
        if (!writeFile(file, imageBytes(name, o, 4096)))
            return QStringLiteral("cannot write %1").arg(file);
        scatter.images.push_back({name, address, file});
        address += 0x100000;
    }
    const QString scatterName = QStringLiteral("scatter_%1.txt").arg(o.model);
    bool ok = writeFile(folder + '/' + scatterName, scatterText(scatter).toUtf8());
    // Each ok && stops further writes after the first failure.
    if (o.secureRo) ok = ok && writeFile(folder + "/SECURE_RO", imageBytes("SECURE_RO", o, 1001));
    if (o.custPara) ok = ok && writeFile(folder + "/CUST_PARA", imageBytes("CUST_PARA", o, 512));
    if (o.gps) {
        ok = ok && writeFile(folder + "/GPS/gps_fw.bin", imageBytes("GPS", o, 2048));
        ok = ok && writeFile(folder + "/GPS/gps.ini",
                             "[GPIO]\r\ngpio_gps_power_pin=12\r\ngpio_gps_reset_pin=13\r\n"
                             "gpio_gps_standby_pin=14\r\ngpio_gps_32k_pin=15\r\n");
    }
    ok = ok && writeFile(folder + QStringLiteral("/database_%1_%2").arg(o.model, o.version),
                         imageBytes("database", o, 1024));
    ok = ok && writeCopyList(folder, o);
    ok = ok &&
         writeFile(
             folder + '/' + o.model + QStringLiteral("新特征.txt"),
             QStringLiteral("%1 %2\r\n1. 改进了系统稳定性。\r\n").arg(o.model, o.version).toUtf8());
    return ok ? QString() : QStringLiteral("cannot write the package files");
}

QString buildPackage(const QString& archivePath, const PackageOptions& options) {
    // Both end up in file names; the model also must not hold the "_" that
    // separates it from the version in the database file's name.
    if (!platform::isPlainName(options.model) || !platform::isPlainName(options.version) ||
        options.model.contains('_') || options.model.contains('\\') ||
        options.version.contains('\\'))
        return QStringLiteral("model and version must be plain names");
    // QTemporaryDir deletes the staging tree when it goes out of scope, which is after 7z has
    // finished.
    QTemporaryDir staging;
    if (!staging.isValid()) return QStringLiteral("no temporary folder");
    if (const QString error = writePackageTree(staging.path(), options); !error.isEmpty())
        return error;
    const QString sevenZip = platform::findProgram(QStringLiteral("7z"));
    if (sevenZip.isEmpty()) return QStringLiteral("7z not found");
    // The path is made absolute because 7z runs in the staging folder, where a relative path would
    // resolve differently.
    const QString archive = QFileInfo(archivePath).absoluteFilePath();
    // Removing the old archive stops "a" from adding to it, and lets the exists check below show
    // that this run made the archive.
    QFile::remove(archive);
    // -y answers every prompt with yes, and -bso0 and -bsp0 silence the normal output and the
    // progress output.
    QStringList arguments = {QStringLiteral("a"),     QStringLiteral("-t7z"),  QStringLiteral("-y"),
                             QStringLiteral("-bso0"), QStringLiteral("-bsp0"), archive};
    // The top-level entry names, passed with staging as the working folder, keep paths inside the
    // archive relative to the tree's root.
    arguments += QDir(staging.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const auto exitCode = platform::startAndWait(sevenZip, arguments, staging.path());
    if (exitCode != 0 || !QFileInfo::exists(archive))
        return QStringLiteral("7z could not build %1").arg(archive);
    return {};
}

}  // namespace phonesim
