/*
 * Builds a throwaway world for one kestrup upgrade and runs the tool through it. Construction
 * fills a temporary root with a vendor signing key, a catalog of two firmware packages signed with
 * it, a phonesim phone on a bus folder and a program folder whose Kestrup.ini names the servers
 * and public key; the first failing step is kept in problem_ and stops the rest. Servers report
 * their addresses through their logs, and each address change rewrites the settings. run starts
 * the tool under the autopilot, follows its report lines and the phone's trace, and returns once
 * no program from the program folder runs.
 */
#include "upgrade_bench.h"

#include <sys/prctl.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <csignal>

#include "folder_programs.h"
#include "support/build_tree.h"

namespace {

// Ends with a separator: program names are appended to it directly, and chopped(1) removes it
// where the folder itself is needed.
const QString kBin = build_tree::programsFolder();
constexpr int kPollMs = 20;
// How long a started server has to log its listening line.
constexpr int kProgramStartMs = 10000;

// The tool's version as it asks the server: "v" + characters 3-5 and 7 of its
// four-part version (0.3.0.9 gives v3.09).
QString toolVersionText(const QString& version) {
    return QStringLiteral("v") + version.mid(2, 3) + version.mid(6, 1);
}

// mode is added to WriteOnly, so the default truncates and QIODevice::Append adds to the end;
// false when the file cannot be opened or the write falls short.
bool writeFile(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = {}) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | mode) && file.write(bytes) == bytes.size();
}

// Copies files only, hidden ones included, each to the same relative path under to; empty folders
// are not recreated, and QFile::copy does not overwrite, so an existing target file makes the copy
// fail.
bool copyFolder(const QString& from, const QString& to) {
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + source.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(source, target)) return false;
    }
    return true;
}

// Output merges both streams; nothing when the program runs past a minute, crashes or exits
// non-zero.
std::optional<QString> runProgram(const QString& program, const QStringList& arguments,
                                  const QProcessEnvironment& environment,
                                  const QString& workingFolder = {},
                                  const std::optional<OwnerAccount>& owner = {}) {
    QProcess process;
    if (owner) owner->runs(process);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workingFolder.isEmpty()) process.setWorkingDirectory(workingFolder);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAll());
}

// New complete lines of a file that others append to.
class LineFollower {
  public:
    explicit LineFollower(QString path, bool fromEnd = false) : path_(std::move(path)) {
        // fromEnd skips what the file already holds, so only lines appended later are reported.
        if (fromEnd) offset_ = QFileInfo(path_).size();
    }
    QStringList newLines() {
        QFile file(path_);
        QStringList lines;
        if (!file.open(QIODevice::ReadOnly)) return lines;
        // A file made afresh (the stand-in may clear its trace) starts over.
        if (file.size() < offset_) offset_ = 0;
        file.seek(offset_);
        pending_ += file.readAll();
        // The next call resumes where this read stopped.
        offset_ = file.pos();
        qsizetype end;
        while ((end = pending_.indexOf('\n')) >= 0) {
            lines.append(QString::fromUtf8(pending_.left(end)));
            pending_.remove(0, end + 1);
        }
        return lines;
    }

  private:
    QString path_;
    qint64 offset_ = 0;
    QByteArray pending_;
};

}  // namespace

UpgradeBench::UpgradeBench(const QString& phoneVersion, const QStringList& phoneOptions)
    : programFolder_(root_.filePath("app")), toolsFolder_(kBin), home_(root_.filePath("home")) {
    setUp(phoneVersion, phoneOptions);
}

// Uses an installed tool where it lies and runs its programs as the installation's owner.
UpgradeBench::UpgradeBench(const InstalledTool& installed)
    : programFolder_(installed.programFolder),
      toolsFolder_(installed.toolsFolder + '/'),
      home_(installed.home),
      owner_(installed.owner) {
    // A root that cannot be handed to the owner marks the bench failed; setUp still makes its
    // folders but stops before the key, catalog and phone.
    if (root_.isValid() && !owner_->owns(root_.path())) fail(QStringLiteral("cannot give the bench to its owner"));
    // An installed bench always starts with the phone at kOlder and no extra options.
    setUp(kOlder, {});
}

