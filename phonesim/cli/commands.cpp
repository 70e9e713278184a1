#include "commands.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "core/bus.h"
#include "core/package.h"
#include "core/phone.h"
#include "core/templates.h"

namespace phonesim::cli {
namespace {

// "--name value" options and bare flags after the positional arguments.
class Options {
  public:
    explicit Options(QStringList args) : args_(std::move(args)) {}

    QString positional(int index) const {
        int seen = 0;
        for (int i = 0; i < args_.size(); ++i) {
            if (args_[i].startsWith(QLatin1String("--"))) {
                if (takesValue(args_[i])) ++i;
                continue;
            }
            if (seen++ == index) return args_[i];
        }
        return {};
    }
    bool flag(const QString& name) const { return args_.contains("--" + name); }
    QString value(const QString& name, const QString& fallback = {}) const {
        const int at = args_.indexOf("--" + name);
        return at >= 0 && at + 1 < args_.size() ? args_[at + 1] : fallback;
    }

  private:
    static bool takesValue(const QString& option) {
        static const QStringList valued = {
            "--preset",       "--model",      "--version", "--imei1",     "--imei2",
            "--barcode",      "--bt-chip",    "--apc",     "--chip-type", "--chip-id",
            "--capabilities", "--operations", "--port",    "--bridge"};
        return valued.contains(option);
    }
    QStringList args_;
};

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

QStringList filesBelow(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

}  // namespace

const QStringList& faultKeys() {
    static const QStringList keys = {
        "connect",     "connect_count", "reconnect",     "version_read", "no_brom_port",
        "flash_stage", "flash_percent", "missing_items", "unplug_at",    "app_open",
        "busy",        "da_damaged",    "da_check",      "scatter",      "image_check"};
    return keys;
}

int create(const QStringList& args, QTextStream& out) {
    const Options options(args);
    const QString folder = options.positional(0);
    if (folder.isEmpty()) {
        out << "usage: phonesim create <folder> [--preset full|basic] [options]\n";
        return 2;
    }
    PhoneTemplate t;
    if (!applyPreset(options.value("preset", "full"), &t)) {
        out << "phonesim: unknown preset\n";
        return 2;
    }
    t.model = options.value("model", t.model);
    t.version = options.value("version", t.version);
    t.imei1 = options.value("imei1", t.imei1);
    t.imei2 = options.value("imei2", t.imei2);
    t.barcode = options.value("barcode", t.barcode);
    if (options.flag("second-imei")) t.secondImei = true;
    if (options.flag("no-second-imei")) t.secondImei = false;
    if (options.flag("custom-item")) t.customItem = true;
    if (options.flag("no-custom-item")) t.customItem = false;
    if (options.flag("wlan")) t.wlan = true;
    if (options.flag("no-wlan")) t.wlan = false;
    t.btChipKind = options.value("bt-chip", QString::number(t.btChipKind)).toInt();
    if (options.flag("apc")) t.newerApc = options.value("apc") == QLatin1String("newer");
    t.chipType = options.value("chip-type", QString::number(t.chipType)).toUInt();
    if (options.flag("chip-id")) t.chipId = options.value("chip-id").toUInt(nullptr, 0);
    t.capabilities = options.value("capabilities", QString::number(t.capabilities)).toUInt();
    if (options.flag("operations"))
        t.operations = options.value("operations").split(',', Qt::SkipEmptyParts);
    t.bridge = options.value("bridge", t.bridge);
    if (t.model.contains('_') || t.model.contains('/')) {
        out << "phonesim: the model code holds no '_' or '/'\n";
        return 2;
    }
    const QString error = createPhone(folder, t);
    if (!error.isEmpty()) {
        out << "phonesim: " << error << '\n';
        return 1;
    }
    out << "created " << QDir(folder).absolutePath() << '\n';
    return 0;
}

int plug(const QStringList& args, QTextStream& out) {
    const Options options(args);
    const auto phone = existingPhone(options.positional(0), out);
    if (!phone) return 1;
    const auto port = plugPhone(phone->folder(), options.value("port", "0").toInt());
    if (!port) {
        out << "phonesim: port taken\n";
        return 1;
    }
    out << "plugged on port " << *port << " of " << busFolder() << '\n';
    return 0;
}

int unplug(const QStringList& args, QTextStream& out) {
    auto phone = existingPhone(Options(args).positional(0), out);
    if (!phone) return 1;
    unplugPhone(phone->folder());
    phone->setMode(Mode::Off);
    out << "unplugged\n";
    return 0;
}

int state(const QStringList& args, QTextStream& out) {
    const auto phone = existingPhone(Options(args).positional(0), out);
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
        << "calibration digest: " << phone->calibrationDigest() << '\n'
        << "nvram digest: " << phone->nvramDigest() << '\n';
    for (const QString drive : {"C", "D"})
        for (const QString& file : filesBelow(phone->fsRoot() + drive))
            out << "file: " << drive << ":\\" << QString(file).replace('/', '\\') << '\n';
    return 0;
}

int fault(const QStringList& args, QTextStream& out) {
    const Options options(args);
    auto phone = existingPhone(options.positional(0), out);
    if (!phone) return 1;
    if (options.flag("clear")) {
        phone->clearFaults();
        for (const QString& key : faultKeys()) phone->setState(key + "_fired", {});
        phone->setState("connect_failures", {});
        phone->setState("unplug_calls", {});
        out << "faults cleared\n";
        return 0;
    }
    const QString key = options.positional(1);
    if (!faultKeys().contains(key)) {
        out << "usage: phonesim fault <folder> <key> <value> | --clear\nkeys: "
            << faultKeys().join(' ') << '\n';
        return 2;
    }
    phone->setFault(key, options.positional(2));
    phone->setState(key + "_fired", {});
    out << key << '=' << options.positional(2) << '\n';
    return 0;
}

int trace(const QStringList& args, QTextStream& out) {
    const Options options(args);
    const auto phone = existingPhone(options.positional(0), out);
    if (!phone) return 1;
    if (options.flag("clear")) {
        QFile::remove(phone->tracePath());
        return 0;
    }
    QFile file(phone->tracePath());
    if (file.open(QIODevice::ReadOnly)) out << QString::fromUtf8(file.readAll());
    return 0;
}

int package(const QStringList& args, QTextStream& out) {
    const Options options(args);
    const QString archive = options.positional(0);
    if (archive.isEmpty()) {
        out << "usage: phonesim package <archive.7z> [--model M] [--version V] [--nand] "
               "[--no-bootloader] [--secure-ro] [--cust-para] [--gps] [--simple-list]\n";
        return 2;
    }
    PackageOptions p;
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
