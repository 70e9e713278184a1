// The release as an owner gets it: the archives scripts/package makes from this build,
// installed by install.sh as an ordinary user into a fresh home, and the installed tool
// walking a signed tool update and a whole upgrade with the build tree out of its reach.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "release_archives.h"
#include "support/build_tree.h"
#include "upgrade_bench.h"
#include "upgrade_outcome.h"

namespace {

// Both versions come from the build as string literals; the archive folder names are built from
// the current one.
const QString kVersion = QStringLiteral(KESTRUP_TOOL_VERSION);
const QString kNextVersion = QStringLiteral(KESTRUP_NEXT_TOOL_VERSION);
const QString kOwnerFolder = "kestrup-" + kVersion + "-linux-x86_64";
const QString kToolsFolder = "kestrup-tools-" + kVersion + "-linux-x86_64";
const QString kServiceList = QStringLiteral("CalData/各地售后电话.txt");

// Joins with newlines so that a failed EXPECT_EQ prints whole listings readably.
std::string text(const QStringList& lines) { return lines.join('\n').toStdString(); }

// Gives empty bytes when the file cannot be opened, so a missing file never matches non-empty
// content.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::string readText(const QString& path) { return readFile(path).toStdString(); }

// Creates the parent folders first; returns true only when every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Lets every user through a folder (not list it), so that the owner reaches the folders
// made for the owner inside it.
bool letThrough(const QString& folder) {
    // 0711 gives the owner full access and lets everyone else pass through without listing.
    return ::chmod(QFile::encodeName(folder).constData(), 0711) == 0;
}

// The test's work folder and the test's own temporary folder it lies in; never the
// system's temporary folder itself, which lets everyone through already.
bool letThroughTo(const QString& work) {
    // The parent is opened only when its name starts with kestrup-test-; the work folder itself is
    // always opened, and both must succeed.
    const QFileInfo parent(QFileInfo(work).path());
    const bool testsOwn = parent.fileName().startsWith(QLatin1String("kestrup-test-"));
    return (!testsOwn || letThrough(parent.filePath())) && letThrough(work);
}

// The version as the tool asks the server: 0.3.0.9 gives v3.09.
QString versionText(const QString& version) { return "v" + version.mid(2, 3) + version.mid(6, 1); }

// The build folder closed to other users for the test's time, as on an owner's machine
// that never saw it.
class BuildTreeHidden {
  public:
    // The mask 0770 keeps the owner and group bits and removes all access for others. The old mode
    // is kept so the destructor can restore it.
    BuildTreeHidden() : folder_(QFile::encodeName(build_tree::buildFolder())) {
        // Zero-initialised, so a failed stat leaves a zero mode, and hidden_ stays false so that
        // mode is never applied.
        struct stat status {};
        hidden_ = ::stat(folder_.constData(), &status) == 0 &&
                  ::chmod(folder_.constData(), status.st_mode & 0770) == 0;
        mode_ = status.st_mode & 07777;
    }
    ~BuildTreeHidden() {
        if (hidden_) ::chmod(folder_.constData(), mode_);
    }
    // Not copyable, so the mode is restored exactly once.
    BuildTreeHidden(const BuildTreeHidden&) = delete;
    BuildTreeHidden& operator=(const BuildTreeHidden&) = delete;
    bool hidden() const { return hidden_; }

  private:
    QByteArray folder_;
    mode_t mode_ = 0;
    bool hidden_ = false;
};

// This build's archives, packed afresh for each test.
class ReleaseArchives : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(work_.isValid());
        // A failed packing stops the test before archives_ is set.
        const auto packed = release::package(work_.filePath("archives"));
        ASSERT_TRUE(packed) << "scripts/package failed";
        archives_ = *packed;
    }

    QTemporaryDir work_;
    release::Archives archives_;
};

