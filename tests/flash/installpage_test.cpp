/*
 * Tests the install page that downloads, checks, unpacks and prepares an upgrade package before
 * the flash thread starts. The InstallPage fixture runs a local upgrade server over a catalog
 * folder. publish builds a package there with phonesim, each change to the catalog is signed again
 * with a vendor key whose public half SetUp writes into Kestrup.ini, and open hands the page an
 * upgrade record pointing at the served package. Each test then pumps events until the page
 * installs, starts the flash thread or the wizard shows its failure page, and checks the page's
 * texts, Temp, the download part files, logs and the bus trace. Separate tests cover the disk-room
 * check, the local file name, TempFinder and the progress bar directly.
 */
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <chrono>
#include <functional>

#include "app/frmmain.h"
#include "flash/installpage/disk_room.h"
#include "flash/installpage/frmstep2.h"
#include "net/download_rules.h"
#include "catalog_signing.h"
#include "platform/ini_file.h"
#include "platform/private_folder.h"
#include "shell/busy_marquee.h"
#include "shell/frmstep4.h"
#include "shell/session.h"
#include "support/build_tree.h"
#include "support/deadline.h"
#include "support/event_wait.h"
#include "support/log_capture.h"
#include "support/small_disk.h"
#include "signing_key.h"
#include "upgrade_server.h"
#include "virtual_phone.h"
#include "wizard_fixture.h"

namespace {

// This is the label text the page shows once it prepares the phone; tests wait for it.
const QString kInitialising = "正在初始化手机安装环境";
// This is the catalog path publish("pkg.7z") writes; the package-editing helpers act on it.
const QString kPackage = "firmware/A1/V2_0/pkg.7z";

// Runs phonesim from the build's programs folder with a minute to finish, and fails the test with
// its output on a non-zero exit.
void runPhonesim(const QStringList& arguments) {
    QProcess phonesim;
    phonesim.start(build_tree::programsFolder() + QStringLiteral("phonesim"), arguments);
    ASSERT_TRUE(phonesim.waitForFinished(60000));
    ASSERT_EQ(phonesim.exitCode(), 0) << phonesim.readAll().toStdString();
}

// The install page against kestrup-server, which serves packages made by phonesim.
class InstallPage : public WizardTest {
  protected:
    TempFolder cache_;
    QByteArray previousCache_;

  public:
    void SetUp() override {
        WizardTest::SetUp();
        // The part files are named after the package: tests running side by
        // side must not share the download folder.
        previousCache_ = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
        ASSERT_TRUE(server_.start());
        for (const char* file : {"auth/MTK_AllInOne_DA.bin", "auth/TEST_AUTH_MTK.auth"}) {
            QDir().mkpath(home("auth"));
            QFile::copy(build_tree::programsFolder() + file, home(file));
        }
        // makeSigningKey creates vendor.key and returns its public half for the INI; signCatalog
        // later reads the secret half from that file, so this must come before any publish.
        startWizard();  // the welcome page names the agent files in Kestrup.ini
        const auto publicKey =
            upgrade_server::makeSigningKey(vendorKey_.file("vendor.key").toStdString());
        ASSERT_TRUE(publicKey);
        ASSERT_TRUE(platform::IniFile(home("Kestrup.ini"))
                        .writeString("UPDATE", "PublicKey",
                                     QString::fromStdString(upgrade_server::toBase64(*publicKey))));
    }

    void TearDown() override {
        // Any download still running is stopped before the wizard is destroyed.
        if (wizard_) wizard_->frmStepTwo->SfHttpGetEx.Stop();
        endWizard();
        WizardTest::TearDown();
        // The cache variable is restored last, once the wizard no longer runs.
        qputenv("XDG_CACHE_HOME", previousCache_);
    }

    // The wizard goes as at the end of a run. Its teardown closes the window's door before it
    // waits for the preparation and the flash thread, which may be waiting for the window:
    // without the door it would wait for good.
    void endWizard() {
        // Resetting the wizard runs its whole teardown under a ten-second deadline.
        const Deadline deadline(std::chrono::seconds(10), "the wizard's teardown");
        wizard_.reset();
    }

