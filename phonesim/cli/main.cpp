// phonesim: create, plug and inspect virtual phones, set their faults and
// build firmware packages for them.

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <map>

#include "commands.h"
#include "core/faults.h"

namespace {

// Lists the commands, then every fault key from faultKeys with its value on the same line and its
// effect on an indented line below; leftJustified pads short keys but does not cut long ones.
void usage(QTextStream& out) {
    out << "usage: phonesim <command> ...\n"
           "  create <folder> [--preset full|basic] [--model M] [--version V] [--imei1 N]\n"
           "         [--imei2 N] [--second-imei|--no-second-imei] "
           "[--custom-item|--no-custom-item]\n"
           "         [--wlan|--no-wlan] [--bt-chip 17|18|19|20|33] [--apc newer|older]\n"
           "         [--barcode B] [--chip-type N] [--chip-id 0xN] [--capabilities N]\n"
           "         [--operations a,b] [--bridge none|oxford]\n"
           "  plug <folder> [--port N]      unplug <folder>\n"
           "  state <folder>                trace <folder> [--clear]\n"
           "  fault <folder> <key> <value>  fault <folder> --clear\n"
           "  package <archive.7z> [--model M] [--version V] [--nand] [--no-bootloader]\n"
           "          [--secure-ro] [--cust-para] [--gps] [--simple-list]\n"
           "  --help\n"
           "fault keys:\n";
    for (const phonesim::FaultKey& fault : phonesim::faultKeys())
        out << "  " << QString::fromLatin1(fault.key).leftJustified(22) << ' ' << fault.value
            << "\n  " << QString(23, ' ') << ' ' << fault.effect << '\n';
    out << "The bus folder is PHONESIM_BUS.\n";
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    // No arguments is a usage error and exits 2, while asking for help prints the same text and
    // exits 0.
    if (args.isEmpty()) {
        usage(out);
        return 2;
    }
    // Help is recognised only as the first argument; after a command name it reaches that
    // command's option check instead.
    if (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        usage(out);
        return 0;
    }
    using Command = int (*)(const QStringList&, QTextStream&);
    // Each name maps to a function of commands.h that takes the remaining arguments and the output
    // stream.
    const std::map<QString, Command> commands = {
        {"create", phonesim::cli::create},  {"plug", phonesim::cli::plug},
        {"unplug", phonesim::cli::unplug},  {"state", phonesim::cli::state},
        {"fault", phonesim::cli::fault},    {"trace", phonesim::cli::trace},
        {"package", phonesim::cli::package}};
    // takeFirst removes the command name, so each command sees only its own arguments; an unknown
    // name prints the usage and exits 2.
    const auto command = commands.find(args.takeFirst());
    if (command == commands.end()) {
        usage(out);
        return 2;
    }
    // The command's own result becomes the process exit code.
    return command->second(args, out);
}
