#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <functional>

#include "app/busy_marquee.h"
#include "app/frmmain.h"
#include "app/frmstep4.h"
#include "app/session.h"
#include "flash/installpage/frmstep2.h"
#include "net/download_rules.h"
#include "platform/program_folder.h"
#include "support/event_wait.h"
#include "upgrade_server.h"
#include "virtual_phone.h"
#include "wizard_fixture.h"

namespace {

const QString kInitialising = "正在初始化手机安装环境";

void runPhonesim(const QStringList& arguments) {
    QProcess phonesim;
    phonesim.start(QStringLiteral(KESTRUP_BIN_DIR "/phonesim"), arguments);
    ASSERT_TRUE(phonesim.waitForFinished(60000));
    ASSERT_EQ(phonesim.exitCode(), 0) << phonesim.readAll().toStdString();
}

// The install page against kestrup-server, which serves packages made by phonesim.
class InstallPage : public WizardTest {
  public:
    void SetUp() override {
        WizardTest::SetUp();
        ASSERT_TRUE(server_.start());
        for (const char* file : {"auth/MTK_AllInOne_DA.bin", "auth/TEST_AUTH_MTK.auth"}) {
            QDir().mkpath(home("auth"));
            QFile::copy(QStringLiteral(KESTRUP_BIN_DIR "/") + file, home(file));
        }
        startWizard();  // the welcome page names the agent files in Kestrup.ini
    }

    void TearDown() override {
        if (wizard_) wizard_->frmStepTwo->SfHttpGetEx.Stop();
        WizardTest::TearDown();
    }

    QString publish(const QString& name, const QStringList& packageOptions = {}) {
        const QString path = catalog_.file("firmware/A1/V2_0/" + name);
        QDir().mkpath(QFileInfo(path).path());
        runPhonesim(QStringList{"package", path, "--model", "A1", "--version", "V2_0"} +
                    packageOptions);
        return QString::fromStdString(server_.baseUrl()) + "/packages/A1/V2_0/" + name;
    }

    void open(const QString& packageUrl) {
        session().PackageUrl = packageUrl;
        shell::handOver(wizard_->frmMain.get(), &page());
    }

    bool failed() const { return wizard_->frmStepfour->isVisible(); }

    TfrmStepTwo& page() { return *wizard_->frmStepTwo; }

