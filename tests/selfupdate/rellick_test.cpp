#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QThread>
#include <functional>
#include <memory>

#include "copied_install.h"
#include "platform/process.h"
#include "platform/single_instance.h"
#include "signing_key.h"
#include "support/small_disk.h"

namespace {

const std::string kWarningLine = "box ZEL在线升级工具: 在线升级工具升级失败，请重新升级! -> OK\n";

// The new tool, a marker, the version it carries, and a subfolder next to one
// the install already has.
void stageNewTool(const CopiedInstall& install, const QByteArray& version = "9.9.9.9") {
    install.stage("kestrup", CopiedInstall::toolScript("new"), true);
    install.stage("flag", "marker");
    install.stage("version", version + "\n");
    install.stage("UI/Z9.jpg", "new picture");
}

using Disk = CopiedInstall::Disk;

// The program folder on the test's own disk, and on exFAT, as on a USB stick: a disk without
// hard links, where the old files are kept aside by copy.
class RellickOn : public testing::TestWithParam<Disk> {};

TEST_P(RellickOn, InstallsASignedUpdateAndStartsTheNewTool) {
    const SigningKey key;
    const CopiedInstall install(key, GetParam());
    if (!install.problem().isEmpty()) GTEST_SKIP() << install.problem().toStdString();
    stageNewTool(install);
    ASSERT_TRUE(install.packUpdate({"kestrup", "flag", "version", "UI"}, &key));

    const auto run = install.runRellick();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.started, "new --restarted\n");
    const TempFolder& home = install.home();
    EXPECT_EQ(home.read("kestrup"), CopiedInstall::toolScript("new"));
    EXPECT_TRUE(QFile::exists(home.file("flag")));
    EXPECT_EQ(home.read("UI/Z9.jpg"), "new picture");
    EXPECT_EQ(home.read("UI/Z8.jpg"), "old picture");
    EXPECT_TRUE(QDir(home.file("Tool_Temp/data")).isEmpty());
}