TEST_F(ReleaseArchives, HoldTheProgramFolderForOwnersAndTheToolsApart) {
    EXPECT_EQ(QFileInfo(archives_.owner).fileName(), kOwnerFolder + ".tar.gz");
    EXPECT_EQ(QFileInfo(archives_.tools).fileName(), kToolsFolder + ".tar.gz");

    // The expected owner listing; it is sorted before comparison, so release::filesIn must list in
    // sorted order for it to match.
    QStringList owner{"install.sh", "uninstall.sh", "kestrup.desktop"};
    for (const char* size : {"48x48", "64x64", "128x128", "256x256"})
        owner.append(QStringLiteral("icons/hicolor/%1/apps/kestrup.png").arg(QLatin1String(size)));
    for (const char* file :
         {"kestrup", "rellick", "toolresart", "libtolvane.so", "libquillom.so",
          "libphonesim_core.so", "libbrom.so", "libmeta_app.so", "libmeta_dll.so", "libmiodll.so",
          "libsla_challenge.so", "libUSBPort.so", "UI.ini", "UI/ZEL Z6.jpg", "UI/ZEL Z8.jpg",
          "UI/ZEL Z9.jpg", "auth/MTK_AllInOne_DA.bin", "auth/TEST_AUTH_MTK.auth", "test.txt"})
        owner.append("program/" + QLatin1String(file));
    owner.append("program/" + kServiceList);
    // Every owner path lies under the versioned owner folder.
    for (QString& file : owner) file.prepend(kOwnerFolder + '/');
    owner.sort();
    EXPECT_EQ(text(release::filesIn(archives_.owner)), text(owner));

    // The tools archive holds three files and no program subfolder.
    QStringList tools{"kestrup-server", "libphonesim_core.so", "phonesim"};
    for (QString& file : tools) file.prepend(kToolsFolder + '/');
    EXPECT_EQ(text(release::filesIn(archives_.tools)), text(tools));
}

