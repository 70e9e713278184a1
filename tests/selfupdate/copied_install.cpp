/*
 * Builds a throwaway copy of the program folder for self-update tests, on the test's own disk or
 * on an exFAT disk of its own. It then packs updates with 7z from a staging folder, runs rellick
 * with a test environment, and reports which tools ran and what files the folder holds. When the
 * exFAT disk does not mount, the constructor stops early and problem() says why.
 */
#include "copied_install.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QThread>

#include "platform/process.h"
#include "support/build_tree.h"

namespace {

const QString kBin = build_tree::programsFolder();

void makeExecutable(const QString& file) {
    // Adds the owner's execute bits to the permissions the file already has.
    QFile(file).setPermissions(QFile::permissions(file) | QFile::ExeOwner | QFile::ExeUser);
}

}  // namespace

CopiedInstall::CopiedInstall(const SigningKey& key, Disk disk) {
    if (disk == Disk::Exfat) {
        exfat_ = std::make_unique<ExfatDisk>(home_.path());
        // Leaves home_ empty when the exFAT disk is not mounted.
        if (!exfat_->mounted()) return;
    }
    for (const QString& name : {QStringLiteral("rellick"), QStringLiteral("libtolvane.so")})
        QFile::copy(kBin + name, home_.file(name));
    // The old kestrup notes "old" and its arguments in "started" when run.
    home_.write("kestrup", toolScript("old"));
    makeExecutable(home_.file("kestrup"));
    home_.write("Kestrup.ini", "[UPDATE]\nPublicKey=" + key.publicKeyBase64() + "\n");
    home_.write("UI.ini", "[UIMT]\n");
    home_.write("UI/Z8.jpg", "old picture");
    QDir().mkpath(home_.file("Tool_Temp/data"));
    // The runtime folder is limited to its owner, mode 0700.
    QFile::setPermissions(runtimeFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray CopiedInstall::toolScript(const QByteArray& name) {
    // With name "old" and arguments x y, the line "old x y" is appended to "started" beside the
    // script.
    return "#!/bin/sh\necho " + name + " \"$@\" >> \"$(dirname \"$0\")/started\"\n";
}

void CopiedInstall::stage(const QString& relative, const QByteArray& bytes, bool executable) const {
    staged_.write(relative, bytes);
    if (executable) makeExecutable(staged_.file(relative));
}

bool CopiedInstall::packUpdate(const QStringList& arguments, const SigningKey* key,
                               const QString& from) const {
    const QString archive = home_.file("Tool_Temp/tmp.rar");
    const auto packed = platform::runWithoutTerminal(
        "7z", QStringList{"a", "-t7z", archive} + arguments, staged_.file(from));
    if (!packed || packed->exitCode != 0) return false;
    // The signature is written beside the archive only when a key is given.
    if (key) home_.write("Tool_Temp/tmp.rar.sig", key->signatureOf(archive));
    return true;
}

CopiedInstall::Run CopiedInstall::runRellick(const QString& timeScale,
                                             const std::function<void(qint64)>& meanwhile) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed from the inherited environment, so rellick never sees the test runner's own value.
    environment.remove("KESTRUP_HOME");
    environment.insert("KESTRUP_AUTOPILOT", "1");
    environment.insert("XDG_RUNTIME_DIR", runtimeFolder());
    if (!timeScale.isEmpty()) environment.insert("KESTRUP_TIME_SCALE", timeScale);
    // Standard input stays an open pipe, as a terminal would: nothing may wait for it.
    QProcess rellick;
    rellick.setProcessEnvironment(environment);
    rellick.start(home_.file("rellick"), {});
    if (meanwhile) meanwhile(rellick.processId());
    Run run;
    // exitCode stays empty when rellick runs past 20 s or does not exit normally; it is then
    // killed.
    if (rellick.waitForFinished(20000) && rellick.exitStatus() == QProcess::NormalExit)
        run.exitCode = rellick.exitCode();
    else
        rellick.kill();
    run.output = rellick.readAllStandardOutput().toStdString();
    // The tool may start after rellick has ended, so "started" is polled for up to 200 × 25 ms = 5
    // s.
    for (int i = 0; i < 200 && home_.read("started").isEmpty(); ++i) QThread::msleep(25);
    run.started = home_.read("started");
    return run;
}

std::map<std::string, std::string> CopiedInstall::installedFiles() const {
    std::map<std::string, std::string> files;
    QDirIterator it(home_.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        // The path relative to home, skipping the separator after it.
        const QString relative = it.next().mid(home_.path().size() + 1);
        if (relative.startsWith("Tool_Temp/") || relative == "started") continue;
        const QByteArray digest =
            QCryptographicHash::hash(home_.read(relative), QCryptographicHash::Sha256);
        // A hex SHA-256 digest lets two installs be compared file by file without holding their
        // bytes.
        files[relative.toStdString()] = digest.toHex().toStdString();
    }
    return files;
}