    TempFolder catalog_;
    upgrade_server::UpgradeServer server_{catalog_.path().toStdString()};
    VirtualBus bus_;  // the flash library the preparation prepares
};

TEST_F(InstallPage, LocalFileNameIsThePlainLastSegmentOfTheAddress) {
    const std::pair<const char*, const char*> table[] = {
        {"http://upgrade.example/upload/firmware/packages/A1/pkg_v1.rar", "pkg_v1.rar"},
        {"http://127.0.0.1:8790/packages/A1/V2_0/pkg.7z", "pkg.7z"},
        {"http://upgrade.example/packages/..", ""},
        {"http://upgrade.example/packages/", ""},
        {"http://upgrade.example/packages/a\\b", ""},
    };
    for (const auto& [url, name] : table) {
        session().PackageUrl = url;
        EXPECT_EQ(page().localFileName(), name) << url;
    }
}

TEST_F(InstallPage, DownloadsUnpacksAndPreparesTheInstallation) {
    open(publish("pkg.7z"));
    ASSERT_TRUE(processEventsUntil([this] { return page().installing || failed(); }));
    ASSERT_FALSE(failed());
    EXPECT_TRUE(QFile::exists(home("Temp/config/piclist.cfg")));
    EXPECT_TRUE(QFile::exists(home("Temp/pkg.7z")));
    EXPECT_EQ(page().Label31->text(), kInitialising);
    EXPECT_TRUE(page().Image_PMD->isVisible());
    EXPECT_FALSE(page().Image_processbar->isVisible());
}

TEST_F(InstallPage, FifteenErrorsThenACompletionStillReachTheCheck) {
    const QString url = publish("pkg.7z");
    const QByteArray package = catalog_.read("firmware/A1/V2_0/pkg.7z");
    QFile::remove(catalog_.file("firmware/A1/V2_0/pkg.7z"));
    page().SfHttpGetEx.OnError = [this, package,
                                  handler = page().SfHttpGetEx.OnError](THttpGetEx* sender) {
        if (page().retryCount + 1 == 15) catalog_.write("firmware/A1/V2_0/pkg.7z", package);
        handler(sender);
    };
    open(url);
    ASSERT_TRUE(processEventsUntil([this] { return page().installing || failed(); }));
    EXPECT_FALSE(failed());
    EXPECT_EQ(page().retryCount, 16);
}

TEST_F(InstallPage, TheSixteenthErrorShowsTheFailurePageOnceWithTheDownloadText) {
    int failurePageShows = 0;
    QObject::connect(&page().Timer_fail, &QTimer::timeout, [&] { ++failurePageShows; });
    open(QString::fromStdString(server_.baseUrl()) + "/packages/A1/V2_0/missing.7z");
    ASSERT_TRUE(processEventsUntil([this] { return failed(); }));
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(failurePageShows, 1);
    EXPECT_EQ(page().retryCount, 16);
    EXPECT_EQ(wizard_->frmStepfour->Label4->text(), TfrmStepTwo::kDownloadFailedText);
    EXPECT_FALSE(page().isVisible());
}

TEST_F(InstallPage, UnusablePackagesAreNeverInstalled) {
    struct Case {
        const char* name;
        std::function<QString(InstallPage&)> arrange;
    };
    const Case cases[] = {
        {"one byte short of the reported size",
         [](InstallPage& t) {
             const QString url = t.publish("pkg.7z");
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
             QProcess::execute("7z", {"a", "-t7z", "-bd", archive, tree.file("scatter_A1.txt")});
             return QString::fromStdString(t.server_.baseUrl()) + "/packages/A1/V2_0/nolist.7z";
         }},
        {"an entry leaving Temp",
         [](InstallPage& t) {
             TempFolder tree;
             tree.write("inner/config/piclist.cfg", "x");
             tree.write("escape.txt", "x");
             const QString archive = t.catalog_.file("firmware/A1/V2_0/hostile.tar");
             QDir().mkpath(QFileInfo(archive).path());
             QProcess::execute("tar", {"-cf", archive, "-C", tree.file("inner"),
                                       "--transform=s|^config|../config|", "config"});
             return QString::fromStdString(t.server_.baseUrl()) + "/packages/A1/V2_0/hostile.tar";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.arrange(*this));
        ASSERT_TRUE(processEventsUntil([this] { return failed(); }));
        EXPECT_FALSE(page().installing);
        EXPECT_FALSE(QFile::exists(home("Temp/config/piclist.cfg")));
        EXPECT_FALSE(QFile::exists(home("config/piclist.cfg")));
        EXPECT_EQ(wizard_->frmStepfour->Label4->text(), TfrmStepTwo::kDownloadFailedText);
        const QString target = home("Temp/") + page().localFileName();
        const QString part = download::partFileName(platform::systemTempFolder(), target, 0);
        EXPECT_FALSE(QFile::exists(part));
        EXPECT_FALSE(QFile::exists(download::validatorFileName(part)));
        wizard_.reset();
        startWizard();
        QDir(home("Temp")).removeRecursively();
    }
}

TEST_F(InstallPage, TempFinderAndScatterSearch) {
    page().packageFolder = home("Temp");
    folder_.write("Temp/scatter_b.txt", "");
    folder_.write("Temp/scatter_a.txt", "");
    EXPECT_TRUE(page().FindScatterFile());
    EXPECT_EQ(page().scatterFileName, "scatter_a.txt");
    EXPECT_EQ(page().TempFinder("database"), "");

    QDir(home("Temp")).removeRecursively();
    folder_.write("Temp/scatfile.bin", "");
    page().scatterFileName.clear();
    EXPECT_TRUE(page().FindScatterFile());
    EXPECT_EQ(page().scatterFileName, "");
}

TEST_F(InstallPage, ProgressShowsHalfAndAProportionalBar) {
    page().SfHttpGetExProgress(45000000, 90000000, 0);
    EXPECT_EQ(page().lbpencent->text(), "50");
    EXPECT_EQ(page().Image_processbar->width(), 113);
    page().SfHttpGetExProgress(10, 0, 0);  // a maximum of 0 shows nothing
    EXPECT_EQ(page().lbpencent->text(), "50");
}

TEST_F(InstallPage, CloseButtonWarnsOnceTheInstallationStarted) {
    answerDialogs(false);
    open(publish("pkg.7z"));
    QMetaObject::invokeMethod(page().ImageMEE_close, "clicked");
    EXPECT_EQ(asked_, QStringList{"升级尚未完成，您确定要退出在线升级工具吗？"});
    ASSERT_TRUE(processEventsUntil([this] { return page().installing || failed(); }));
    QMetaObject::invokeMethod(page().ImageMEE_close, "clicked");
    EXPECT_EQ(asked_.last(), "安装正在进行，中断升级可能会损坏您的手机，确定要中断吗？");
    EXPECT_FALSE(exitCode_);
}

TEST_F(InstallPage, ExtrasTheImageSetAsksForButLacksNeverStartTheFlashThread) {
    bool started = false;
    QObject::connect(&page(), &TfrmStepTwo::flashThreadStarting, &page(), [&] { started = true; });
    const QString url = publish("pkg.7z", {"--secure-ro", "--cust-para"});
    QProcess::execute("7z", {"d", "-bd", catalog_.file("firmware/A1/V2_0/pkg.7z"), "CUST_PARA"});
    open(url);
    ASSERT_TRUE(processEventsUntil([this] { return page().installing || failed(); }));
    processEventsUntil([&] { return started; }, 1500);  // well past the scaled 20 s
    EXPECT_FALSE(started);
    EXPECT_EQ(page().Label31->text(), kInitialising);
    EXPECT_TRUE(page().isVisible());
}

TEST_F(InstallPage, TheFlashThreadStartsNoEarlierThanTwentySecondsAfterInitialising) {
    bool started = false;
    QObject::connect(&page(), &TfrmStepTwo::flashThreadStarting, &page(), [&] { started = true; });
    open(publish("pkg.7z"));
    ASSERT_TRUE(processEventsUntil([this] { return page().Label31->isVisible() || failed(); }));
    QElapsedTimer sinceInitialising;
    sinceInitialising.start();
    ASSERT_TRUE(processEventsUntil([&] { return started; }));
    EXPECT_GE(sinceInitialising.elapsed(),
              session().clock.scaled(std::chrono::milliseconds(20000)).count() - 20);
}

}  // namespace