void UpgradeBench::setUp(const QString& phoneVersion, const QStringList& phoneOptions) {
    if (!root_.isValid()) {
        fail(QStringLiteral("no temporary folder"));
        return;
    }
    // These are the tool's config, temporary and runtime folders; handing them to the owner lets
    // an owner-run tool write there.
    for (const QString& folder : {home_ + "/.config", root_.filePath("tmp"), root_.filePath("runtime")}) {
        QDir().mkpath(folder);
        if (owner_) owner_->owns(folder);
    }
    // The runtime folder is left to its owner alone, as XDG_RUNTIME_DIR is expected to be.
    QFile::setPermissions(root_.filePath("runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The catalog is signed with the key made first, and writeSettings comes last so Kestrup.ini
    // lands in the finished program folder with the key's public half. Each step records its own
    // problem, and the chain stops at the first false.
    if (!problem_.isEmpty() || !makeVendorKey() || !makeCatalog() ||
        !makePhone(phoneVersion, phoneOptions) || !makeProgramFolder())
        return;
    writeSettings();
}

UpgradeBench::~UpgradeBench() {
    // Programs from the program folder are killed before the servers they might still be talking
    // to.
    endPrograms();
    stopServer();
}

void UpgradeBench::fail(const QString& problem) {
    // Only the first problem is kept, so later failures caused by it do not hide the cause.
    if (problem_.isEmpty()) problem_ = problem;
}

// --- catalog and server

QString UpgradeBench::packageOf(const QString& version) const {
    // catalog/firmware/<model>/<version>/<model>_<version>.7z inside the root.
    return root_.filePath(
        QStringLiteral("catalog/firmware/%1/%2/%1_%2.7z").arg(QLatin1String(kModel), version));
}

void UpgradeBench::replacePackage(const QString& version, const QByteArray& bytes,
                                  Change change) const {
    writeFile(packageOf(version), bytes);
    // Without ByTheVendor the catalog keeps its old signature, so the new bytes look changed on
    // the way.
    if (change == Change::ByTheVendor) signCatalog();
}

bool UpgradeBench::addToPackage(const QString& version, const QString& entry,
                                const QByteArray& bytes, int compression, Change change) const {
    // 7z keeps the name as given with -spf, "../" and all.
    const QString staging = root_.filePath("package-entry/inner");
    QDir().mkpath(staging);
    // cleanPath folds a "../" in entry, so "../x" is written as package-entry/x, still inside the
    // root, while 7z, run in staging, stores the name exactly as given.
    writeFile(QDir::cleanPath(staging + "/" + entry), bytes);
    // -mx takes the compression level; Change::OnTheWay leaves the signature as it was, and any
    // other change re-signs the catalog.
    return runProgram("7z",
                      {"a", "-t7z", "-bd", "-spf", QStringLiteral("-mx%1").arg(compression),
                       packageOf(version), entry},
                      QProcessEnvironment::systemEnvironment(), staging)
               .has_value() &&
           (change == Change::OnTheWay || signCatalog());
}

bool UpgradeBench::removeFromPackage(const QString& version, const QString& entry) const {
    // A removal always re-signs, so it reads as the vendor's own change.
    return runProgram("7z", {"d", "-bd", packageOf(version), entry},
                      QProcessEnvironment::systemEnvironment())
               .has_value() &&
           signCatalog();
}

QString UpgradeBench::packageUrl(const QString& version) const {
    return QStringLiteral("http://%1/packages/%2/%3/%4")
        .arg(serverAddress_, QLatin1String(kModel), version, QFileInfo(packageOf(version)).fileName());
}

bool UpgradeBench::writeCatalogFile(const QString& relative, const QByteArray& bytes) const {
    return writeFile(root_.filePath("catalog/" + relative), bytes);
}

QString UpgradeBench::vendorKeyFile() const { return root_.filePath("keys/vendor.key"); }

// Writes a new key under keys/ and returns its file, or an empty string when kestrup-server fails;
// the printed public half is not kept.
QString UpgradeBench::makeOtherKey(const QString& name) const {
    const QString file = root_.filePath("keys/" + name + ".key");
    QDir().mkpath(QFileInfo(file).path());
    return runProgram(toolsFolder_ + "kestrup-server", {"--make-signing-key", file},
                      QProcessEnvironment::systemEnvironment())
               ? file
               : QString();
}

bool UpgradeBench::makeVendorKey() {
    QDir().mkpath(QFileInfo(vendorKeyFile()).path());
    const auto publicKey =
        runProgram(toolsFolder_ + "kestrup-server", {"--make-signing-key", vendorKeyFile()},
                   QProcessEnvironment::systemEnvironment());
    if (!publicKey) {
        fail(QStringLiteral("kestrup-server --make-signing-key failed"));
        return false;
    }
    // kestrup-server prints the key's public half; trimmed, it becomes PublicKey in the [UPDATE]
    // section of Kestrup.ini.
    updatePublicKey_ = publicKey->trimmed().toUtf8();
    return true;
}

bool UpgradeBench::signCatalog(const QString& keyFile) const {
    // An empty keyFile means the vendor key; the whole catalog folder is passed, so this runs
    // after the changes it should cover.
    return runProgram(toolsFolder_ + "kestrup-server",
                      {"--sign", root_.filePath("catalog"), "--signing-key",
                       keyFile.isEmpty() ? vendorKeyFile() : keyFile},
                      QProcessEnvironment::systemEnvironment())
        .has_value();
}

bool UpgradeBench::makePackage(const QString& catalog, const QString& model,
                               const QString& version) {
    const QString package = root_.filePath(
        QStringLiteral("%1/firmware/%2/%3/%2_%3.7z").arg(catalog, model, version));
    // notes.html is written beside the package in its version folder.
    writeFile(QFileInfo(package).path() + "/notes.html", "<html>" + version.toUtf8() + "</html>");
    // The vendor's work, not the phone owner's: as the bench itself.
    return runProgram(toolsFolder_ + "phonesim",
                      {"package", package, "--model", model, "--version", version, "--secure-ro",
                       "--cust-para"},
                      QProcessEnvironment::systemEnvironment())
        .has_value();
}

bool UpgradeBench::makeCatalog() {
    for (const QString version : {kOlder, kNewer}) {
        if (!makePackage(QStringLiteral("catalog"), QLatin1String(kModel), version)) {
            fail(QStringLiteral("phonesim package failed"));
            return false;
        }
    }
    // version.txt names the tool's own version before signing, so no newer tool is on offer until
    // offerToolUpdate or offerToolArchive.
    withdrawToolUpdate();
    if (signCatalog()) return true;
    fail(QStringLiteral("kestrup-server --sign failed"));
    return false;
}

std::optional<std::pair<QString, QString>> UpgradeBench::otherModelsPackage(
    const QString& version) {
    const QString model = QStringLiteral("Z9");
    const QString catalog = root_.filePath("other-model");
    const QString package =
        QStringLiteral("%1/firmware/%2/%3/%2_%3.7z").arg(catalog, model, version);
    if (!makePackage(QStringLiteral("other-model"), model, version) ||
        !runProgram(toolsFolder_ + "kestrup-server", {"--sign", catalog, "--signing-key", vendorKeyFile()},
                    QProcessEnvironment::systemEnvironment()))
        return std::nullopt;
    // Lives in a catalog apart from the main one, signed with the vendor key; the second path is
    // the package path with .sig appended.
    return std::pair{package, package + ".sig"};
}

// Builds a third catalog with a newer package signed by a freshly made key instead of the
// vendor's, serves it from a second server, and points the main catalog's answer.txt at that
// server; false when any step fails.
bool UpgradeBench::servePackageFromAttacker() {
    const QString attackerKey = makeOtherKey(QStringLiteral("attacker"));
    const QString catalog = root_.filePath("attacker");
    if (attackerKey.isEmpty() || !makePackage(QStringLiteral("attacker"), QLatin1String(kModel), QLatin1String(kNewer)) ||
        !runProgram(toolsFolder_ + "kestrup-server", {"--sign", catalog, "--signing-key", attackerKey},
                    QProcessEnvironment::systemEnvironment()))
        return false;
    // Port "0" is passed; the address used is whatever the server reports in its log.
    const auto address = launchServer(packageServer_, {}, QStringLiteral("attacker-server"),
                                      QStringLiteral("0"), catalog);
    if (!address) return false;
    packageServerAddress_ = *address;
    return servePackageAt(*address);
}

void UpgradeBench::withdrawToolUpdate() const {
    // The current tool's version in the server's text form, so the catalog offers nothing newer.
    writeFile(root_.filePath("catalog/tool/version.txt"),
              toolVersionText(QStringLiteral(KESTRUP_TOOL_VERSION)).toUtf8() + '\n');
}

QString UpgradeBench::nextToolFile() const { return build_tree::nextTool(); }

QString UpgradeBench::toolArchive() const { return root_.filePath("catalog/tool/tmp.rar"); }

bool UpgradeBench::offerToolUpdate(bool tampered, const QString& carriedVersion) {
    const QString staging = root_.filePath("tool-update");
    const QString archive = toolArchive();
    QDir().mkpath(staging);
    QFile::copy(nextToolFile(), staging + "/kestrup");
    writeFile(staging + "/flag", "complete\n");
    // The staged archive holds the next tool, a "complete" flag and a version line, which is the
    // next tool's version unless carriedVersion is given.
    const QString version =
        carriedVersion.isEmpty() ? QStringLiteral(KESTRUP_NEXT_TOOL_VERSION) : carriedVersion;
    writeFile(staging + "/version", version.toUtf8() + '\n');
    // Stored, not compressed: packing the whole program would take longer than the walk.
    if (!runProgram("7z", {"a", "-t7z", "-bd", "-mx0", archive, "kestrup", "flag", "version"},
                    QProcessEnvironment::systemEnvironment(), staging) ||
        !offerSignedToolArchive())
        return false;
    // Bytes appended after signing no longer match the signature.
    if (tampered) writeFile(archive, "tampered", QIODevice::Append);
    return true;
}

bool UpgradeBench::offerToolArchive(const QByteArray& bytes) {
    // Any bytes can stand as the tool archive; they are signed like a genuine one.
    return writeFile(toolArchive(), bytes) && offerSignedToolArchive();
}

bool UpgradeBench::offerSignedToolArchive() {
    // Signs first, then names the next tool's version in version.txt.
    return signCatalog() &&
           writeFile(root_.filePath("catalog/tool/version.txt"),
                     toolVersionText(QStringLiteral(KESTRUP_NEXT_TOOL_VERSION)).toUtf8() + '\n');
}

// Matches the XDG_CACHE_HOME that toolEnvironment gives the tool, plus "kestrup".
QString UpgradeBench::downloadFolder() const { return home_ + "/.cache/kestrup"; }

std::optional<QString> UpgradeBench::launchServer(QProcess& server, const QStringList& options,
                                                  const QString& name, const QString& port,
                                                  const QString& catalog) {
    const QString output = root_.filePath(name + ".log");
    // setStandardOutputFile truncates, so a relaunch under the same name cannot match the previous
    // run's listening line.
    server.setStandardOutputFile(output);
    // A test that dies takes its servers with it.
    server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    server.setProcessChannelMode(QProcess::MergedChannels);
    // The main catalog unless catalog is given; every server writes to the same requests.log, and
    // options come last.
    server.start(toolsFolder_ + "kestrup-server",
                 QStringList{catalog.isEmpty() ? root_.filePath("catalog") : catalog, "--port",
                             port, "--request-log",
                             root_.filePath("requests.log")} +
                     options);
    if (!server.waitForStarted()) return std::nullopt;
    // "listening on <host>:<port>, ..." yields "<host>:<port>": everything up to the first comma.
    static const QRegularExpression listening(QStringLiteral("listening on ([^,]+),"));
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kProgramStartMs && server.state() == QProcess::Running) {
        QFile log(output);
        if (log.open(QIODevice::ReadOnly)) {
            const auto match = listening.match(QString::fromUtf8(log.readAll()));
            if (match.hasMatch()) return match.captured(1);
        }
        // Waiting for the end doubles as a 20 ms sleep that returns early if the server quits; a
        // server that exits or does not log within the start limit gives nothing.
        server.waitForFinished(kPollMs);
    }
    return std::nullopt;
}

bool UpgradeBench::startServer(const QStringList& options) {
    const auto address = launchServer(server_, options, QStringLiteral("server"));
    if (!address) return false;
    serverAddress_ = *address;
    // Kestrup.ini must carry the new address before the tool is started.
    writeSettings();
    return true;
}

bool UpgradeBench::servePackageFrom(const QStringList& options) {
    const auto address = launchServer(packageServer_, options, QStringLiteral("package-server"));
    if (!address) return false;
    packageServerAddress_ = *address;
    return servePackageAt(*address);
}

void UpgradeBench::takePackageServerDown() {
    // Without a separate package server, packages come from the main server, so that one goes
    // down.
    stop(packageServerAddress_.isEmpty() ? server_ : packageServer_);
}

bool UpgradeBench::bringPackageServerBack(const QStringList& options) {
    if (packageServerAddress_.isEmpty()) return bringServerBack(options);
    // Relaunches on the same port, e.g. "<host>:8080" gives "8080"; success only when the reported
    // address equals the old one.
    const QString port = packageServerAddress_.section(':', -1);
    return launchServer(packageServer_, options, QStringLiteral("package-server"), port) ==
           packageServerAddress_;
}

void UpgradeBench::takeServerDown() { stop(server_); }

bool UpgradeBench::bringServerBack(const QStringList& options) {
    const QString port = serverAddress_.section(':', -1);
    // The tool keeps its settings, so the server only counts as back when it reports the very same
    // address.
    return launchServer(server_, options, QStringLiteral("server"), port) == serverAddress_;
}

QString UpgradeBench::requestHeaders() const {
    QFile log(root_.filePath("requests.log"));
    // The raw log, headers included; empty when no request has been logged.
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

bool UpgradeBench::servePackageAt(const QString& address) const {
    const QString package = QFileInfo(packageOf(kNewer)).fileName();
    // answer.txt beside the newer package holds that package's URL on the given address.
    return writeFile(QFileInfo(packageOf(kNewer)).path() + "/answer.txt",
                     QStringLiteral("http://%1/packages/%2/%3/%4")
                         .arg(address, QLatin1String(kModel), QLatin1String(kNewer), package)
                         .toUtf8());
}

void UpgradeBench::pointListAt(const QString& address) {
    // Only the List entry follows this address; Upgrade and Log stay on the main server.
    listAddress_ = address;
    writeSettings();
}

void UpgradeBench::stopServer() {
    for (QProcess* server : {&server_, &packageServer_}) {
        if (server->state() == QProcess::NotRunning) continue;
        server->terminate();
        // A server that ignores the polite request for five seconds is killed.
        if (!server->waitForFinished(5000)) stop(*server);
    }
}

// At once, as a network that goes away: no goodbye to the connections it holds.
void UpgradeBench::stop(QProcess& server) {
    if (server.state() == QProcess::NotRunning) return;
    server.kill();
    server.waitForFinished(5000);
}

void UpgradeBench::pointAtNoServer() {
    // Nothing listens on port 1 of the loopback: every connect is refused.
    serverAddress_ = QStringLiteral("127.0.0.1:1");
    writeSettings();
}

QStringList UpgradeBench::serverRequests() const {
    QFile log(root_.filePath("requests.log"));
    QStringList requests;
    if (!log.open(QIODevice::ReadOnly)) return requests;
    // Keeps the method and path of each request line, e.g. "GET /tool/version.txt HTTP/1.1" gives
    // "GET /tool/version.txt"; header lines do not match.
    static const QRegularExpression requestLine(QStringLiteral("^(GET|HEAD) \\S+"));
    for (const QByteArray& line : log.readAll().split('\n')) {
        const auto match = requestLine.match(QString::fromLatin1(line.trimmed()));
        if (match.hasMatch()) requests.append(match.captured(0));
    }
    return requests;
}

// --- phone

bool UpgradeBench::makePhone(const QString& version, const QStringList& options) {
    // Extra options follow the fixed ones; a phone that is made but cannot be plugged counts as a
    // failure too.
    if (!phonesim(QStringList{"create", phoneFolder(), "--preset", "full", "--model", kModel,
                              "--version", version} +
                  options) ||
        !plug()) {
        fail(QStringLiteral("phonesim create or plug failed"));
        return false;
    }
    return true;
}

bool UpgradeBench::phonesim(const QStringList& arguments, QString* output) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The same bus folder toolEnvironment hands the tool, so phonesim commands reach the phone the
    // tool sees.
    environment.insert("PHONESIM_BUS", root_.filePath("bus"));
    const auto printed =
        runProgram(toolsFolder_ + "phonesim", arguments, environment, {}, owner_);
    // output may be null; it gets an empty string when phonesim fails.
    if (output) *output = printed.value_or(QString());
    return printed.has_value();
}

QMap<QString, QString> UpgradeBench::phoneState() const { return stateOf(phoneFolder()); }

QMap<QString, QString> UpgradeBench::stateOf(const QString& folder) const {
    QString printed;
    QMap<QString, QString> state;
    if (!phonesim({"state", folder}, &printed)) return state;
    for (const QString& line : printed.split('\n')) {
        const qsizetype colon = line.indexOf(QLatin1String(": "));
        // The first line for a key wins; a line with no ": " or with it at the start is skipped.
        if (colon > 0 && !state.contains(line.left(colon)))
            state.insert(line.left(colon), line.mid(colon + 2));
    }
    return state;
}

QString UpgradeBench::protectedData() const {
    const auto state = phoneState();
    // Without a "protected data" line, five fields are joined by '/'; a missing field leaves an
    // empty part, e.g. "a/b///e".
    if (state.contains("protected data")) return state.value("protected data");
    QStringList parts;
    for (const char* key : {"imei1", "imei2", "barcode", "calibration digest", "nvram digest"})
        parts.append(state.value(key));
    return parts.join('/');
}

bool UpgradeBench::setFault(const QString& key, const QString& value) const {
    return phonesim({"fault", phoneFolder(), key, value});
}

bool UpgradeBench::clearFaults() const { return phonesim({"fault", phoneFolder(), "--clear"}); }

bool UpgradeBench::plug() const { return phonesim({"plug", phoneFolder()}); }

bool UpgradeBench::unplug() const { return phonesim({"unplug", phoneFolder()}); }

bool UpgradeBench::plugOtherPhone() {
    // Created only once, with fixed identity values of its own, then plugged on port 2.
    const bool made = QFileInfo::exists(otherPhoneFolder()) ||
                      phonesim({"create", otherPhoneFolder(), "--preset", "full", "--model", kModel,
                                "--version", kOlder, "--imei1", "35000000000000", "--imei2",
                                "35000000000001", "--barcode", "OTH98765432"});
    return made && phonesim({"plug", otherPhoneFolder(), "--port", "2"});
}

bool UpgradeBench::unplugOtherPhone() const { return phonesim({"unplug", otherPhoneFolder()}); }

// --- program folder

QString UpgradeBench::copyProgramFolderElsewhere() {
    const QString elsewhere = root_.filePath("elsewhere");
    // Empty string when the copy fails.
    return copyFolder(programFolder(), elsewhere) ? elsewhere : QString();
}

bool UpgradeBench::makeProgramFolder() {
    // An installed tool is used where it lies.
    if (owner_) return true;
    // QFile::copy keeps the permissions: the programs stay executable.
    if (copyFolder(kBin.chopped(1), programFolder())) return true;
    fail(QStringLiteral("could not copy the program folder"));
    return false;
}

void UpgradeBench::writeSettings() {
    // List falls back to the main server; Upgrade and Log always name serverAddress_, and [UPDATE]
    // appears only once a public key exists.
    const QString list = listAddress_.isEmpty() ? serverAddress_ : listAddress_;
    QByteArray settings = "[SERVER]\nList=" + list.toUtf8() +
                          "\nUpgrade=" + serverAddress_.toUtf8() +
                          "\nLog=" + serverAddress_.toUtf8() + "\n";
    if (!updatePublicKey_.isEmpty()) settings += "[UPDATE]\nPublicKey=" + updatePublicKey_ + "\n";
    writeFile(programFolder() + "/Kestrup.ini", settings);
    // An owner-run tool must be able to rewrite its own settings.
    if (owner_) owner_->owns(programFolder() + "/Kestrup.ini");
}

QString UpgradeBench::desktopFolder() const {
    return home_ + QStringLiteral("/Desktop/ZEL手机升级失败信息");
}

QStringList UpgradeBench::entriesOf(const QString& relative) const {
    // Names of files and folders, hidden ones included, sorted by name; empty when the folder does
    // not exist.
    return QDir(programFolder() + "/" + relative)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

bool UpgradeBench::exists(const QString& relative) const {
    return QFileInfo::exists(programFolder() + "/" + relative);
}

QByteArray UpgradeBench::read(const QString& relative) const {
    QFile file(programFolder() + "/" + relative);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool UpgradeBench::write(const QString& relative, const QByteArray& bytes) const {
    return writeFile(programFolder() + "/" + relative, bytes);
}

bool UpgradeBench::putCalDataOnSmallDisk(qint64 bytes, QString* why) {
    const QString calData = programFolder() + "/CalData";
    // why must point to a string: it receives the disk's problem. With one, the disk is dropped
    // and false returned; otherwise the build's CalData files are copied onto it.
    calDataDisk_ = std::make_unique<SmallDisk>(calData, bytes);
    *why = calDataDisk_->problem();
    if (why->isEmpty()) return copyFolder(kBin + "CalData", calData);
    calDataDisk_.reset();
    return false;
}

bool UpgradeBench::fillCalDataLeaving(qint64 bytes) {
    // False when no small disk has been set up.
    return calDataDisk_ && calDataDisk_->fillLeaving(bytes);
}

bool UpgradeBench::freeCalData() { return calDataDisk_ && calDataDisk_->removeFillers(); }

// --- running the tool

QProcessEnvironment UpgradeBench::toolEnvironment(const QMap<QString, QString>& extra) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Inherited KESTRUP_ settings from the test machine would otherwise change the tool's
    // behaviour.
    for (const QString& name : environment.keys())
        if (name.startsWith("KESTRUP_")) environment.remove(name);
    environment.insert("KESTRUP_AUTOPILOT", "1");
    environment.insert("KESTRUP_TIME_SCALE", QString::number(UpgradeBench::kTimeScale));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("PHONESIM_BUS", root_.filePath("bus"));
    environment.insert("XDG_RUNTIME_DIR", root_.filePath("runtime"));
    // The desktop folder of the failure records lands inside the bench.
    environment.insert("HOME", home_);
    environment.insert("XDG_CONFIG_HOME", home_ + "/.config");
    environment.insert("TMPDIR", root_.filePath("tmp"));
    // The downloader's part files are named after the package: benches running
    // side by side must not share their download folder.
    environment.insert("XDG_CACHE_HOME", home_ + "/.cache");
    // extra comes last, so it can override any variable set above.
    for (auto it = extra.begin(); it != extra.end(); ++it) environment.insert(it.key(), it.value());
    return environment;
}

QList<qint64> UpgradeBench::programsRunning() const {
    // Canonical path so links resolve to the same folder, and a trailing slash so "app" does not
    // also match a folder such as "app2".
    return programsRunningFrom(QFileInfo(programFolder()).canonicalFilePath() + "/");
}

void UpgradeBench::killPrograms() {
    endPrograms();
    // The flag makes run keep ending programs on every poll after the kill.
    killedPrograms_ = true;
}

void UpgradeBench::endPrograms() {
    // Sends SIGKILL to each process found; a process that is already gone is simply skipped.
    for (const qint64 pid : programsRunning()) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

UpgradeBench::Walk UpgradeBench::run(const RunOptions& options) {
    Walk walk;
    ++runs_;
    // Restarted tools (through toolresart or rellick) inherit standard output,
    // so one file follows the whole walk.
    const QString log = root_.filePath(QStringLiteral("autopilot-%1.log").arg(runs_));
    LineFollower autopilot(log);
    // The trace is followed from its current end, so calls from earlier walks are not reported
    // again.
    LineFollower trace(phoneFolder() + "/trace.log", true);
    QProcess tool;
    if (owner_) owner_->runs(tool);
    tool.setProcessEnvironment(toolEnvironment(options.environment));
    tool.setStandardOutputFile(log, QIODevice::Append);
    tool.setStandardErrorFile(root_.filePath(QStringLiteral("kestrup-%1.err").arg(runs_)),
                              QIODevice::Append);
    tool.setWorkingDirectory(programFolder());
    // Reset before each start so a kill from the previous walk does not carry over.
    killedPrograms_ = false;
    tool.start(programFolder() + "/kestrup", {});
    // A tool that fails to start shows as not running, and the loop ends once nothing from the
    // program folder runs.
    tool.waitForStarted(kProgramStartMs);

    QElapsedTimer sinceStart, sinceNews;
    sinceStart.start();
    sinceNews.start();
    // onLine receives report lines as they are and trace lines prefixed with "trace "; only report
    // lines restart the stall clock.
    const auto follow = [&] {
        for (const QString& line : autopilot.newLines()) {
            walk.lines.append(line);
            sinceNews.restart();
            if (options.onLine) options.onLine(line);
        }
        // Not news: a tool waiting for a phone that never comes keeps tracing.
        for (const QString& line : trace.newLines())
            if (options.onLine) options.onLine("trace " + line);
    };
    while (true) {
        follow();
        // Checked on every poll, by elapsed time or by the caller's predicate; killPrograms runs
        // once, and later polls only repeat endPrograms.
        const bool killTime =
            (options.killAfterMs && sinceStart.elapsed() >= *options.killAfterMs) ||
            (options.killWhen && options.killWhen());
        if (killTime && !killedPrograms_) killPrograms();
        // A program that a dying one started just before the kill (a toolresart) goes too.
        if (killedPrograms_) endPrograms();
        // Stall and time limits end the programs but keep the loop going until they are all gone.
        if (sinceNews.elapsed() > options.stallLimitMs ||
            sinceStart.elapsed() > options.timeLimitMs) {
            walk.stalled = true;
            endPrograms();
        }
        // The walk ends only when the tool and every program from the program folder have gone;
        // while only others remain, the loop sleeps instead of waiting on the tool.
        if (tool.state() == QProcess::NotRunning && programsRunning().isEmpty()) break;
        if (tool.state() == QProcess::NotRunning)
            QThread::msleep(kPollMs);
        else
            tool.waitForFinished(kPollMs);
    }
    // Picks up lines written between the last poll and the end.
    follow();
    walk.killed = killedPrograms_;
    QFile errors(root_.filePath(QStringLiteral("kestrup-%1.err").arg(runs_)));
    if (errors.open(QIODevice::ReadOnly)) walk.errors = QString::fromUtf8(errors.readAll());
    return walk;
}

UpgradeBench::Walk UpgradeBench::run() { return run(RunOptions{}); }

QString UpgradeBench::Walk::lastPage() const {
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        if (line->startsWith("page ")) return line->mid(5);
    return {};
}

qint64 UpgradeBench::Walk::largestLag() const {
    // "lag <ms> <page>" for each block, "lag max <ms>" at each exit; a killed tool
    // leaves only the first kind.
    static const QRegularExpression lag(QStringLiteral("^lag (?:max )?(\\d+)"));
    qint64 largest = 0;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = lag.match(line);
        if (match.hasMatch()) largest = std::max(largest, match.captured(1).toLongLong());
    }
    return largest;
}

QString UpgradeBench::Walk::transcript() const {
    QString text = lines.join('\n');
    // Error output is appended only when there was any.
    if (!errors.isEmpty()) text += QStringLiteral("\n--- error output ---\n") + errors;
    return text;
}

int UpgradeBench::Walk::starts() const {
    // Each line that is exactly "page frmMain" counts as one start, restarts within the walk
    // included.
    return static_cast<int>(lines.count(QStringLiteral("page frmMain")));
}

QStringList UpgradeBench::Walk::boxes(const QString& text) const {
    QStringList found;
    for (const QString& line : lines)
        if (line.startsWith("box ") && line.contains(text)) found.append(line);
    return found;
}
