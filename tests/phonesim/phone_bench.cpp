/*
 * Sets up and drives one virtual phone for a test. The constructor makes a phone folder with the
 * phonesim program and plugs it on port 3 of a bus file in the bench's temporary folder. The META
 * methods then reach that phone through the bound libraries; connect uses the handle stored by
 * obtainHandle, so obtainHandle must come first. prepareFlash builds the download, DA and
 * authentication content that flash hands to the flash library, and every stage callback writes
 * into one Progress list.
 */
#include "phone_bench.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <memory>

#include "chiplib/chip_libraries.h"
#include "chiplib/usbport.h"
#include "flash_progress.h"
#include "meta/meta_link.h"
#include "support/build_tree.h"

namespace {

// Programs folder of the build tree. phonesim and the library file names are appended to it with
// no separator in between.
const QString kBinFolder = build_tree::programsFolder();

using namespace flash_progress;

}  // namespace

// PHONESIM_BUS is set in this process before the two phonesim runs, and QProcess passes the
// environment on, so create and plug act on this bench's bus file. The variable is process-wide,
// so the newest bench's bus wins.
PhoneBench::PhoneBench(const QStringList& createArguments) {
    bindLibraries();
    qputenv("PHONESIM_BUS", temp_.file("bus").toUtf8());
    phoneFolder_ = temp_.file("phone");
    phonesim(QStringList{"create", phoneFolder_} + createArguments);
    phonesim({"plug", phoneFolder_, "--port", "3"});
}

void PhoneBench::bindLibraries() {
    // The lambda runs once per test process and every later bench reuses its result, so a failed
    // first bind fails every bench that follows.
    static const bool bound = [] {
        QString missing;
        const bool ok = bindChipLibraries(&missing, kBinFolder);
        usbport::resetBinding(kBinFolder + "libUSBPort.so");
        return ok;
    }();
    ASSERT_TRUE(bound);
}

