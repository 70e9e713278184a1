/*
 * Drives the phonesim program from the build's programs folder to create, plug, unplug and set
 * faults on virtual phones in a bus kept in this object's own temporary folder, whose path reaches
 * phonesim through PHONESIM_BUS. The chip libraries and the USB port library are bound once per
 * test process. Every phonesim call blocks until it finishes and records a test failure on timeout
 * or nonzero exit.
 */
#include "virtual_phone.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "chiplib/chip_libraries.h"
#include "chiplib/usbport.h"
#include "support/build_tree.h"

namespace {

const QString kBinFolder = build_tree::programsFolder();

void bindLibrariesOnce() {
    // The static initializer binds once per process; the cached result makes every later bus fail
    // its assertion too if that first binding failed.
    static const bool bound = [] {
        QString missing;
        const bool ok = bindChipLibraries(&missing, kBinFolder);
        // The USB port binding is reset whether or not the chip libraries bound.
        usbport::resetBinding(kBinFolder + QStringLiteral("libUSBPort.so"));
        return ok;
    }();
    ASSERT_TRUE(bound);
}

}  // namespace

VirtualBus::VirtualBus() {
    bindLibrariesOnce();
    qputenv("PHONESIM_BUS", folder_.file(QStringLiteral("bus")).toUtf8());
}

VirtualBus::~VirtualBus() { qunsetenv("PHONESIM_BUS"); }

void VirtualBus::plugPhone(const QStringList& createArguments) {
    phonesim(QStringList{QStringLiteral("create"), phoneFolder()} + createArguments);
    plugAgain();
}

void VirtualBus::plugAgain() const {
    phonesim(
        {QStringLiteral("plug"), phoneFolder(), QStringLiteral("--port"), QStringLiteral("3")});
}

void VirtualBus::unplugPhone() const { phonesim({QStringLiteral("unplug"), phoneFolder()}); }

phonesim::Phone VirtualBus::plugOtherPhone(const QStringList& createArguments) {
    phonesim(QStringList{QStringLiteral("create"), otherPhoneFolder()} + createArguments);
    phonesim({QStringLiteral("plug"), otherPhoneFolder(), QStringLiteral("--port"),
              QStringLiteral("2")});
    return phonesim::Phone(otherPhoneFolder());
}

void VirtualBus::unplugOtherPhone() const {
    phonesim({QStringLiteral("unplug"), otherPhoneFolder()});
}

void VirtualBus::clearFaults() const {
    phonesim({QStringLiteral("fault"), phoneFolder(), QStringLiteral("--clear")});
}

void VirtualBus::setFault(const QString& key, const QString& value) const {
    phonesim({QStringLiteral("fault"), phoneFolder(), key, value});
}

QStringList VirtualBus::trace() const {
    // Only the first phone's folder is read, so calls made to the other phone are not in this
    // trace; blank lines are dropped.
    return QString::fromUtf8(folder_.read(QStringLiteral("phone/trace.log")))
        .split('\n', Qt::SkipEmptyParts);
}

void VirtualBus::phonesim(const QStringList& arguments) const {
    QProcess process;
    process.start(kBinFolder + QStringLiteral("phonesim"), arguments);
    // A failed assertion here returns only from this helper, so the calling method still carries
    // on.
    ASSERT_TRUE(process.waitForFinished(30000));
    ASSERT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString();
}
