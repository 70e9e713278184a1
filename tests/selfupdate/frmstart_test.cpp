#include "selfupdate/frmstart.h"

#include <signing_key.h>  // the server's, not this folder's test key

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/frmmain.h"
#include "catalog_fixture.h"
#include "catalog_signing.h"
#include "held_aside.h"
#include "loopback_peer.h"
#include "selfupdate/update_caps.h"
#include "server/frmstep1.h"
#include "shell/busy_marquee.h"
#include "shell/session.h"
#include "support/event_wait.h"
#include "upgrade_server.h"
#include "wizard_fixture.h"

namespace {

const QString kOffer = "发现最新在线升级工具版本，是否立即升级？";
const QString kNoUpdate = "无在线升级工具最新版本，请选择【确定】以进行下一步操作！";
const QString kNoAnswer = "查询没有得到回应，请检查您的网络！";
const QString kFailed = "在线升级工具升级失败，请重新升级!";

struct Start {
    QString program;
    QStringList arguments;
    QString workingFolder;
};

class ToolUpdatePage : public WizardTest {
  protected:
    // updateJustFailed: started by rellick after a failed update; clockScale: the
    // session's, when the test times a wait.
    void openPageAgainst(int upgradePort, bool updateJustFailed = false,
                         std::optional<double> clockScale = {}) {
        folder_.write("Kestrup.ini",
                      QStringLiteral("[SERVER]\nUpgrade=127.0.0.1:%1\n").arg(upgradePort).toUtf8() +
                          updateSettings_);
        startWizard();
        session().toolUpdateJustFailed = updateJustFailed;
        if (clockScale) session().clock = platform::Clock(*clockScale);
        session().processes.startDetached = [this](const QString& program,
                                                   const QStringList& arguments,
                                                   const QString& workingFolder) {
            started_.push_back({program, arguments, workingFolder});
            return true;
        };
        shell::handOver(wizard_->frmMain.get(), &page());
        ASSERT_TRUE(processEventsUntil([this] { return page().toolState != 1; }));
    }

    TfrmStartStep& page() { return *wizard_->frmStartStep; }