TEST_F(ReleaseArchives, NameNothingOfTheBuildTree) {
    const QString unpacked = work_.filePath("unpacked");
    QDir().mkpath(unpacked);
    ASSERT_TRUE(release::unpack(archives_.owner, unpacked));
    ASSERT_TRUE(release::unpack(archives_.tools, unpacked));
    // An empty result means no unpacked file names the build tree.
    EXPECT_EQ(text(release::buildTraces(unpacked)), "");
    // The shipped desktop entry must pass desktop-file-validate with exit code 0.
    const release::Ran validated =
        release::run("desktop-file-validate", {unpacked + "/" + kOwnerFolder + "/kestrup.desktop"},
                     QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
}

// An ordinary user of this machine with a home of their own, and the unpacked archives
// where that user can read them.
class OwnersInstall : public ReleaseArchives {
  protected:
    void SetUp() override {
        // The owner's side runs as another account, which only root can switch to.
        if (::geteuid() != 0) GTEST_SKIP() << "runs the owner's side as another user: needs root";
        ReleaseArchives::SetUp();
        // Opens the work folder and, if the test created it, its parent, so the owner can reach
        // the folders made for it.
        ASSERT_TRUE(letThroughTo(work_.path()));
        unpacked_ = work_.filePath("unpacked");
        QDir().mkpath(unpacked_);
        ASSERT_TRUE(letThrough(unpacked_));
        ASSERT_TRUE(release::unpack(archives_.owner, unpacked_));
        ASSERT_TRUE(release::unpack(archives_.tools, unpacked_));
        home_ = work_.filePath("home");
        QDir().mkpath(home_);
        // The home is handed to the owner account so install.sh can write under it.
        ASSERT_TRUE(owner_.owns(home_));
    }

    // Only HOME, PATH and the extras are set, so nothing else from the test's environment reaches
    // the owner's programs.
    QProcessEnvironment ownersEnvironment(const QMap<QString, QString>& extra = {}) const {
        QProcessEnvironment environment;
        environment.insert("HOME", home_);
        environment.insert("PATH", qEnvironmentVariable("PATH"));
        for (auto it = extra.begin(); it != extra.end(); ++it) environment.insert(it.key(), it.value());
        return environment;
    }
    // install.sh runs from the unpacked archive as the owner.
    release::Ran install(const QMap<QString, QString>& extra = {}) const {
        return release::run(unpacked_ + "/" + kOwnerFolder + "/install.sh", {},
                            ownersEnvironment(extra), owner_);
    }
    // uninstall.sh is taken from the installed program folder, not from the archive.
    release::Ran uninstall(const QStringList& arguments) const {
        return release::run(programFolder() + "/uninstall.sh", arguments, ownersEnvironment(),
                            owner_);
    }
    // The default data home under the owner's home; installs that set XDG_DATA_HOME land
    // elsewhere.
    QString dataHome() const { return home_ + "/.local/share"; }
    QString programFolder() const { return dataHome() + "/kestrup"; }
    QString shipped(const QString& relative) const {
        return unpacked_ + "/" + kOwnerFolder + "/program/" + relative;
    }
    // Writes a file of the program folder as the owner would have it.
    bool ownersFile(const QString& relative, const QByteArray& bytes) const {
        // Written by the test, then both the file and its folder are handed to the owner; the call
        // fails if any step fails.
        const QString path = programFolder() + "/" + relative;
        return writeFile(path, bytes) && owner_.owns(QFileInfo(path).path()) && owner_.owns(path);
    }

    OwnerAccount owner_;
    QString unpacked_;
    QString home_;
};

TEST_F(OwnersInstall, TheInstalledToolUpdatesItselfAndUpgradesAPhoneOutOfTheBuildsReach) {
    const auto update = release::nextToolUpdate(work_.filePath("update"));
    ASSERT_TRUE(update) << "scripts/tool-update failed";
    // The build folder stays closed to others until this object goes out of scope at the end of
    // the test.
    const BuildTreeHidden hiddenBuild;
    ASSERT_TRUE(hiddenBuild.hidden());
    const QString builtTool = build_tree::programsFolder() + "kestrup";
    // test -e exits 1 when the path cannot be reached, so the owner must not see the built tool.
    ASSERT_EQ(release::run("test", {"-e", builtTool}, ownersEnvironment(), owner_).exitCode, 1)
        << "the owner can see the build";

    const release::Ran installed = install();
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    const QString entry = dataHome() + "/applications/kestrup.desktop";
    const release::Ran validated = release::run("desktop-file-validate", {entry},
                                                QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(validated.exitCode, 0) << validated.output.toStdString();
    // The Exec line must quote the full path of the installed program.
    EXPECT_TRUE(readFile(entry).contains("\nExec=\"" + programFolder().toUtf8() + "/kestrup\"\n"));
    for (const char* size : {"48x48", "64x64", "128x128", "256x256"})
        EXPECT_TRUE(QFileInfo::exists(
            QStringLiteral("%1/icons/hicolor/%2/apps/kestrup.png").arg(dataHome(), size)))
            << size;
    EXPECT_EQ(text(release::buildTraces(programFolder())), "");

    // The bench drives the installed program folder and the unpacked tools as the owner account,
    // in the owner's home.
    UpgradeBench bench(UpgradeBench::InstalledTool{
        programFolder(), unpacked_ + "/" + kToolsFolder, home_, owner_});
    ASSERT_TRUE(bench.ready()) << bench.problem().toStdString();
    // Offers the next-version tool archive made by scripts/tool-update, so the walk performs a
    // signed tool update.
    ASSERT_TRUE(bench.offerToolArchive(readFile(*update)));
    ASSERT_TRUE(bench.startServer());
    // Taken before the walk so judge can compare the protected data afterwards.
    const QString protectedBefore = bench.protectedData();

    const UpgradeBench::Walk walk = bench.run();
    const std::string transcript = walk.transcript().toStdString();
    EXPECT_FALSE(walk.stalled) << transcript;
    // Two starts: the installed tool, then the updated tool after its restart.
    EXPECT_EQ(walk.starts(), 2) << "the updated tool did not start: " << transcript;
    EXPECT_EQ(walk.lastPage().toStdString(), "Form_OK") << transcript;
    EXPECT_EQ(judge(bench, protectedBefore, walk.lastPage(), bench.entriesOf("CalData")),
              UpgradeOutcome::Upgraded)
        << transcript;
    EXPECT_EQ(bench.read("version").trimmed().toStdString(), kNextVersion.toStdString());
    const QStringList asked = bench.serverRequests().filter("/port/UpgradeTools/?vnum=");
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_TRUE(asked.first().endsWith("vnum=" + versionText(kVersion))) << text(asked);
    EXPECT_TRUE(asked.last().endsWith("vnum=" + versionText(kNextVersion))) << text(asked);
    // Checked again because the update replaced files in the program folder.
    EXPECT_EQ(text(release::buildTraces(programFolder())), "") << "after the update";
}

TEST_F(OwnersInstall, InstallingAgainReplacesTheProgramAndKeepsTheOwnersFiles) {
    ASSERT_EQ(install().exitCode, 0);
    // Phone backups, the service list, settings and a damaged program; the second install must
    // restore only the program.
    ASSERT_TRUE(ownersFile("CalData/Z8/backup.bin", "the phone's calibration"));
    ASSERT_TRUE(ownersFile(kServiceList, "the owner's own notes"));
    ASSERT_TRUE(ownersFile("Kestrup.ini", "[SERVER]\nList=10.0.0.1:80\n"));
    ASSERT_TRUE(ownersFile("kestrup", "a damaged program"));

    const release::Ran again = install();
    ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_TRUE(readFile(programFolder() + "/kestrup") == readFile(shipped("kestrup")));
    EXPECT_EQ(readText(programFolder() + "/CalData/Z8/backup.bin"), "the phone's calibration");
    EXPECT_EQ(readText(programFolder() + "/" + kServiceList), "the owner's own notes");
    EXPECT_EQ(readText(programFolder() + "/Kestrup.ini"), "[SERVER]\nList=10.0.0.1:80\n");
    // The install output must name the CalData folder it kept.
    EXPECT_TRUE(again.output.contains(programFolder() + "/CalData")) << again.output.toStdString();
}

TEST_F(OwnersInstall, NeitherInstallNorUninstallTouchesAToolThatRuns) {
    ASSERT_EQ(install().exitCode, 0);
    // A program of the folder that stands for a tool in the middle of a flash.
    ASSERT_TRUE(QFile::copy("/bin/sleep", programFolder() + "/busy"));
    // Runs as the owner from the program folder, sleeping 30 seconds, so both scripts find it
    // running.
    QProcess busy;
    owner_.runs(busy);
    busy.start(programFolder() + "/busy", {"30"});
    ASSERT_TRUE(busy.waitForStarted());
    // Marks the program so that any overwrite shows up.
    ASSERT_TRUE(ownersFile("kestrup", "the running tool's program"));

    const release::Ran installed = install();
    const release::Ran removed = uninstall({"--remove-phone-backups"});
    // Killed only after both scripts have run.
    busy.kill();
    busy.waitForFinished();
    // Both scripts exit 1; the marked program and the desktop entry are left in place.
    EXPECT_EQ(installed.exitCode, 1) << installed.output.toStdString();
    EXPECT_TRUE(installed.output.contains("running")) << installed.output.toStdString();
    EXPECT_EQ(removed.exitCode, 1) << removed.output.toStdString();
    EXPECT_EQ(readText(programFolder() + "/kestrup"), "the running tool's program");
    EXPECT_TRUE(QFileInfo::exists(dataHome() + "/applications/kestrup.desktop"));
}

TEST_F(OwnersInstall, InstallsUnderXdgDataHomeWhenSet) {
    const QString dataHome = home_ + "/data";
    // With XDG_DATA_HOME set, the program, desktop entry and icons go under it, and the default
    // location must not be created.
    const release::Ran installed = install({{"XDG_DATA_HOME", dataHome}});
    ASSERT_EQ(installed.exitCode, 0) << installed.output.toStdString();
    EXPECT_TRUE(QFileInfo(dataHome + "/kestrup/kestrup").isExecutable());
    EXPECT_TRUE(QFileInfo::exists(dataHome + "/applications/kestrup.desktop"));
    EXPECT_TRUE(QFileInfo::exists(dataHome + "/icons/hicolor/64x64/apps/kestrup.png"));
    EXPECT_FALSE(QFileInfo::exists(programFolder()));
}

// name becomes the test name suffix; phoneBackupsKept selects which outcome is checked.
struct UninstallCase {
    const char* name;
    QStringList arguments;
    bool phoneBackupsKept;
};

class Uninstall : public OwnersInstall, public testing::WithParamInterface<UninstallCase> {};

TEST_P(Uninstall, RemovesTheToolAndKeepsThePhoneBackupsUnlessAsked) {
    const UninstallCase& row = GetParam();
    ASSERT_EQ(install().exitCode, 0);
    ASSERT_TRUE(ownersFile("CalData/Z8/backup.bin", "the phone's calibration"));
    ASSERT_TRUE(ownersFile("Kestrup.ini", "[SERVER]\n"));

    const release::Ran removed = uninstall(row.arguments);
    ASSERT_EQ(removed.exitCode, 0) << removed.output.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dataHome() + "/applications/kestrup.desktop"));
    EXPECT_FALSE(QFileInfo::exists(dataHome() + "/icons/hicolor/48x48/apps/kestrup.png"));
    EXPECT_FALSE(QFileInfo::exists(programFolder() + "/kestrup"));
    EXPECT_FALSE(QFileInfo::exists(programFolder() + "/Kestrup.ini"));
    // Hidden is included so that a dot file left behind also counts.
    const QStringList left =
        QDir(programFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Kept case: CalData is the only entry left, its backup is intact, and the output names the
    // folder.
    if (row.phoneBackupsKept) {
        EXPECT_EQ(text(left), "CalData");
        EXPECT_EQ(readText(programFolder() + "/CalData/Z8/backup.bin"), "the phone's calibration");
        EXPECT_TRUE(removed.output.contains(programFolder() + "/CalData"))
            << removed.output.toStdString();
    } else {
        EXPECT_FALSE(QFileInfo::exists(programFolder()));
    }
}

// The generator turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(
    Release, Uninstall,
    testing::Values(UninstallCase{"Plain", {}, true},
                    UninstallCase{"AskedToRemoveThePhoneBackups", {"--remove-phone-backups"}, false}),
    [](const testing::TestParamInfo<UninstallCase>& info) { return std::string(info.param.name); });

}  // namespace