TEST(Rellick, AFailedUpdateWarnsOnceInstallsNothingAndStartsTheOldTool) {
    const SigningKey key;
    const SigningKey otherKey;
    const struct {
        const char* what;
        std::function<bool(const CopiedInstall&)> prepare;
    } cases[] = {
        {"no marker",
         [&](const CopiedInstall& install) {
             return install.packUpdate({"kestrup", "UI"}, &key);
         }},
        // A later version without its own marker: only the marker left behind could pass it.
        {"a marker left by an earlier attempt",
         [&](const CopiedInstall& install) {
             install.home().write("Tool_Temp/data/flag", "old marker");
             return install.packUpdate({"kestrup", "version", "UI"}, &key);
         }},
        {"no archive", [](const CopiedInstall&) { return true; }},
        {"no version",
         [&](const CopiedInstall& install) {
             return install.packUpdate({"kestrup", "flag", "UI"}, &key);
         }},
        // Signed, but offered again after a later one: the version file is signed with it.
        {"an older signed version",
         [&](const CopiedInstall& install) {
             install.stage("version", "0.3.0.8\n");
             return install.packUpdate({"kestrup", "flag", "version", "UI"}, &key);
         }},
        {"the running version again",
         [&](const CopiedInstall& install) {
             install.stage("version", "0.3.0.9\n");
             return install.packUpdate({"kestrup", "flag", "version", "UI"}, &key);
         }},
        {"no signature",
         [&](const CopiedInstall& install) {
             return install.packUpdate({"kestrup", "flag"}, nullptr);
         }},
        {"signed by another key",
         [&](const CopiedInstall& install) {
             return install.packUpdate({"kestrup", "flag"}, &otherKey);
         }},
        {"changed after signing",
         [&](const CopiedInstall& install) {
             if (!install.packUpdate({"kestrup", "flag"}, &key)) return false;
             QFile archive(install.home().file("Tool_Temp/tmp.rar"));
             return archive.open(QIODevice::Append) && archive.write("x") == 1;
         }},
        // 7z would unpack "../flag" as "flag" and report success.
        {"entries that climb out",
         [&](const CopiedInstall& install) {
             return install.packUpdate({"-spf", "../kestrup", "../flag"}, &key, "UI");
         }},
        {"a link",
         [&](const CopiedInstall& install) {
             return QFile::link("/bin/true", install.staged().file("tool")) &&
                    install.packUpdate({"-snl", "tool", "flag"}, &key);
         }},
        // 7z asks for the password; no answer may be waited for.
        {"asks for a password",
         [&](const CopiedInstall& install) {
             return install.packUpdate({"-psecret", "kestrup", "flag"}, &key);
         }},
        // Lists fine, then 7z reports a CRC error for kestrup after the marker came out whole.
        {"a signed archive with a damaged entry",
         [&](const CopiedInstall& install) {
             if (!install.packUpdate({"-mx0", "kestrup", "flag", "version"}, nullptr)) return false;
             const QString path = install.home().file("Tool_Temp/tmp.rar");
             QByteArray archive = install.home().read("Tool_Temp/tmp.rar");
             const qsizetype tool = archive.indexOf(CopiedInstall::toolScript("new"));
             if (tool < 0) return false;
             archive[tool + 2] = static_cast<char>(archive[tool + 2] ^ 0x20);
             install.home().write("Tool_Temp/tmp.rar", archive);
             install.home().write("Tool_Temp/tmp.rar.sig", key.signatureOf(path));
             return true;
         }},
        // Unpacked whole, but one new file cannot be put in place: the files put in
        // place before it go back.
        {"a file that cannot be replaced",
         [&](const CopiedInstall& install) {
             install.home().write("docs", "a file where the update has a folder");
             install.stage("docs/readme", "new");
             return install.packUpdate({"kestrup", "flag", "version", "UI", "docs"}, &key);
         }},
        // Signed and whole, with a later version: only its format keeps it out.
        {"a signed tar",
         [&](const CopiedInstall& install) {
             const QString archive = install.home().file("Tool_Temp/tmp.rar");
             const auto packed = platform::runWithoutTerminal(
                 "tar", {"-cf", archive, "kestrup", "flag", "version", "UI"},
                 install.staged().path());
             install.home().write("Tool_Temp/tmp.rar.sig", key.signatureOf(archive));
             return packed && packed->exitCode == 0;
         }},
        {"not an archive",
         [&](const CopiedInstall& install) {
             install.home().write("Tool_Temp/tmp.rar", "not an archive");
             install.home().write("Tool_Temp/tmp.rar.sig",
                                  key.signatureOf(install.home().file("Tool_Temp/tmp.rar")));
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CopiedInstall install(key);
        stageNewTool(install);
        ASSERT_TRUE(c.prepare(install));
        const auto before = install.installedFiles();

        const auto run = install.runRellick();
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, kWarningLine);
        EXPECT_EQ(run.started, "old --restarted --update-failed\n");
        EXPECT_EQ(install.installedFiles(), before);
    }
}

TEST(Rellick, WaitsThreeSecondsOnTheScaledClock) {
    const SigningKey key;
    const CopiedInstall install(key);
    QElapsedTimer timer;
    timer.start();
    const auto run = install.runRellick("0.2");
    EXPECT_GE(timer.elapsed(), 600);
    EXPECT_EQ(run.started, "old --restarted --update-failed\n");
}

// The tool that started rellick still holds its lock for a while: rellick
// neither installs nor starts anything until it has let go.
TEST(Rellick, WaitsForTheToolToEndByItsLock) {
    const SigningKey key;
    const CopiedInstall install(key);
    stageNewTool(install);
    ASSERT_TRUE(install.packUpdate({"kestrup", "flag", "version", "UI"}, &key));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", install.runtimeFolder().toUtf8());
    auto tool = std::make_unique<platform::SingleInstance>(QStringLiteral("kestrup"));
    qputenv("XDG_RUNTIME_DIR", runtime);
    ASSERT_TRUE(tool->acquire());

    const auto run = install.runRellick("0.1", [&](qint64) {
        QThread::msleep(1500);
        EXPECT_EQ(install.home().read("kestrup"), CopiedInstall::toolScript("old"))
            << "installed while the tool still ran";
        EXPECT_TRUE(install.home().read("started").isEmpty());
        tool.reset();
    });
    EXPECT_EQ(run.started, "new --restarted\n");
    EXPECT_EQ(install.home().read("kestrup"), CopiedInstall::toolScript("new"));
}

// rellick is killed while it puts the files in place; started again (with no
// update left), it first undoes that install: the old tool is there whole.
TEST_P(RellickOn, AnInstallKilledHalfWayIsUndoneByTheNextStart) {
    const SigningKey key;
    const CopiedInstall install(key, GetParam());
    if (!install.problem().isEmpty()) GTEST_SKIP() << install.problem().toStdString();
    stageNewTool(install);
    // Enough files that the renames take a while; exFAT through FUSE is slow enough with fewer.
    const int files = GetParam() == Disk::Exfat ? 300 : 3000;
    for (int i = 0; i < files; ++i)
        install.stage(QStringLiteral("many/%1").arg(i), QByteArray::number(i));
    ASSERT_TRUE(install.packUpdate({"kestrup", "flag", "version", "UI", "many"}, &key));
    const auto before = install.installedFiles();
    const QString journal = install.home().file(".update-journal");

    bool killed = false;
    install.runRellick("0.01", [&](qint64 rellick) {
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(journal) && waited.elapsed() < 20000) QThread::usleep(100);
        killed = QFile::exists(journal) && ::kill(static_cast<pid_t>(rellick), SIGKILL) == 0;
    });
    ASSERT_TRUE(killed) << "rellick was never caught installing";
    EXPECT_NE(install.installedFiles(), before) << "the kill came before any file moved";

    QFile::remove(install.home().file("Tool_Temp/tmp.rar"));
    const auto run = install.runRellick("0.01");
    EXPECT_EQ(install.installedFiles(), before);
    EXPECT_FALSE(QFile::exists(journal));
    EXPECT_EQ(run.started, "old --restarted --update-failed\n");
}