    // Where the download keeps the package's part, the download folder made.
    static QString partOf(const QString& target) {
        // usePrivateFolder must succeed for the download folder to be there; the name is then the
        // part file the download makes for this target.
        EXPECT_TRUE(platform::usePrivateFolder(platform::downloadFolder()).ok());
        return download::partFileName(platform::downloadFolder(), target, 0);
    }

    QString publish(const QString& name, const QStringList& packageOptions = {}) {
        // Packages live under firmware/A1/V2_0 in the catalog and are served under
        // /packages/A1/V2_0; any extra options go to phonesim.
        const QString path = catalog_.file("firmware/A1/V2_0/" + name);
        QDir().mkpath(QFileInfo(path).path());
        runPhonesim(QStringList{"package", path, "--model", "A1", "--version", "V2_0"} +
                    packageOptions);
        // The catalog is signed again after each change so its signature covers the new file.
        signCatalog();
        return QString::fromStdString(server_.baseUrl()) + "/packages/A1/V2_0/" + name;
    }

    // Puts a file into the published package, replacing the one of that name.
    void replaceInPackage(const QString& name, const QByteArray& bytes) {
        TempFolder tree;
        tree.write(name, bytes);
        QProcess sevenZip;
        sevenZip.setWorkingDirectory(tree.path());
        // Run from the temporary tree, 7z stores the entry under the same relative name as in the
        // package, so adding it replaces that entry; -bd and -bso0 keep 7z quiet.
        sevenZip.start("7z", {"a", "-bd", "-bso0", catalog_.file(kPackage), name});
        ASSERT_TRUE(sevenZip.waitForFinished(60000));
        ASSERT_EQ(sevenZip.exitCode(), 0);
        signCatalog();
    }
    void removeFromPackage(const QString& name) {
        // Deletes the named entry from the package and signs the catalog again.
        ASSERT_EQ(QProcess::execute("7z", {"d", "-bd", "-bso0", catalog_.file(kPackage), name}), 0);
        signCatalog();
    }

    // A package that lists fine but whose packed data has one byte flipped.
    void damagePackedData() {
        QByteArray archive = catalog_.read(kPackage);
        // XOR with 0x55 flips the byte a third of the way in; the comment above says the archive
        // still lists, but its packed data no longer matches.
        archive[archive.size() / 3] = static_cast<char>(archive[archive.size() / 3] ^ 0x55);
        catalog_.write(kPackage, archive);
        signCatalog();
    }

    // The vendor signs the catalog as it now is, offline.
    void signCatalog() {
        const auto secretKey = upgrade_server::readSigningKey(vendorKey_.file("vendor.key").toStdString());
        ASSERT_TRUE(secretKey);
        const auto report = upgrade_server::signCatalog(catalog_.path().toStdString(), *secretKey);
        ASSERT_TRUE(report.failure.empty()) << report.failure;
    }

    void open(const QString& packageUrl) {
        // The record carries ZEL A1, the current V1_0 and the target V2_0; the failure page later
        // shows the first two.
        session().phones.phoneRecord().model = QStringLiteral("A1");
        page().takeUpgrade({"ZEL A1", "V1_0", "V2_0", packageUrl, 0});
        shell::handOver(wizard_->frmMain.get(), &page());
    }

    // The failure page being visible is how every test sees that the page gave up.
    bool failed() const { return wizard_->frmStepfour->isVisible(); }

    qsizetype scatterLoadCalls() const {
        // Boot-ROM call 15 in the bus trace counts scatter-file loads by the library.
        return bus_.trace().filter(QRegularExpression("^brom 15 ")).size();
    }

    TfrmStepTwo& page() { return *wizard_->frmStepTwo; }

