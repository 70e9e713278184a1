/*
 * Runs each phonesim command the same way: checked validates the arguments against the options
 * that command accepts, existingPhone opens the phone folder named first where one is needed, and
 * the command then calls the core functions and writes one result or message to out. The exit
 * codes follow one rule: 2 for bad arguments, 1 when no phone is found or an operation fails, and
 * 0 on success.
 */
#include "commands.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "core/bus.h"
#include "core/faults.h"
#include "core/package.h"
#include "core/phone.h"
#include "core/templates.h"
#include "options.h"
#include "phone_options.h"

namespace phonesim::cli {
namespace {

// Both refusals return nullopt after the message, and callers exit 1, even when the folder was
// simply not named.
std::optional<Phone> existingPhone(const QString& folder, QTextStream& out) {
    if (folder.isEmpty()) {
        out << "phonesim: name the phone folder\n";
        return std::nullopt;
    }
    Phone phone(folder);
    if (!phone.exists()) {
        out << "phonesim: no phone in " << folder << '\n';
        return std::nullopt;
    }
    return phone;
}

// Paths are relative to root with '/' separators and sorted, so state lists files in a steady
// order.
QStringList filesBelow(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The options are checked before anything is done.
std::optional<Options> checked(const QStringList& args, const QStringList& valued,
                               const QStringList& flags, QTextStream& out) {
    // Options only records the arguments; problem then rejects unknown options and valued options
    // that lack their value.
    Options options(args, valued, flags);
    const QString problem = options.problem();
    if (problem.isEmpty()) return options;
    out << "phonesim: " << problem << '\n';
    return std::nullopt;
}

}  // namespace

int create(const QStringList& args, QTextStream& out) {
    const auto options = checked(args, phoneValueOptions(), phoneFlagOptions(), out);
    if (!options) return 2;
    const QString folder = options->positional(0);
    if (folder.isEmpty()) {
        out << "usage: phonesim create <folder> [--preset full|basic] [options]\n";
        return 2;
    }
    PhoneTemplate t;
    // The preset fills the template first, full when none is named; the options applied next
    // overwrite only the fields they name.
    if (!applyPreset(options->value("preset", "full"), &t)) {
        out << "phonesim: unknown preset\n";
        return 2;
    }
    const QString problem = applyPhoneOptions(*options, &t);
    if (!problem.isEmpty()) {
        out << "phonesim: " << problem << '\n';
        return 2;
    }
    // Only the creation itself fails with 1; every earlier refusal is an argument problem and
    // gives 2.
    const QString error = createPhone(folder, t);
    if (!error.isEmpty()) {
        out << "phonesim: " << error << '\n';
        return 1;
    }
    out << "created " << QDir(folder).absolutePath() << '\n';
    return 0;
}

int plug(const QStringList& args, QTextStream& out) {
    const auto options = checked(args, {"port"}, {}, out);
    if (!options) return 2;
    const auto phone = existingPhone(options->positional(0), out);
    if (!phone) return 1;
    bool isNumber = false;
    // Without --port the wanted port is 0, and the check admits 0 to 255.
    const int wanted = options->value("port", "0").toInt(&isNumber);
    if (!isNumber || wanted < 0 || wanted > 255) {
        out << "phonesim: --port takes a port number 1-255\n";
        return 2;
    }
    // No port back means the wanted one was taken; this exits 1, not 2.
    const auto port = plugPhone(phone->folder(), wanted);
    if (!port) {
        out << "phonesim: port taken\n";
        return 1;
    }
    out << "plugged on port " << *port << " of " << busFolder() << '\n';
    return 0;
}

int unplug(const QStringList& args, QTextStream& out) {
    const auto options = checked(args, {}, {}, out);
    if (!options) return 2;
    auto phone = existingPhone(options->positional(0), out);
    if (!phone) return 1;
    // After unplugging, the phone's mode is set to Off, so state shows it off as well as
    // unplugged.
    unplugPhone(phone->folder());
    phone->setMode(Mode::Off);
    out << "unplugged\n";
    return 0;
}

int state(const QStringList& args, QTextStream& out) {
    const auto options = checked(args, {}, {}, out);
    if (!options) return 2;
    const auto phone = existingPhone(options->positional(0), out);
    if (!phone) return 1;
    const auto port = portOfPhone(phone->folder());
    out << "folder: " << phone->folder() << '\n'
        << "port: " << (port ? QString::number(*port) : QStringLiteral("unplugged")) << '\n'
        << "mode: " << modeName(phone->mode()) << '\n'
        << "model: " << phone->setting("model") << '\n'
        << "version: " << phone->setting("software") << '\n'
        << "firmware: " << phone->stateValue("firmware") << '\n'
        << "flashes: " << phone->stateNumber("flashes") << '\n'
        << "imei1: " << phone->calText("imei1") << '\n'
        << "imei2: " << phone->calText("imei2") << '\n'
        << "barcode: " << phone->calText("barcode") << '\n'
        << "bt address: " << phone->btAddress() << '\n'
        << "calibration digest: " << phone->calibrationDigest() << '\n'
        << "nvram digest: " << phone->nvramDigest() << '\n'
        << "protected data: " << phone->protectedDigest() << '\n';
    for (const QString& fault : phone->faultsSet()) out << "fault: " << fault << '\n';
    // Files under the C and D roots are printed as drive paths, so a/b.txt under C becomes
    // C:\a\b.txt.
    for (const QString drive : {"C", "D"})
        for (const QString& file : filesBelow(phone->fsRoot() + drive))
            out << "file: " << drive << ":\\" << QString(file).replace('/', '\\') << '\n';
    return 0;
}

int fault(const QStringList& args, QTextStream& out) {
    const auto options = checked(args, {}, {"clear"}, out);
    if (!options) return 2;
    auto phone = existingPhone(options->positional(0), out);
    if (!phone) return 1;
    // --clear wins over any key and value given with it and removes every fault.
    if (options->flag("clear")) {
        clearAllFaults(*phone);
        out << "faults cleared\n";
        return 0;
    }
    const QString key = options->positional(1);
    const QString value = options->positional(2);
    // The key and value are checked before anything is armed; a bad pair exits 2 and armFault is
    // never called.
    const QString problem = faultValueError(key, value);
    if (!problem.isEmpty()) {
        out << "phonesim: " << problem << '\n';
        return 2;
    }
    armFault(*phone, key, value);
    out << key << '=' << value << '\n';
    return 0;
}

int trace(const QStringList& args, QTextStream& out) {
    const auto options = checked(args, {}, {"clear"}, out);
    if (!options) return 2;
    const auto phone = existingPhone(options->positional(0), out);
    if (!phone) return 1;
    // --clear removes the trace file and prints nothing; otherwise a trace file that cannot be
    // opened, such as a missing one, prints nothing and still exits 0.
    if (options->flag("clear")) {
        QFile::remove(phone->tracePath());
        return 0;
    }
    QFile file(phone->tracePath());
    if (file.open(QIODevice::ReadOnly)) out << QString::fromUtf8(file.readAll());
    return 0;
}

int package(const QStringList& args, QTextStream& out) {
    const auto checkedOptions =
        checked(args, {"model", "version"},
                {"nand", "no-bootloader", "secure-ro", "cust-para", "gps", "simple-list"}, out);
    if (!checkedOptions) return 2;
    const Options& options = *checkedOptions;
    const QString archive = options.positional(0);
    if (archive.isEmpty()) {
        out << "usage: phonesim package <archive.7z> [--model M] [--version V] [--nand] "
               "[--no-bootloader] [--secure-ro] [--cust-para] [--gps] [--simple-list]\n";
        return 2;
    }
    PackageOptions p;
    // Each value left out keeps the default of PackageOptions; the bootloader is included unless
    // --no-bootloader is given.
    p.model = options.value("model", p.model);
    p.version = options.value("version", p.version);
    p.nand = options.flag("nand");
    p.bootLoader = !options.flag("no-bootloader");
    p.secureRo = options.flag("secure-ro");
    p.custPara = options.flag("cust-para");
    p.gps = options.flag("gps");
    p.simpleList = options.flag("simple-list");
    const QString error = buildPackage(archive, p);
    if (!error.isEmpty()) {
        out << "phonesim: " << error << '\n';
        return 1;
    }
    out << "package " << archive << '\n';
    return 0;
}

}  // namespace phonesim::cli