INSTANTIATE_TEST_SUITE_P(Disks, RellickOn, testing::Values(Disk::Own, Disk::Exfat),
                         [](const testing::TestParamInfo<Disk>& info) {
                             return info.param == Disk::Own ? "ItsOwnDisk" : "Exfat";
                         });

// The disk that Tool_Temp lies on fills while 7z unpacks the update.
TEST(Rellick, ADiskThatFillsDuringTheUnpackInstallsNothing) {
    const SigningKey key;
    const CopiedInstall install(key);
    stageNewTool(install);
    install.stage("big", QByteArray(512 * 1024, 'x'));
    ASSERT_TRUE(install.packUpdate({"kestrup", "flag", "version", "UI", "big"}, &key));
    const SmallDisk disk(install.home().file("Tool_Temp/data"), 128 * 1024);
    if (!disk.mounted())
        GTEST_SKIP() << "no tmpfs for Tool_Temp/data: " << disk.problem().toStdString();
    const auto before = install.installedFiles();

    const auto run = install.runRellick("0.01");
    EXPECT_EQ(run.output, kWarningLine);
    EXPECT_EQ(run.started, "old --restarted --update-failed\n");
    EXPECT_EQ(install.installedFiles(), before);
}

TEST(Rellick, ImportsTolvaneByItsPlainNameAtLoadTime) {
    const SigningKey key;
    const CopiedInstall install(key);
    QLibrary library(install.home().file("libtolvane.so"));
    EXPECT_NE(library.resolve("Tolvane"), nullptr) << library.errorString().toStdString();
    library.unload();

    ASSERT_TRUE(QFile::remove(install.home().file("libtolvane.so")));
    QProcess rellick;
    rellick.start(install.home().file("rellick"), {});
    ASSERT_TRUE(rellick.waitForFinished(10000));
    EXPECT_EQ(rellick.exitCode(), 127);  // the loader's refusal
    EXPECT_TRUE(rellick.readAllStandardError().contains("libtolvane.so"));
}

}  // namespace