    TempFolder catalog_;
    TempFolder vendorKey_;
    // Members are built in declaration order, so catalog_ already exists when the server takes its
    // path.
    upgrade_server::UpgradeServer server_{catalog_.path().toStdString()};
    VirtualBus bus_;  // the flash library the preparation prepares
};

// The name is the address's last segment; an address ending in .. or in a slash, or holding a
// backslash, gives an empty name.
TEST_F(InstallPage, LocalFileNameIsThePlainLastSegmentOfTheAddress) {
    const std::pair<const char*, const char*> table[] = {
        {"http://upgrade.example/upload/firmware/packages/A1/pkg_v1.rar", "pkg_v1.rar"},
        {"http://127.0.0.1:8790/packages/A1/V2_0/pkg.7z", "pkg.7z"},
        {"http://upgrade.example/packages/..", ""},
        {"http://upgrade.example/packages/", ""},
        {"http://upgrade.example/packages/a\\b", ""},
    };
    for (const auto& [url, name] : table) {
        shell::UpgradeRecord upgrade;
        upgrade.packageUrl = url;
        page().takeUpgrade(upgrade);
        EXPECT_EQ(page().localFileName(), name) << url;
    }
}

TEST_F(InstallPage, DownloadsUnpacksAndPreparesTheInstallation) {
    open(publish("pkg.7z"));
    // After the installation's short pause the page says it prepares the phone.
    ASSERT_TRUE(
        processEventsUntil([this] { return page().Label31->text() == kInitialising || failed(); }));
    ASSERT_FALSE(failed());
    // Once preparing, Temp holds the unpacked piclist.cfg and the archive itself, and the PMD
    // image stands in place of the progress bar.
    EXPECT_TRUE(page().installing);
    EXPECT_TRUE(QFile::exists(home("Temp/config/piclist.cfg")));
    EXPECT_TRUE(QFile::exists(home("Temp/pkg.7z")));
    EXPECT_TRUE(page().Image_PMD->isVisible());
    EXPECT_FALSE(page().Image_processbar->isVisible());
}

// The package is removed so every fetch errors; the wrapper puts it back while the 15th error is
// handled, then runs the page's own handler so its retry goes on.
TEST_F(InstallPage, FifteenErrorsThenACompletionStillReachTheCheck) {
    const QString url = publish("pkg.7z");
    const QByteArray package = catalog_.read("firmware/A1/V2_0/pkg.7z");
    QFile::remove(catalog_.file("firmware/A1/V2_0/pkg.7z"));
    // The page's handler is captured by value before OnError is replaced, so the wrapper calls the
    // original and not itself.
    page().SfHttpGetEx.OnError = [this, package,
                                  handler = page().SfHttpGetEx.OnError](THttpGetEx* sender) {
        if (page().downloadRetries.failures() + 1 == 15)
            catalog_.write("firmware/A1/V2_0/pkg.7z", package);
        handler(sender);
    };
    open(url);
    ASSERT_TRUE(processEventsUntil([this] { return page().installing || failed(); }));
    EXPECT_FALSE(failed());
    // Once installing has begun, failures() reads 16.
    EXPECT_EQ(page().downloadRetries.failures(), 16);
}

TEST_F(InstallPage, TheSixteenthErrorShowsTheFailurePageOnceWithTheDownloadText) {
    int failurePageShows = 0;
    // Counts how often the failure timer fires; it must fire once, even with events pumped
    // afterwards.
    QObject::connect(&page().Timer_fail, &QTimer::timeout, [&] { ++failurePageShows; });
    // What an earlier attempt fetched is kept for the retry.
    const QString part = partOf(home("Temp/missing.7z"));
    QFile earlier(part);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("fetched before");
    earlier.close();
    // missing.7z was never published, so every try fails.
    open(QString::fromStdString(server_.baseUrl()) + "/packages/A1/V2_0/missing.7z");
    ASSERT_TRUE(processEventsUntil([this] { return failed(); }));
    // A further 200 ms of events gives a second failure-page show the chance to appear.
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(failurePageShows, 1);
    EXPECT_EQ(page().downloadRetries.failures(), 16);
    EXPECT_EQ(wizard_->frmStepfour->Label4->text(), TfrmStepTwo::kDownloadFailedText);
    // The wizard hands the install page's record on.
    EXPECT_EQ(wizard_->frmStepfour->lbxinghao->text(), "ZEL A1");
    EXPECT_EQ(wizard_->frmStepfour->lbbanbenhao->text(), "V1_0");
    EXPECT_EQ(wizard_->frmStepfour->lbpencent->text(), page().lbpencent->text());
    EXPECT_FALSE(page().isVisible());
    // The part file outlives the failure; the test removes it here.
    EXPECT_TRUE(QFile::exists(part));
    QFile::remove(part);
}

// Each case arranges one kind of bad package and returns its address. Every one must end on the
// failure page with Temp empty, nothing unpacked beside Temp, and no part or validator file left.
TEST_F(InstallPage, UnusablePackagesAreNeverInstalled) {
    struct Case {
        const char* name;
        std::function<QString(InstallPage&)> arrange;
    };
    const Case cases[] = {
        {"one byte short of the reported size",
         [](InstallPage& t) {
             const QString url = t.publish("pkg.7z");
             // The page is told one byte more than the server sends, so the fetched file falls one
             // byte short.
             t.page().SfHttpGetEx.OnGetFileSize = [&t](THttpGetEx*, qint64 size) {
                 t.page().SfHttpGetExGetFileSize(size + 1);
             };
             return url;
         }},
        {"no piclist.cfg in it",
         [](InstallPage& t) {
             TempFolder tree;
             tree.write("scatter_A1.txt", "PROJECT A1\n");
             const QString archive = t.catalog_.file("firmware/A1/V2_0/nolist.7z");
             QDir().mkpath(QFileInfo(archive).path());
             // The archive holds only the scatter file.
             QProcess::execute("7z", {"a", "-t7z", "-bd", archive, tree.file("scatter_A1.txt")});
             t.signCatalog();
             return QString::fromStdString(t.server_.baseUrl()) + "/packages/A1/V2_0/nolist.7z";
         }},
        {"an image that fails its CRC",
         [](InstallPage& t) {
             const QString url = t.publish("pkg.7z");
             t.damagePackedData();
             return url;
         }},
        {"an entry leaving Temp",
         [](InstallPage& t) {
             TempFolder tree;
             tree.write("config/piclist.cfg", "x");
             QDir().mkpath(tree.file("inner"));
             const QString archive = t.catalog_.file("firmware/A1/V2_0/hostile.7z");
             QDir().mkpath(QFileInfo(archive).path());
             QProcess sevenZip;
             sevenZip.setWorkingDirectory(tree.file("inner"));
             // -spf keeps the relative path as given, so the entries start with ../config and
             // would unpack beside Temp, where the loop checks for them.
             sevenZip.start("7z", {"a", "-t7z", "-bd", "-bso0", "-spf", archive, "../config"});
             sevenZip.waitForFinished();
             t.signCatalog();
             return QString::fromStdString(t.server_.baseUrl()) + "/packages/A1/V2_0/hostile.7z";
         }},
        // Whole and harmless as a tar, but only 7z's own reader may see a package.
        {"a package of another format",
         [](InstallPage& t) {
             TempFolder tree;
             tree.write("config/piclist.cfg", "x");
             tree.write("scatter_A1.txt", "PROJECT A1\n");
             const QString archive = t.catalog_.file("firmware/A1/V2_0/pkg.tar");
             QDir().mkpath(QFileInfo(archive).path());
             QProcess::execute("tar",
                               {"-cf", archive, "-C", tree.path(), "config", "scatter_A1.txt"});
             t.signCatalog();
             return QString::fromStdString(t.server_.baseUrl()) + "/packages/A1/V2_0/pkg.tar";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.arrange(*this));
        ASSERT_TRUE(processEventsUntil([this] { return failed(); }));
        EXPECT_FALSE(page().installing);
        EXPECT_TRUE(QDir(home("Temp")).isEmpty()) << "what was unpacked stays behind";
        EXPECT_FALSE(QFile::exists(home("config/piclist.cfg")));
        EXPECT_EQ(wizard_->frmStepfour->Label4->text(), TfrmStepTwo::kDownloadFailedText);
        // The part file is named after the target under Temp, so it is found from the page's local
        // file name.
        const QString target = home("Temp/") + page().localFileName();
        const QString part = partOf(target);
        EXPECT_FALSE(QFile::exists(part));
        EXPECT_FALSE(QFile::exists(download::validatorFileName(part)));
        // A fresh wizard and an empty Temp keep each case from seeing the last one's state.
        endWizard();
        startWizard();
        QDir(home("Temp")).removeRecursively();
    }
}

// Before the download and before the unpack the disk must hold what comes; when it cannot,
// nothing is fetched or unpacked and the owner is told to make room.
TEST_F(InstallPage, APackageThatWouldNotFitIsNeitherFetchedNorUnpacked) {
    const QString url = publish("pkg.7z");
    // Many pages of data that does not compress: a disk of half the package cannot round
    // up to hold it, and its files take as much room again.
    QByteArray filler(256 * 1024, Qt::Uninitialized);
    // A fixed seed makes the same bytes on every run; fillRange takes a count of 32-bit words, a
    // quarter of the byte size.
    QRandomGenerator(20261217).fillRange(reinterpret_cast<quint32*>(filler.data()),
                                         filler.size() / 4);
    replaceInPackage("extra/filler.bin", filler);
    const qint64 packageBytes = QFileInfo(catalog_.file(kPackage)).size();
    // With P the package size: a Temp disk of P/2 cannot take the package, one of 1.25 P takes it
    // but not its unpacked files of about P more, and a cache disk of P/2 cannot take the part
    // file.
    const struct {
        const char* what;
        QString folder;  // on the small disk
        qint64 diskBytes;
    } cases[] = {
        {"no room for the package", home("Temp"), packageBytes / 2},
        {"no room for its files", home("Temp"), packageBytes + packageBytes / 4},
        {"no room for the part file", cache_.path(), packageBytes / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmallDisk disk(c.folder, c.diskBytes);
        // Without a small disk the whole test is skipped, not only this case.
        if (!disk.mounted()) GTEST_SKIP() << "no small disk: " << disk.problem().toStdString();
        open(url);
        ASSERT_TRUE(processEventsUntil([this] { return failed(); }));
        EXPECT_EQ(wizard_->frmStepfour->Label4->text(), TfrmStepTwo::kNoRoomText);
        EXPECT_FALSE(page().installing);
        // Temp holds no file and no folder, so nothing was fetched into it or unpacked.
        EXPECT_TRUE(QDir(home("Temp"))
                        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)
                        .isEmpty());
        endWizard();
        startWizard();
    }
}

// A download folder that others could write is never used: the download fails at once on
// every try, and the page ends with the download-failed text.
TEST_F(InstallPage, ADownloadFolderThatIsALinkFailsTheDownload) {
    const TempFolder elsewhere;
    QString folder = platform::downloadFolder();
    folder.chop(1);
    // The download folder's path becomes a link to another folder before the page downloads.
    ASSERT_TRUE(QFile::link(elsewhere.path(), folder));
    open(publish("pkg.7z"));
    ASSERT_TRUE(processEventsUntil([this] { return failed(); }));
    EXPECT_EQ(wizard_->frmStepfour->Label4->text(), TfrmStepTwo::kDownloadFailedText);
    // Each of the 16 tries fails, and the linked-to folder stays empty.
    EXPECT_EQ(page().downloadRetries.failures(), 16);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
    // No request for a package ever reaches the server.
    for (const std::string& request : server_.requests())
        EXPECT_EQ(request.find("/packages/"), std::string::npos) << request;
}

// The part file and the joined package may share a disk: it must hold both.
TEST(DiskRoom, OneDiskCountsForEveryNeedThatLandsOnIt) {
    // On a 1 MiB disk each need is 3/5 of the free bytes: one need fits, and so does one here with
    // another elsewhere, but two here need 6/5 of the free bytes and must be refused.
    TempFolder folder;
    const TempFolder elsewhere;
    SmallDisk disk(folder.path(), 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no small disk: " << disk.problem().toStdString();
    QDir().mkpath(folder.file("parts"));
    QDir().mkpath(folder.file("Temp"));
    const qint64 part = disk.freeBytes() * 3 / 5;
    EXPECT_TRUE(install::roomFor({{folder.file("parts"), part}}));
    EXPECT_TRUE(install::roomFor({{folder.file("parts"), part}, {elsewhere.path(), part}}))
        << "needs on two disks";
    EXPECT_FALSE(install::roomFor({{folder.file("parts"), part}, {folder.file("Temp"), part}}))
        << "needs on one disk";
}

// Bytes still in a write buffer when the disk fills are dropped: the percentage shown must
// never have counted them.
TEST_F(InstallPage, ThePercentageNeverGoesBackWhenTheDiskFills) {
    const QString name = "firmware/A1/V2_0/big.7z";
    QDir().mkpath(QFileInfo(catalog_.file(name)).path());
    // The 4 MiB file is built from an index formula and written straight into the catalog, not
    // made by phonesim.
    QByteArray big(4 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
    catalog_.write(name, big);
    TempFolder parts;
    // The part file goes to an 8 MiB disk that the test later fills.
    SmallDisk disk(parts.path(), 8 * 1024 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << "no small disk: " << disk.problem().toStdString();
    upgrade_server::Faults slow;
    slow.rateLimitBytesPerSecond = 8 * 1024 * 1024;  // many progress events before the end
    server_.setFaults(slow);
    // The part file now lands on the small disk; TearDown restores the value saved in SetUp.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(parts.path()));
    const LogCapture log("kestrup.download");

    QList<int> shown;
    bool filled = false;
    // On the first progress event the disk is filled to its last byte, so the writes after it
    // fail.
    QObject::connect(&page(), &shell::WizardPage::progressShown, &page(), [&](int percent) {
        shown << percent;
        if (!filled) disk.fillLeaving(0);
        filled = true;
    });
    open(QString::fromStdString(server_.baseUrl()) + "/packages/A1/V2_0/big.7z");
    ASSERT_TRUE(processEventsUntil([this] { return failed(); }, 60000));
    ASSERT_FALSE(shown.isEmpty());
    // Every shown percentage is at least the one before it, and the run never reaches 100.
    for (qsizetype i = 1; i < shown.size(); ++i)
        ASSERT_GE(shown[i], shown[i - 1]) << "after " << i << " percentages";
    EXPECT_LT(shown.last(), 100);
    // The log says which file the full disk stopped.
    EXPECT_TRUE(log.text().contains("write " + parts.path() + "/kestrup/big.7z-0.hpt: " +
                                    "No space left on device"))
        << log.text().toStdString();
}

// A folder the download goes to that takes no file is said to be so, with the system's
// reason; it is not taken for a full disk.
TEST_F(InstallPage, AFolderThatTakesNoFileIsSaidSoAndNotTakenForAFullDisk) {
    const QString url = publish("pkg.7z");
    const struct {
        const char* what;
        QString folder;    // mounted read-only
        QString category;  // whose log says so
    } cases[] = {
        {"Temp", home("Temp"), "kestrup.install"},
        {"the download folder", QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")), "kestrup.download"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmallDisk disk(c.folder, 1024 * 1024);
        if (!disk.mounted()) GTEST_SKIP() << "no small disk: " << disk.problem().toStdString();
        // A read-only mount must give the download-failed text and the system's reason, logged
        // under the category of the part that tried to write, without the no-room wording.
        ASSERT_TRUE(disk.makeReadOnly());
        const LogCapture log(c.category);
        open(url);
        ASSERT_TRUE(processEventsUntil([this] { return failed(); }));
        EXPECT_EQ(wizard_->frmStepfour->Label4->text(), TfrmStepTwo::kDownloadFailedText);
        EXPECT_TRUE(log.text().contains(c.folder)) << log.text().toStdString();
        EXPECT_TRUE(log.text().contains("Read-only file system")) << log.text().toStdString();
        EXPECT_FALSE(log.text().contains("no room")) << log.text().toStdString();
        endWizard();
        startWizard();
    }
}

TEST_F(InstallPage, TempFinderGivesTheFirstEntryWithThePrefix) {
    // The files are written b before a, yet database_a is expected: the first by name, not by
    // creation order; a prefix with no match gives an empty string.
    page().packageFolder = home("Temp");
    folder_.write("Temp/database_b", "");
    folder_.write("Temp/database_a", "");
    EXPECT_EQ(page().TempFinder("database"), "database_a");
    EXPECT_EQ(page().TempFinder("scatter"), "");
}

TEST_F(InstallPage, ProgressShowsHalfAndAProportionalBar) {
    // 45,000,000 of 90,000,000 bytes is 50 percent, shown as 50 with a bar 113 wide; the call with
    // a maximum of 0 leaves the label as it was.
    page().SfHttpGetExProgress(45000000, 90000000, 0);
    EXPECT_EQ(page().lbpencent->text(), "50");
    EXPECT_EQ(page().Image_processbar->width(), 113);
    page().SfHttpGetExProgress(10, 0, 0);  // a maximum of 0 shows nothing
    EXPECT_EQ(page().lbpencent->text(), "50");
}

TEST_F(InstallPage, CloseButtonWarnsOnceTheInstallationStarted) {
    // Every question is answered no. A click before installing asks the first question and one
    // while installing asks the second; both refusals keep the tool running, so exitCode_ is still
    // false.
    answerDialogs(false);
    open(publish("pkg.7z"));
    QMetaObject::invokeMethod(page().ImageMEE_close, "clicked");
    EXPECT_EQ(asked_, QStringList{"升级尚未完成，您确定要退出在线升级工具吗？"});
    ASSERT_TRUE(processEventsUntil([this] { return page().installing || failed(); }));
    QMetaObject::invokeMethod(page().ImageMEE_close, "clicked");
    EXPECT_EQ(asked_.last(), "安装正在进行，中断升级可能会损坏您的手机，确定要中断吗？");
    EXPECT_FALSE(exitCode_);
}

// The flash thread starts only for an image set the library has loaded whole; every other
// answer ends on the retry page before the phone is touched.
TEST_F(InstallPage, OnlyALoadedImageSetStartsTheFlashThread) {
    // This scatter file names an image one folder above the package.
    const QByteArray romOutside = "PROJECT A1\nSTORAGE NOR\nIMAGE ROM 0x0 ../ROM.bin\n";
    // 28 image lines at 4 KiB steps, which the case expects the page to refuse.
    QByteArray tooMany = "PROJECT A1\nSTORAGE NOR\n";
    for (int i = 0; i < 28; ++i)
        tooMany += QByteArray("IMAGE I") + QByteArray::number(i) + " 0x" +
                   QByteArray::number(i * 4096, 16) + " ROM.bin\n";
    // Each case may set a bus fault with its status, pass package options or alter the package,
    // and states whether the flash thread starts and whether the library reads the scatter file.
    // Only the image outside the package is refused before the library reads it.
    struct Case {
        const char* what;
        QStringList packageOptions;
        std::function<void(InstallPage&)> alter;
        QString fault, status;
        bool starts;
        bool libraryReadsTheScatterFile = true;
    };
    const Case cases[] = {
        {"a loaded image set", {}, {}, {}, {}, true},
        {"an image reloaded (5006)", {}, {}, "image_check", "5006", true},
        {"no image set loaded (5010)", {}, {}, "image_check", "5010", false},
        {"another image check answer", {}, {}, "image_check", "5020", false},
        {"a scatter file the library refuses silently", {}, {}, "scatter", "5012", false},
        {"a damaged download agent", {}, {}, "da_damaged", "1", false},
        {"a missing image",
         {},
         [](InstallPage& t) { t.removeFromPackage("FAT.bin"); },
         {},
         {},
         false},
        {"an image outside the package",
         {},
         [&](InstallPage& t) { t.replaceInPackage("scatter_A1.txt", romOutside); },
         {},
         {},
         false,
         false},
        {"28 images",
         {},
         [&](InstallPage& t) { t.replaceInPackage("scatter_A1.txt", tooMany); },
         {},
         {},
         false},
        {"CUST_PARA asked for but missing",
         {"--secure-ro", "--cust-para"},
         [](InstallPage& t) { t.removeFromPackage("CUST_PARA"); },
         {},
         {},
         false},
    };
    // One phone stays plugged for all cases; each case clears the faults first.
    bus_.plugPhone();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bus_.clearFaults();
        if (!c.fault.isEmpty()) bus_.setFault(c.fault, c.status);
        // Publishing again rebuilds pkg.7z, undoing the last case's change before this one's.
        const QString url = publish("pkg.7z", c.packageOptions);
        if (c.alter) c.alter(*this);
        bool started = false;
        // The connection is to this case's page; the wizard is rebuilt at the end, so the old page
        // takes its connection with it.
        QObject::connect(&page(), &TfrmStepTwo::flashThreadStarting, &page(),
                         [&] { started = true; });
        // Scatter loads are counted from this case's start.
        const qsizetype scatterLoads = scatterLoadCalls();
        open(url);
        ASSERT_TRUE(processEventsUntil([&] { return started || failed(); }));
        EXPECT_EQ(started, c.starts);
        EXPECT_EQ(scatterLoadCalls() > scatterLoads, c.libraryReadsTheScatterFile);
        if (!c.starts) {
            EXPECT_EQ(wizard_->frmStepfour->Label4->text(), TfrmStepTwo::kDownloadFailedText);
            EXPECT_FALSE(page().isVisible());
        }
        endWizard();
        startWizard();
        QDir(home("Temp")).removeRecursively();
    }
}

// Temp holds as many entries as the package brings: the preparation thread looks through
// it, and the flash thread starts with the database file it found.
TEST_F(InstallPage, ThePreparationThreadFindsTheDatabaseFile) {
    QString database;
    // The direct connection runs the slot on the emitting thread and records which one that was.
    // foundOn is atomic because the main thread polls it; it is stored after database is written,
    // so the main thread reads database only after seeing it set.
    std::atomic<QThread*> foundOn{nullptr};
    QObject::connect(
        &page(), &TfrmStepTwo::flashThreadStarting, &page(),
        [&](const QString& found) {
            database = found;
            foundOn = QThread::currentThread();
        },
        Qt::DirectConnection);
    open(publish("pkg.7z"));
    ASSERT_TRUE(processEventsUntil([&] { return foundOn.load() || failed(); }));
    EXPECT_NE(foundOn.load(), QThread::currentThread());
    // The database file found in Temp is handed over as a full path.
    EXPECT_EQ(database, home("Temp/database_A1_V2_0"));
}

TEST_F(InstallPage, TheFlashThreadStartsNoEarlierThanTwentySecondsAfterInitialising) {
    bool started = false;
    QObject::connect(&page(), &TfrmStepTwo::flashThreadStarting, &page(), [&] { started = true; });
    open(publish("pkg.7z"));
    // The pause is measured from when Label31 shows; the 20-second delay is scaled by the
    // session's clock, with 20 ms of slack.
    ASSERT_TRUE(processEventsUntil([this] { return page().Label31->isVisible() || failed(); }));
    QElapsedTimer sinceInitialising;
    sinceInitialising.start();
    ASSERT_TRUE(processEventsUntil([&] { return started; }));
    EXPECT_GE(sinceInitialising.elapsed(),
              session().clock.scaled(std::chrono::milliseconds(20000)).count() - 20);
}

}  // namespace