    std::vector<Start> started_;
    QByteArray updateSettings_;
};

TEST_F(ToolUpdatePage, AnswersOfTheServerGiveTheirTextsAndButtons) {
    struct Case {
        const char* name;
        std::string reply;
        QString text;
        bool offered;
    };
    const Case cases[] = {
        {"newer tool, any text after the 9", "HTTP/1.1 200 OK\r\n\r\n9<html>x", kOffer, true},
        {"none newer", "HTTP/1.1 200 OK\r\n\r\n3", kNoUpdate, false},
        {"no version asked", "HTTP/1.1 200 OK\r\n\r\n5", kNoUpdate, false},
        {"an HTML page", "HTTP/1.1 404 Not Found\r\n\r\n<html>gone</html>", kNoAnswer, false},
        {"a header without a body", "HTTP/1.1 200 OK\r\n\r\n", kNoAnswer, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackPeer server(c.reply);
        openPageAgainst(server.port());
        EXPECT_TRUE(QString::fromStdString(server.received())
                        .startsWith("GET /port/UpgradeTools/?vnum=v3.09 HTTP/1.1\r\n"));
        EXPECT_EQ(page().lbClose->text(), c.text);
        EXPECT_EQ(page().ImageMEEUpd->isVisible(), c.offered);
        EXPECT_EQ(page().ImageMEE_yh->isVisible(), c.offered);
        EXPECT_EQ(page().ImageMEE_p1next->isVisible(), !c.offered);
        EXPECT_FALSE(page().Image_PMD->isVisible());
        EXPECT_EQ(page().lbNotice->text(),
                  c.offered ? "请注意，您在升级前无法再继续使用旧版本。"
                            : "在线升级工具更新完成之前，请不要将手机连接到电脑上。");
        EXPECT_EQ(page().archiveUrl,
                  c.offered ? QStringLiteral("http://127.0.0.1:%1/upload/UpgradeTools/tmp.rar")
                                  .arg(server.port())
                            : QString());
        wizard_.reset();
    }
}

TEST_F(ToolUpdatePage, NoServerOrASilentOneIsNoAnswer) {
    openPageAgainst(closedLoopbackPort());
    EXPECT_EQ(page().lbClose->text(), kNoAnswer);
    wizard_.reset();

    SilentListener silent;
    openPageAgainst(silent.port());  // the header deadline ends the wait
    EXPECT_EQ(page().lbClose->text(), kNoAnswer);
    EXPECT_TRUE(page().ImageMEE_p1next->isVisible());
}

// Started again after rellick refused an update, the tool asks no server and
// offers nothing, so that the same update is not fetched and refused again.
TEST_F(ToolUpdatePage, AfterAFailedUpdateNothingIsOffered) {
    openPageAgainst(closedLoopbackPort(), true);
    EXPECT_EQ(page().lbClose->text(), kNoUpdate);
    EXPECT_FALSE(page().ImageMEEUpd->isVisible());
    EXPECT_TRUE(page().ImageMEE_p1next->isVisible());
}

TEST_F(ToolUpdatePage, ProgressShowsThePercentAndAProportionalBar) {
    LoopbackPeer server("HTTP/1.1 200 OK\r\n\r\n9");
    openPageAgainst(server.port());
    page().ToolHttpGetExProgress(50000, 200000, 0);
    EXPECT_EQ(page().lbpencent->text(), "25");
    EXPECT_EQ(page().Image_processborder->width(), 226);
    EXPECT_EQ(page().Image_processbar->width(), 56);
}

class ToolDownload : public ToolUpdatePage {
  protected:
    void SetUp() override {
        ToolUpdatePage::SetUp();
        writeSmallCatalog(catalog_);
        const auto publicKey = upgrade_server::makeSigningKey(keyFile());
        ASSERT_TRUE(publicKey);
        updateSettings_ = "[UPDATE]\nPublicKey=" +
                          QByteArray::fromStdString(upgrade_server::toBase64(*publicKey)) + "\n";
        signArchiveWith(keyFile());
        ASSERT_TRUE(server_.start());
        openPageAgainst(server_.port());
        ASSERT_EQ(page().lbClose->text(), kOffer);
    }

    // Puts the archive on the server just before the page sees its n-th failure.
    void publishArchiveAtFailure(int failure) {
        page().ToolHttpGetEx.OnError =
            [this, failure, handler = page().ToolHttpGetEx.OnError](THttpGetEx* sender) {
                if (page().downloadRetries.failures() + 1 == failure)
                    catalog_.write("tool/tmp.rar", "archive bytes");
                handler(sender);
            };
    }

    // Runs `change` once the archive is complete, before the page looks at it.
    void onArchiveComplete(std::function<void()> change) {
        page().ToolHttpGetEx.OnComplete =
            [change, handler = page().ToolHttpGetEx.OnComplete](THttpGetEx* sender) {
                change();
                handler(sender);
            };
    }

    std::filesystem::path keyFile() const { return keyFolder_.file("signing.key").toStdString(); }

    // The catalog is signed offline for the archive's bytes; the archive itself is published
    // when a test says.
    void signArchiveWith(const std::filesystem::path& key) {
        catalog_.write("tool/tmp.rar", "archive bytes");
        ASSERT_TRUE(upgrade_server::signCatalog(catalog_.path().toStdString(),
                                                *upgrade_server::readSigningKey(key))
                        .failure.empty());
        QFile::remove(catalog_.file("tool/tmp.rar"));
    }

    TempFolder catalog_;
    TempFolder keyFolder_;
    upgrade_server::UpgradeServer server_{catalog_.path().toStdString()};
};

TEST_F(ToolDownload, FifteenFailuresThenASuccessHandOverToRellick) {
    publishArchiveAtFailure(15);
    page().ImageMEEUpdClick();
    const QString restarting = "在线升级工具升级包下载完成，即将重启软件！";
    ASSERT_TRUE(
        processEventsUntil([this, &restarting] { return page().lbClose->text() == restarting; }));
    // The text stays up for the whole wait before rellick takes over.
    QElapsedTimer shown;
    shown.start();
    EXPECT_TRUE(started_.empty());
    ASSERT_TRUE(processEventsUntil([this] { return !started_.empty(); }));
    const auto wait = session().clock.scaled(std::chrono::milliseconds(4500));
    EXPECT_GE(shown.elapsed(), wait.count() * 9 / 10);  // seen a moment after it began

    EXPECT_EQ(page().downloadRetries.failures(), 16);
    EXPECT_EQ(folder_.read("Tool_Temp/tmp.rar"), "archive bytes");
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_TRUE(started_[0].program.endsWith("/rellick"));
    EXPECT_EQ(started_[0].arguments, QStringList({"x", "Tool_Temp/tmp.rar", "-oTool_Temp/data"}));
    EXPECT_EQ(QDir(started_[0].workingFolder), QDir(home()));
    EXPECT_EQ(page().lbClose->text(), restarting);
    EXPECT_EQ(page().lbpencent->text(), "100");
    EXPECT_FALSE(page().ImageMEE_close->isEnabled());
    EXPECT_TRUE(session().quitFlag);
    EXPECT_FALSE(wizard_->frmMain->isVisible());
    EXPECT_FALSE(exitCode_);  // a normal end, not the quit sequence
    EXPECT_TRUE(asked_.isEmpty());
}

// Without rellick nothing would install the update or start a tool again:
// the warning, and the old tool goes on to the phone check page.
TEST_F(ToolDownload, AMissingRellickWarnsAndTheOldToolGoesOn) {
    catalog_.write("tool/tmp.rar", "archive bytes");
    session().processes.startDetached = [](const QString&, const QStringList&, const QString&) {
        return false;
    };
    page().ImageMEEUpdClick();
    ASSERT_TRUE(processEventsUntil([this] { return wizard_->frmStepOne->isVisible(); }));
    // The phone check may already have begun and spoken in the same turn of events.
    ASSERT_FALSE(asked_.isEmpty());
    EXPECT_EQ(asked_.first(), kFailed);
    EXPECT_FALSE(exitCode_);
}

class UnsignedUpdate;

struct UnsignedCase {
    const char* name;
    std::function<void(UnsignedUpdate&)> arrange;
};

class UnsignedUpdate : public ToolDownload, public testing::WithParamInterface<UnsignedCase> {
  public:
    using ToolDownload::catalog_;
    using ToolDownload::folder_;
    using ToolDownload::keyFolder_;
    using ToolDownload::onArchiveComplete;
    using ToolDownload::page;
    using ToolDownload::server_;
    using ToolDownload::signArchiveWith;
};

void PrintTo(const UnsignedCase& c, std::ostream* out) { *out << c.name; }

// Without a valid signature nothing reaches rellick: the warning, then the old
// tool starts again through toolresart.
TEST_P(UnsignedUpdate, IsRefusedAndTheOldToolStartsAgain) {
    catalog_.write("tool/tmp.rar", "archive bytes");
    GetParam().arrange(*this);
    page().ImageMEEUpdClick();
    ASSERT_TRUE(processEventsUntil([this] { return exitCode_.has_value(); }));

    EXPECT_EQ(asked_, QStringList{kFailed});
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_TRUE(started_[0].program.endsWith("/toolresart"));
    EXPECT_EQ(QDir(started_[0].workingFolder), QDir(home()));
    EXPECT_TRUE(session().quitFlag);
    EXPECT_FALSE(QFile::exists(home("Tool_Temp/tmp.rar")));
    EXPECT_TRUE(page().ImageMEE_lost->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    ToolDownload, UnsignedUpdate,
    testing::Values(UnsignedCase{"SignedByAnotherKey",
                                 [](UnsignedUpdate& self) {
                                     const auto otherKey =
                                         self.keyFolder_.file("other.key").toStdString();
                                     ASSERT_TRUE(upgrade_server::makeSigningKey(otherKey));
                                     self.signArchiveWith(otherKey);
                                     self.catalog_.write("tool/tmp.rar", "archive bytes");
                                 }},
                    UnsignedCase{"ChangedOnTheWay",
                                 [](UnsignedUpdate& self) {
                                     self.onArchiveComplete([&self] {
                                         self.folder_.write("Tool_Temp/tmp.rar", "archive bytez");
                                     });
                                 }},
                    UnsignedCase{"NoSignatureToBeHad",
                                 [](UnsignedUpdate& self) {
                                     self.onArchiveComplete([&self] { self.server_.stop(); });
                                 }}),
    [](const testing::TestParamInfo<UnsignedCase>& info) { return info.param.name; });

// GETs of the file named by path that reached the server; the size query is one of them.
int getsOf(const upgrade_server::UpgradeServer& server, const std::string& path) {
    int gets = 0;
    for (const std::string& request : server.requests())
        gets += request.starts_with("GET " + path + " ") ? 1 : 0;
    return gets;
}

const std::string kArchivePath = "/upload/UpgradeTools/tmp.rar";
const std::string kSignaturePath = kArchivePath + ".sig";

// No tool is larger than its cap, no signature longer than 64 bytes: a larger one is a failed
// update, refused as soon as its size is known, before its body (or the signature after it)
// is asked for.
TEST_F(ToolDownload, DownloadsOverTheirCapsAreRefusedBeforeTheirBody) {
    // Serves the signature file as it lies in its catalog: 65 bytes.
    TempFolder unsignedCatalog;
    upgrade_server::UpgradeServer unsignedServer{unsignedCatalog.path().toStdString()};
    ASSERT_TRUE(unsignedServer.start());
    const struct {
        const char* what;
        std::function<void()> arrange;
        const upgrade_server::UpgradeServer& server;
        std::string path;
        int gets;  // of path on server, all told
    } cases[] = {
        {"an archive announced over the cap",
         [this] {
             QFile archive(catalog_.file("tool/tmp.rar"));
             ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
             ASSERT_TRUE(archive.resize(selfupdate::kToolArchiveCap + 1));  // sparse
         },
         server_, kArchivePath, 1},
        {"an archive received over the cap",
         [this] {
             catalog_.write("tool/tmp.rar", "archive bytes");
             onArchiveComplete([this] {
                 QFile archive(home("Tool_Temp/tmp.rar"));
                 ASSERT_TRUE(archive.resize(selfupdate::kToolArchiveCap + 1));
             });
         },
         server_, kSignaturePath, 0},
        {"a signature announced over 64 bytes",
         [this, &unsignedServer, &unsignedCatalog] {
             catalog_.write("tool/tmp.rar", "archive bytes");
             unsignedCatalog.write("tool/tmp.rar.sig", QByteArray(65, 's'));
             const QString elsewhere = QString::fromStdString(unsignedServer.baseUrl()) +
                                       QString::fromStdString(kArchivePath);
             onArchiveComplete([this, elsewhere] { page().archiveUrl = elsewhere; });
         },
         unsignedServer, kSignaturePath, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        page().ImageMEEUpdClick();
        ASSERT_TRUE(processEventsUntil([this] { return exitCode_.has_value(); }));

        EXPECT_EQ(getsOf(c.server, c.path), c.gets);
        EXPECT_EQ(asked_, QStringList{kFailed});
        ASSERT_EQ(started_.size(), 1u);
        EXPECT_TRUE(started_[0].program.endsWith("/toolresart"));
        EXPECT_FALSE(QFile::exists(home("Tool_Temp/tmp.rar")));
        EXPECT_TRUE(page().ImageMEE_lost->isVisible());

        wizard_.reset();
        exitCode_.reset();
        asked_.clear();
        started_.clear();
        server_.clearRequests();
        unsignedServer.clearRequests();
        openPageAgainst(server_.port());
        ASSERT_EQ(page().lbClose->text(), kOffer);
    }
}

TEST_F(ToolDownload, TheSixteenthFailureWarnsOnceAndQuits) {
    page().ImageMEEUpdClick();
    ASSERT_TRUE(processEventsUntil([this] { return exitCode_.has_value(); }));

    EXPECT_EQ(exitCode_, 0);
    EXPECT_EQ(asked_, QStringList{kFailed});
    EXPECT_EQ(page().downloadRetries.failures(), 16);
    EXPECT_TRUE(started_.empty());
    EXPECT_TRUE(QDir(home("Tool_Temp")).exists());
    EXPECT_FALSE(QFile::exists(home("Tool_Temp/tmp.rar")));
    EXPECT_TRUE(page().ImageMEE_lost->isVisible());
}

TEST_F(ToolUpdatePage, CloseButtonAsksAccordingToTheState) {
    LoopbackPeer offering("HTTP/1.1 200 OK\r\n\r\n9");
    openPageAgainst(offering.port());
    QMetaObject::invokeMethod(page().ImageMEE_close, "clicked");
    EXPECT_TRUE(asked_.isEmpty());  // an offer is left at once
    EXPECT_EQ(exitCode_, 0);
    wizard_.reset();
    exitCode_.reset();

    LoopbackPeer answering("HTTP/1.1 200 OK\r\n\r\n3");
    openPageAgainst(answering.port());
    answerDialogs(false);
    QMetaObject::invokeMethod(page().ImageMEE_close, "clicked");
    EXPECT_EQ(asked_, QStringList{"升级尚未完成，您确定要退出在线升级工具吗？"});
    EXPECT_FALSE(exitCode_);

    page().toolState = TfrmStartStep::Checking;
    answerDialogs(true);
    QMetaObject::invokeMethod(page().ImageMEE_close, "clicked");
    EXPECT_EQ(asked_.last(), "您确定要取消最新软件版本的检查吗？");
    EXPECT_EQ(exitCode_, 0);
}

TEST_F(ToolUpdatePage, NextGoesToThePhoneCheckAndASystemCloseBackToWelcome) {
    LoopbackPeer answering("HTTP/1.1 200 OK\r\n\r\n3");
    openPageAgainst(answering.port());
    QMetaObject::invokeMethod(page().ImageMEE_p1next, "clicked");
    EXPECT_TRUE(wizard_->frmStepOne->isVisible());
    EXPECT_FALSE(page().isVisible());

    shell::handOver(wizard_->frmStepOne.get(), &page());
    page().close();
    EXPECT_TRUE(wizard_->frmMain->isVisible());
    EXPECT_EQ(wizard_->frmMain->lbCaption1->text(), "正在退出在线升级工具...");
    EXPECT_FALSE(exitCode_);
    // The close asks the welcome page to stop the phone worker on the way out.
    EXPECT_TRUE(processEventsUntil([this] { return session().workerStopped.load(); }));
}

// The check waits a second after the page is shown, and the work folders are
// emptied before it, whatever the answer: an update left half unpacked by an
// earlier run must not reach rellick later.
TEST_F(ToolUpdatePage, TheCheckComesASecondAfterTheShowOnEmptiedWorkFolders) {
    folder_.write("Tool_Temp/data/kestrup", "left by an earlier update");
    folder_.write("Temp/package.7z", "left by an earlier upgrade");
    std::atomic<bool> emptiedFirst{false};
    LoopbackPeer answering([this, &emptiedFirst](int, const std::string&) {
        emptiedFirst = QDir(home("Tool_Temp/data")).isEmpty() && QDir(home("Temp")).isEmpty();
        return std::string("HTTP/1.1 200 OK\r\n\r\n3");
    });
    QElapsedTimer sinceShow;
    sinceShow.start();
    // Long enough to tell the delay from the time the page takes anyway.
    openPageAgainst(answering.port(), false, 0.3);
    const auto delay = session().clock.scaled(std::chrono::milliseconds(1000));
    EXPECT_GE(sinceShow.elapsed(), delay.count() * 9 / 10);
    EXPECT_TRUE(emptiedFirst);
    EXPECT_EQ(page().lbClose->text(), kNoUpdate);
}

// A run that never quit may have left a whole package in the work folders: they are
// emptied aside, the page answering meanwhile, and the server is asked only after.
TEST_F(ToolUpdatePage, TheWorkFoldersAreEmptiedAsideBeforeTheCheck) {
    folder_.write("Temp/package.7z", "left by an earlier upgrade");
    std::atomic<int> questions{0};
    LoopbackPeer answering([&questions](int, const std::string&) {
        ++questions;
        return std::string("HTTP/1.1 200 OK\r\n\r\n3");
    });
    folder_.write(
        "Kestrup.ini",
        QStringLiteral("[SERVER]\nUpgrade=127.0.0.1:%1\n").arg(answering.port()).toUtf8());
    startWizard();
    session().clock = platform::Clock(0.05);
    HeldAside held;
    shell::handOver(wizard_->frmMain.get(), &page());

    // Well past the check's delay (50 ms here).
    EXPECT_TRUE(windowAnswers(500)) << "the window did not answer";
    EXPECT_TRUE(QFile::exists(home("Temp/package.7z"))) << "emptied on the window's thread";
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(page().toolState, TfrmStartStep::Checking);
    EXPECT_TRUE(page().Image_PMD->isVisible());

    held.release();
    ASSERT_TRUE(processEventsUntil([this] { return page().toolState != TfrmStartStep::Checking; }));
    EXPECT_TRUE(QDir(home("Temp")).isEmpty());
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(page().lbClose->text(), kNoUpdate);
}

}  // namespace