// A non-zero exit is recorded as a non-fatal failure naming the arguments, and the standard output
// is returned either way.
QString PhoneBench::phonesim(const QStringList& arguments) const {
    QProcess process;
    process.start(kBinFolder + "phonesim", arguments);
    process.waitForFinished(30000);
    EXPECT_EQ(process.exitCode(), 0) << arguments.join(' ').toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

void PhoneBench::setFault(const QString& key, const QString& value) const {
    phonesim({"fault", phoneFolder_, key, value});
}

// Detection setup, chip table registration and the hook into the flash library's module are
// repeated before every wait, ahead of filling the wait record.
std::int32_t PhoneBench::waitForPort(std::uint32_t* port) const {
    usbport::Init_USB_ComPort_Detection(1, usbport::forwardDebugText, 0, 1);
    usbport::RegisterChipTable();
    usbport::HookBromDLLReadFile(brom::bromModuleHandle(), 1);
    usbport::PortWaitRecord record;
    usbport::Init_Wait_USB_ComPort_Args(&record, 800, 500, usbport::BBChipType2BBChipDesc(254),
                                        40000, 300, 0, 0, usbport::acceptEveryPort, nullptr,
                                        usbport::ignoreDeviceInfo, nullptr, 0, 0);
    char output[256] = {};
    *port = 0;
    return usbport::Wait_USB_ComPort(&record, output, port);
}

// The authentication handle is created on the first connect and reused by every later one on this
// bench. With a null report, a local report takes the results.
std::int32_t PhoneBench::connect(std::uint32_t port, meta::MetaConnectReport* report) {
    meta::MetaConnectRequest request;
    request.comPort = port;
    request.bootStageCallback = meta::writeMetaBootWords;
    if (!auth_) brom::bromCreateAuthHandle(&auth_);
    request.authHandle = auth_;
    request.challengeEntry1 = meta::challengeEntry1();
    request.challengeEntry2 = meta::challengeEntry2();
    meta::MetaConnectReport ignored;
    return meta::metaConnectWithUsbPort(handle_, &request, &stopFlag_, report ? report : &ignored);
}

std::int32_t PhoneBench::waitAndConnect() {
    std::uint32_t port = 0;
    if (const auto waited = waitForPort(&port)) return waited;
    // Only the low 16 bits of the stored value go on as the port number.
    return connect(port & 0xFFFF);
}

// Ends META mode, disconnects and closes the handle, in that order; none of the three statuses is
// checked.
void PhoneBench::endMetaMode() const {
    const std::uint32_t powerOff = 3000;
    meta::metaEndMetaMode(handle_, 2000, &powerOff);
    meta::metaDisconnect(handle_);
    meta::appClose(handle_);
}

QString PhoneBench::writePackage(const phonesim::PackageOptions& options) const {
    const QString folder = temp_.file("Temp");
    // An empty string from writePackageTree means success, and any other text is the error shown
    // by the failed expectation. The scatter name follows options.model, so A1 gives
    // scatter_A1.txt.
    EXPECT_EQ(phonesim::writePackageTree(folder, options), QString());
    return folder + QStringLiteral("/scatter_%1.txt").arg(options.model);
}

QString PhoneBench::databasePath() const {
    // Takes the first file starting with database in <temp>/Temp, so writePackage must have run
    // first; with none it returns an empty string.
    const QStringList found = QDir(temp_.file("Temp")).entryList({"database*"}, QDir::Files);
    return found.isEmpty() ? QString() : temp_.file("Temp/" + found.first());
}

PhoneBench::Flash PhoneBench::prepareFlash(const QString& scatterPath) const {
    Flash f;
    brom::bromCreateDownloadHandle(&f.download);
    brom::bromCreateDaHandle(&f.da);
    brom::bromCreateReadBackHandle(&f.readBack);
    brom::bromCreateAuthHandle(&f.auth);
    brom::bromCreateSpareHandle(&f.spare);
    // Stub DA and authentication files are written before they are loaded. Load failures are
    // non-fatal, so a Flash comes back even when one of them failed.
    temp_.write("auth/MTK_AllInOne_DA.bin", QByteArray(2048, 'D'));
    temp_.write("auth/TEST_AUTH_MTK.auth", QByteArray(64, 'A'));
    EXPECT_EQ(brom::bromLoadDa(f.da, temp_.file("auth/MTK_AllInOne_DA.bin").toUtf8(), 1), 0);
    EXPECT_EQ(brom::bromLoadAuthFile(f.auth, temp_.file("auth/TEST_AUTH_MTK.auth").toUtf8()), 0);
    EXPECT_EQ(brom::bromLoadScatter(f.download, scatterPath.toUtf8()), 0);
    return f;
}

std::int32_t PhoneBench::flash(const Flash& prepared, Progress* progress,
                               brom::ComInitCallback comInit) const {
    std::uint32_t port = 0;
    if (const auto waited = waitForPort(&port)) return waited;
    brom::ComSetting com;
    com.port = static_cast<std::uint8_t>(port);
    auto boot = std::make_unique<brom::BootArgument>();
    brom::BootResult bootResult;
    brom::FlashArgument flash;
    brom::FlashResult flashResult;
    std::int32_t stop = 0;
    boot->comInit = comInit;
    boot->daHandle = prepared.da;
    boot->authHandle = prepared.auth;
    // Stage indices 0, 1, 2 and 5 select da, bootloader, firmware and postprocess, so this run
    // records no parameter or format entries.
    boot->daStart = onStart<0>;
    boot->daStartContext = progress;
    boot->daProgress = onBytes<0>;
    boot->daProgressContext = progress;
    flash.downloadHandle = prepared.download;
    flash.bootLoaderStart = onStart<1>;
    flash.bootLoaderStartContext = progress;
    flash.bootLoaderProgress = onBytes<1>;
    flash.bootLoaderProgressContext = progress;
    flash.firmwareStart = onStart<2>;
    flash.firmwareStartContext = progress;
    flash.firmwareProgress = onBytes<2>;
    flash.firmwareProgressContext = progress;
    flash.postProcessStart = onStart<5>;
    flash.postProcessStartContext = progress;
    flash.postProcessProgress = onPercent<5>;
    flash.postProcessProgressContext = progress;
    return brom::bromFlashRun(&com, boot.get(), &bootResult, &flash, &flashResult, &stop);
}
