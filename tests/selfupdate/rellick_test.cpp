#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <functional>

#include <QThread>
#include <memory>

#include "copied_install.h"
#include "platform/single_instance.h"
#include "signing_key.h"

namespace {

const std::string kWarningLine = "box ZEL在线升级工具: 在线升级工具升级失败，请重新升级! -> OK\n";

// The new tool, a marker, and a subfolder next to one the install already has.
void stageNewTool(const CopiedInstall& install) {
    install.stage("kestrup", CopiedInstall::toolScript("new"), true);
    install.stage("flag", "marker");
    install.stage("UI/Z9.jpg", "new picture");
}

TEST(Rellick, InstallsASignedUpdateAndStartsTheNewTool) {
    const SigningKey key;
    const CopiedInstall install(key);
    stageNewTool(install);
    ASSERT_TRUE(install.packUpdate({"kestrup", "flag", "UI"}, &key));

    const auto run = install.runRellick();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.started, "new\n");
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
        {"a marker left by an earlier attempt",
         [&](const CopiedInstall& install) {
             install.home().write("Tool_Temp/data/flag", "old marker");
             return install.packUpdate({"kestrup", "UI"}, &key);
         }},
        {"no archive", [](const CopiedInstall&) { return true; }},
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
             if (!install.packUpdate({"-mx0", "kestrup", "flag"}, nullptr)) return false;
             const QString path = install.home().file("Tool_Temp/tmp.rar");
             QByteArray archive = install.home().read("Tool_Temp/tmp.rar");
             const qsizetype tool = archive.indexOf(CopiedInstall::toolScript("new"));
             if (tool < 0) return false;
             archive[tool + 2] = static_cast<char>(archive[tool + 2] ^ 0x20);
             install.home().write("Tool_Temp/tmp.rar", archive);
             install.home().write("Tool_Temp/tmp.rar.sig", key.signatureOf(path));
             return true;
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
        EXPECT_EQ(run.started, "old\n");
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
    EXPECT_EQ(run.started, "old\n");
}

// The tool that started rellick still holds its lock for a while: rellick
// neither installs nor starts anything until it has let go.
TEST(Rellick, WaitsForTheToolToEndByItsLock) {
    const SigningKey key;
    const CopiedInstall install(key);
    stageNewTool(install);
    ASSERT_TRUE(install.packUpdate({"kestrup", "flag", "UI"}, &key));
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", install.runtimeFolder().toUtf8());
    auto tool = std::make_unique<platform::SingleInstance>(QStringLiteral("kestrup"));
    qputenv("XDG_RUNTIME_DIR", runtime);
    ASSERT_TRUE(tool->acquire());

    const auto run = install.runRellick("0.1", [&] {
        QThread::msleep(1500);
        EXPECT_EQ(install.home().read("kestrup"), CopiedInstall::toolScript("old"))
            << "installed while the tool still ran";
        EXPECT_TRUE(install.home().read("started").isEmpty());
        tool.reset();
    });
    EXPECT_EQ(run.started, "new\n");
    EXPECT_EQ(install.home().read("kestrup"), CopiedInstall::toolScript("new"));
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
