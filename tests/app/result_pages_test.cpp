/*
 * Drives the wizard's three result pages through the WizardTest fixture: success (Form_OK),
 * failure (frmStepfour) and the backup page (frmStepfive). It checks their layout, the files they
 * read and write under the program folder, and how each ends the tool. Table-driven tests call
 * startCase for each row, so no row sees another's files, messages, opened files or exit code.
 * Tests whose work runs aside keep it stalled with HeldAside, check that the window still answers
 * and that nothing has happened yet, then release it and pump events until the exit code or the
 * idle state shows up.
 */
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTimer>

#include "app/autopilot.h"
#include "app/frmstep5.h"
#include "app/ok_wnd.h"
#include "flash/installpage/frmstep2.h"
#include "held_aside.h"
#include "mouse_events.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "shell/frmstep4.h"
#include "shell/phone_record.h"
#include "support/event_wait.h"
#include "support/private_modes.h"
#include "wizard_fixture.h"

namespace {

// The two notes names differ only in the first letter. The done case that writes b before a
// expects a to be opened, so the choice does not follow the order the files were written.
const QString kNotesOfA = QStringLiteral("a新特征.txt");
const QString kNotesOfB = QStringLiteral("b新特征.txt");

class ResultPages : public WizardTest {
  protected:
    // Both variables are process-wide. If left set, the desktop from setDesktop or the retry
    // choice of the autopilot test would reach whichever test runs next.
    void TearDown() override {
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("KESTRUP_AUTOPILOT_RESULT");
        WizardTest::TearDown();
    }

    // A fresh program folder content and wizard for each case of a table.
    void startCase() {
        // The old wizard is dropped first, so the new one is built against the emptied folder.
        wizard_.reset();
        // Each name is removed both as a folder and as a file, because UI.ini is a file and the
        // rest are folders; whichever call does not fit the entry leaves it alone.
        for (const char* leftOver : {"Temp", "UI", "CalData", "UI.ini"})
            QDir(home(leftOver)).removeRecursively(), QFile::remove(home(leftOver));
        // Cleared so that each row's expectations compare only what that row recorded.
        exitCode_.reset();
        asked_.clear();
        opened_.clear();
        buildWizard();
    }

    // The IMEIs go into the session's phone record; the success page names its record file after
    // the first one, as in CalData/Success_351234567890123.ini.
    void setImeis(const QString& imei1, const QString& imei2) {
        meta::PhoneRecord& phone = session().phones.phoneRecord();
        meta::storeImei(phone.imei1, imei1);
        meta::storeImei(phone.imei2, imei2);
    }

    // The desktop folder as the XDG user folders name it.
    void setDesktop(const QString& desktop) {
        // A user-dirs.dirs line such as XDG_DESKTOP_DIR="/tmp/x/桌面", read once XDG_CONFIG_HOME
        // points at config_, sends the backup to this desktop instead of the user's.
        config_.write("user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\n");
        qputenv("XDG_CONFIG_HOME", config_.path().toUtf8());
    }

    // Lives as long as the fixture, so XDG_CONFIG_HOME names an existing folder until TearDown
    // unsets it.
    TempFolder config_;
};

// The pages' own controls are where the owner expects them.
TEST_F(ResultPages, PlaceTheirControlsAndTexts) {
    buildWizard();
    struct Expected {
        QWidget* page;
        const char* control;
        QRect place;
        const char* text;
    };
    const Expected controls[] = {
        {wizard_->Form_OK.get(), "Label3", {172, 62, 213, 25}, "恭喜，手机升级成功！"},
        {wizard_->Form_OK.get(), "Label2", {207, 155, 84, 21}, "显示新特征"},
        {wizard_->Form_OK.get(), "Image_uncheck", {184, 155, 17, 17}, nullptr},
        {wizard_->Form_OK.get(), "ImageMEE_p1done", {248, 222, 54, 23}, nullptr},
        {wizard_->Form_OK.get(), "ImageMEE_ZEL", {40, 62, 76, 169}, nullptr},
        {wizard_->frmStepfour.get(), "Label3", {177, 58, 104, 25}, "升级失败！"},
        {wizard_->frmStepfour.get(), "ImageMEE_again", {208, 251, 54, 23}, nullptr},
        {wizard_->frmStepfour.get(), "ImageMEE_p1next", {344, 251, 54, 23}, nullptr},
        {wizard_->frmStepfour.get(), "ImageMEE_lost", {170, 168, 227, 13}, nullptr},
        {wizard_->frmStepfive.get(), "ImageMEE1", {144, 123, 116, 24}, nullptr},
        {wizard_->frmStepfive.get(), "ImageMEE2", {336, 182, 99, 24}, nullptr},
        {wizard_->frmStepfive.get(), "ImageMEE_p1next", {360, 275, 54, 23}, nullptr},
        {wizard_->frmStepfive.get(),
         "Label5",
         {3, 153, 430, 34},
         "第二步   利用U盘等移动存储设备将桌面上的名为”ZEL手机升级失败信息”的文件夹拷贝备份。"},
        {wizard_->frmStepfive.get(),
         "Label7",
         {3, 234, 429, 42},
         "备注：如果您在网吧等地方进行升级，没有可用的移动存储设备或电脑不支持U盘功能，您可以将"
         "\"ZEL手机升级失败信息\"文件夹先上传到您的邮箱或其他网络空间进行备份。"},
    };
    // Only the top-left corner and the width are compared, not the height. For example, Form_OK's
    // Label3 must start at (172, 62) and be 213 wide.
    for (const Expected& e : controls) {
        SCOPED_TRACE(e.control);
        auto* control = e.page->findChild<QWidget*>(e.control);
        // An ASSERT here ends the whole test, not just this entry, because the lines below
        // dereference the control.
        ASSERT_TRUE(control);
        EXPECT_EQ(control->geometry().topLeft(), e.place.topLeft());
        EXPECT_EQ(control->width(), e.place.width());
        // Entries with a text must be labels; qobject_cast gives null for anything else.
        if (e.text) {
            EXPECT_EQ(qobject_cast<QLabel*>(control)->text(), QString::fromUtf8(e.text));
        }
    }
    // The tick box starts unticked, with the ticked image hidden. The done cases count their
    // clicks from this state.
    EXPECT_TRUE(wizard_->Form_OK->Image_check->isHidden());
    EXPECT_FALSE(wizard_->Form_OK->Image_uncheck->isHidden());
}

TEST_F(ResultPages, SuccessShowsTheNewFirmwareAndWritesTheSuccessRecord) {
    struct Case {
        const char* databaseFile;  // in Temp; none when empty
        const char* uiIni;         // none when empty
        const char* model;
        const char* version;
        const char* phoneType;
        const char* perVerInfo;
    };
    // Row 2 has no UI.ini mapping, so the model is the bare "A1". Row 3's database file holds no
    // model part, so model and phone type are empty and PerVerInfo is just V2. Row 4 has no
    // database file, so every field is empty.
    const Case cases[] = {
        {"database_A1_V2", "[UIMT]\nA1=ZEL A1\n", "ZEL A1", "V2", "A1", "A1_V2"},
        {"database_A1_V2", "", "A1", "V2", "A1", "A1_V2"},
        {"database_V2", "[UIMT]\nA1=ZEL A1\n", "", "V2", "", "V2"},
        {"", "[UIMT]\nA1=ZEL A1\n", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.databaseFile);
        SCOPED_TRACE(c.uiIni);
        startCase();
        // An empty string is tested by its first character; empty means no such file this row.
        if (*c.databaseFile) folder_.write(QStringLiteral("Temp/") + c.databaseFile, "nvram");
        if (*c.uiIni) folder_.write("UI.ini", c.uiIni);
        setImeis("351234567890123", "351234567890131");
        // A record of an earlier success is rewritten, not added to.
        folder_.write("CalData/Success_351234567890123.ini", "[PhoneType]\nPhoneType=old\n");

        // Showing the page is what fills its labels and writes the success record.
        wizard_->Form_OK->show();

        EXPECT_EQ(wizard_->Form_OK->lbxinghao->text(), QString::fromUtf8(c.model));
        EXPECT_EQ(wizard_->Form_OK->lbbanbenhao->text(), QString::fromUtf8(c.version));
        const platform::IniFile record(home("CalData/Success_351234567890123.ini"));
        // The default "-" makes a missing key fail even where the row expects an empty value.
        EXPECT_EQ(record.readString("PhoneType", "PhoneType", "-"), QString::fromUtf8(c.phoneType));
        EXPECT_EQ(record.readString("PerVerInfo", "PerVerInfo", "-"),
                  QString::fromUtf8(c.perVerInfo));
        EXPECT_EQ(record.readString("IMEI1", "IMEI1"), "351234567890123");
        EXPECT_EQ(record.readString("IMEI2", "IMEI2"), "351234567890131");
        // The IMEIs are the owner's: CalData, made open to all by an earlier version, and
        // the record are not.
        EXPECT_EQ(notPrivate(home("CalData")), "");
    }
}

TEST_F(ResultPages, SuccessShowsThePictureOfTheModelOnlyFromTheUiFolder) {
    // 30×60 differs from the built-in picture's 76×132, so the size alone tells which picture is
    // shown.
    QImage picture(30, 60, QImage::Format_RGB32);
    picture.fill(Qt::red);
    struct Case {
        const char* uiIni;
        QSize shown;
    };
    // In row 2, "UI/../ZEL A1.jpg" resolves to the copy saved directly in the program folder
    // below. A picture does exist there, yet it must not be used. In row 3, ZEL B7 has no picture
    // at all.
    const Case cases[] = {
        {"[UIMT]\nA1=ZEL A1\n", {30, 60}},
        // A name that leads out of UI/ keeps the built-in picture.
        {"[UIMT]\nA1=../ZEL A1\n", {76, 132}},
        {"[UIMT]\nA1=ZEL B7\n", {76, 132}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiIni);
        startCase();
        folder_.write("Temp/database_A1_V2", "nvram");
        folder_.write("UI.ini", c.uiIni);
        // startCase removed UI, so each row makes it again.
        QDir().mkpath(home("UI"));
        ASSERT_TRUE(picture.save(home("UI/ZEL A1.jpg")));
        ASSERT_TRUE(picture.save(home("ZEL A1.jpg")));
        wizard_->Form_OK->show();
        // Both the normal and the current picture must be the chosen one.
        EXPECT_EQ(wizard_->Form_OK->ImageMEE_ZEL->NormalPicture().size(), c.shown);
        EXPECT_EQ(wizard_->Form_OK->ImageMEE_ZEL->Picture().size(), c.shown);
    }
}

TEST_F(ResultPages, SuccessRecordIsNeverWrittenOutsideCalData) {
    buildWizard();
    // An IMEI read from the phone that would climb out of CalData.
    QDir().mkpath(home("CalData/Success_x"));
    setImeis("x/../../evil", "");
    wizard_->Form_OK->show();
    EXPECT_FALSE(QFileInfo::exists(home("evil.ini")));
    // No file may appear directly in CalData either. Success_x is a folder, so entryList(Files)
    // skips it.
    EXPECT_TRUE(QDir(home("CalData")).entryList(QDir::Files).isEmpty());
}

TEST_F(ResultPages, DoneOpensTheFirstReleaseNotesWhenTickedOrForA583AndQuits) {
    struct Case {
        const char* model;
        int boxClicks;
        QStringList notes;
        QString opened;  // copied into the program folder and opened; none when empty
        bool noNotesMessage;
    };
    // boxClicks 0 leaves the box unticked, 1 ticks it, 2 ticks and unticks it. ZEL583 opens its
    // notes without a tick. Ticking with only a .doc note, or ZEL583 with no notes, gives the
    // no-notes message instead.
    const Case cases[] = {
        {"ZEL A1", 0, {kNotesOfA}, {}, false},
        {"ZEL A1", 1, {kNotesOfB, kNotesOfA, QStringLiteral("readme.txt")}, kNotesOfA, false},
        {"ZEL A1", 2, {kNotesOfA}, {}, false},
        {"ZEL A1", 1, {QStringLiteral("新特征.doc")}, {}, true},
        {"ZEL583", 0, {kNotesOfB}, kNotesOfB, false},
        {"ZEL583", 0, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        SCOPED_TRACE(c.boxClicks);
        startCase();
        folder_.write("Temp/database_A1_V2", "nvram");
        folder_.write("UI.ini", "[UIMT]\nA1=" + QByteArray(c.model) + "\n");
        for (const QString& name : c.notes) folder_.write("Temp/" + name, "notes " + name.toUtf8());
        TForm_OK& page = *wizard_->Form_OK;
        page.show();

        // Clicks whichever image is showing, so each click toggles the tick.
        for (int i = 0; i < c.boxClicks; ++i)
            click(page.Image_check->isHidden() ? page.Image_uncheck : page.Image_check);
        click(page.ImageMEE_p1done);

        // Done finishes asynchronously, so events are pumped until an exit code arrives.
        ASSERT_TRUE(processEventsUntil([this] { return exitCode_.has_value(); }));
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(opened_.isEmpty()) << opened_.join(' ').toStdString();
        } else {
            // The file opened is a copy in the program folder, not the one in Temp. Temp must be
            // empty afterwards, so opening from there would leave nothing to read.
            EXPECT_EQ(opened_, QStringList{home(c.opened)});
            EXPECT_EQ(folder_.read(c.opened), "notes " + c.opened.toUtf8());
        }
        // Exact comparison: any extra message fails the row.
        EXPECT_EQ(asked_, c.noNotesMessage ? QStringList{"无新特征"} : QStringList{});
        EXPECT_EQ(exitCode_, 0);
        EXPECT_TRUE(session().quitFlag);
        EXPECT_TRUE(QDir(home("Temp")).isEmpty());
    }
}

// The package chose the notes' size: they are copied aside, the page answering meanwhile,
// and the tool quits once they are opened; a second press meanwhile does nothing more.
TEST_F(ResultPages, DoneCopiesTheReleaseNotesAsideThenOpensThemAndQuits) {
    folder_.write("Temp/database_A1_V2", "nvram");
    folder_.write("Temp/" + kNotesOfA, "notes");
    buildWizard();
    TForm_OK& page = *wizard_->Form_OK;
    page.show();
    click(page.Image_uncheck);
    // Until release is called, the test expects the aside copy not to have finished.
    HeldAside held;

    click(page.ImageMEE_p1done);
    // The window must respond within 300 ms while the copy is stalled. The second click then
    // checks that a repeated press starts nothing more.
    const bool answered = windowAnswers(300);
    click(page.ImageMEE_p1done);
    EXPECT_TRUE(answered) << "the window did not answer";
    EXPECT_FALSE(QFile::exists(home(kNotesOfA))) << "copied on the window's thread";
    EXPECT_TRUE(opened_.isEmpty());
    EXPECT_FALSE(exitCode_);
    // The page reports itself busy until the copy, open and exit are done.
    EXPECT_FALSE(page.isIdle());

    held.release();
    ASSERT_TRUE(processEventsUntil([this] { return exitCode_.has_value(); }));
    // Extra pumping gives any second copy or open started by the repeated press time to show up as
    // a second entry in opened_.
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(opened_, QStringList{home(kNotesOfA)});
    EXPECT_EQ(folder_.read(kNotesOfA), "notes");
    EXPECT_EQ(exitCode_, 0);
}

TEST_F(ResultPages, FailureShowsWhatTheUpgradeRecordHoldsAndTheReasonGiven) {
    buildWizard();
    shell::UpgradeRecord upgrade;
    upgrade.modelName = "ZEL A1";
    upgrade.version = "V2_B03";
    upgrade.percentShown = 37;
    // The failure is handed over before showing, and the page renders it on show; percentShown 37
    // appears as the text "37".
    wizard_->frmStepfour->showFailure(upgrade, TfrmStepTwo::kDownloadFailedText);

    wizard_->frmStepfour->show();

    EXPECT_EQ(wizard_->frmStepfour->lbpencent->text(), "37");
    EXPECT_EQ(wizard_->frmStepfour->lbxinghao->text(), "ZEL A1");
    EXPECT_EQ(wizard_->frmStepfour->lbbanbenhao->text(), "V2_B03");
    EXPECT_EQ(wizard_->frmStepfour->Label4->text(), TfrmStepTwo::kDownloadFailedText);
}

TEST_F(ResultPages, RetryEmptiesTheWorkFoldersThenStartsToolresartAndQuits) {
    buildWizard();
    folder_.write("Temp/package.7z", "package");
    folder_.write("Tool_Temp/data/flag", "x");
    QStringList started;
    bool emptiedBeforeStart = false;
    // Checked at the moment of start: the quit flag must already be set and both work folders
    // emptied, or the flag stays false.
    session().processes.startDetached = [&](const QString& program, const QStringList& arguments,
                                            const QString&) {
        started.append(program);
        EXPECT_TRUE(arguments.isEmpty());
        emptiedBeforeStart = session().quitFlag && QDir(home("Temp")).isEmpty() &&
                             QDir(home("Tool_Temp/data")).isEmpty();
        return true;
    };
    wizard_->frmStepfour->show();

    click(wizard_->frmStepfour->ImageMEE_again);

    EXPECT_EQ(started, QStringList{platform::executableFolder() + "toolresart"});
    EXPECT_TRUE(emptiedBeforeStart);
    EXPECT_EQ(exitCode_, 0);
}

TEST_F(ResultPages, ExitButtonsQuitWithoutRestarting) {
    buildWizard();
    int starts = 0;
    // Always returns true while counting starts. A count of 0 at the end shows that no exit button
    // restarted anything.
    session().processes.startDetached = [&](const QString&, const QStringList&, const QString&) {
        return ++starts > 0;
    };
    // The exit and close buttons of three pages, each expected to end with code 0 and an empty
    // Temp.
    for (TImageMEE* exit :
         {wizard_->frmStepfour->ImageMEE_p1next, wizard_->frmStepfive->ImageMEE_p1next,
          wizard_->Form_OK->ImageMEE_close, wizard_->frmStepfour->ImageMEE_close}) {
        SCOPED_TRACE(exit->parentWidget()->objectName().toStdString());
        exitCode_.reset();
        // Temp is refilled before each button, so each one must empty it again.
        folder_.write("Temp/package.7z", "package");
        exit->window()->show();
        click(exit);
        EXPECT_EQ(exitCode_, 0);
        EXPECT_TRUE(QDir(home("Temp")).isEmpty());
    }
    EXPECT_EQ(starts, 0);
}

TEST_F(ResultPages, DesktopBackupCopiesCalDataAndSaysHowItWent) {
    struct Case {
        const char* name;
        bool hasCalData;
        QStringList records;  // files below CalData
        bool desktopIsAFile;
        const char* message;
    };
    // The last row makes the desktop path a plain file, so the copy folder cannot be made there.
    // The failure message is expected and no record is copied.
    const Case cases[] = {
        {"empty CalData", true, {}, false, "备份信息到桌面成功."},
        {"records",
         true,
         {"UPD_351234567890123.ini", "Success_1.ini", "backup/nvram.bin", "各地售后电话.txt"},
         false,
         "备份信息到桌面成功."},
        {"no CalData", false, {}, false, "备份信息到桌面失败."},
        {"desktop cannot hold folders", true, {"UPD_1.ini"}, true, "备份信息到桌面失败."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startCase();
        // A fresh desktop for each row, so no row's backup carries into the next.
        TempFolder desktopParent;
        const QString desktop = desktopParent.file("桌面");
        if (c.desktopIsAFile) {
            desktopParent.write("桌面", "not a folder");
        } else {
            QDir().mkpath(desktop);
            // An older backup: its files are overwritten.
            desktopParent.write("桌面/ZEL手机升级失败信息/Success_1.ini", "older");
        }
        setDesktop(desktop);
        if (c.hasCalData) QDir().mkpath(home("CalData"));
        for (const QString& file : c.records)
            folder_.write("CalData/" + file, "record " + file.toUtf8());
        wizard_->frmStepfive->show();

        click(wizard_->frmStepfive->ImageMEE1);

        // The backup reports its result asynchronously, so events are pumped until a message
        // arrives.
        ASSERT_TRUE(processEventsUntil([this] { return !asked_.isEmpty(); }));
        EXPECT_EQ(asked_, QStringList{QString::fromUtf8(c.message)});
        for (const QString& file : c.records) {
            EXPECT_EQ(desktopParent.read("桌面/ZEL手机升级失败信息/" + file),
                      c.desktopIsAFile ? QByteArray() : "record " + file.toUtf8())
                << file.toStdString();
        }
        EXPECT_FALSE(exitCode_) << "the page stays open";
        // Failure rows made no copy, so the mode checks apply only to successful ones.
        if (c.desktopIsAFile || !c.hasCalData) continue;
        // Copied from a CalData an earlier version left open to all, into a folder an
        // earlier copy made: the copy is the owner's alone, the older file in it too.
        const QString copy = desktopParent.file("桌面/ZEL手机升级失败信息");
        EXPECT_EQ(modeOf(copy), "0700");
        // For the empty-CalData row, this list is just Success_1.ini, the older file. Even it must
        // end up 0600.
        for (const QString& file : c.records + QStringList{"Success_1.ini"})
            EXPECT_EQ(modeOf(copy + "/" + file), "0600") << file.toStdString();
        EXPECT_EQ(notPrivate(copy), "");
    }
}

// CalData grows with every phone: the copy runs aside, the page answers meanwhile, and a
// second press while it runs starts no second copy.
TEST_F(ResultPages, DesktopBackupRunsAsideAndSaysOnceHowItWent) {
    TempFolder desktop;
    setDesktop(desktop.path());
    folder_.write("CalData/backup/nvram.bin", "calibration");
    buildWizard();
    TfrmStepfive& page = *wizard_->frmStepfive;
    page.show();
    HeldAside held;

    click(page.ImageMEE1);
    const bool answered = windowAnswers(300);
    click(page.ImageMEE1);
    EXPECT_TRUE(answered) << "the window did not answer";
    EXPECT_FALSE(QFile::exists(desktop.file("ZEL手机升级失败信息/backup/nvram.bin")))
        << "copied on the window's thread";
    EXPECT_TRUE(asked_.isEmpty());
    // Busy while the stalled copy is pending; the repeated press must not start a second copy.
    EXPECT_FALSE(page.isIdle());

    held.release();
    ASSERT_TRUE(processEventsUntil([&page] { return page.isIdle(); }));
    processEventsUntil([] { return false; }, 200);
    EXPECT_EQ(asked_, QStringList{"备份信息到桌面成功."});
    EXPECT_EQ(desktop.read("ZEL手机升级失败信息/backup/nvram.bin"), "calibration");
    // Once the backup has ended, the page's forward button moves from the backup button to exit.
    EXPECT_EQ(page.forwardButton(), page.ImageMEE_p1next);
}

TEST_F(ResultPages, ServicePointListIsOpenedOrReportedMissing) {
    buildWizard();
    wizard_->frmStepfive->show();
    click(wizard_->frmStepfive->ImageMEE2);
    // With no service list in CalData, only the message appears and nothing is opened.
    EXPECT_EQ(asked_, QStringList{"售后电话清单已经丢失\n"});
    EXPECT_TRUE(opened_.isEmpty());

    asked_.clear();
    folder_.write("CalData/各地售后电话.txt", "北京 010-12345678\n");
    click(wizard_->frmStepfive->ImageMEE2);
    EXPECT_TRUE(asked_.isEmpty());
    EXPECT_EQ(opened_, QStringList{home("CalData/各地售后电话.txt")});
}

// The product's copies held 255 characters; longer paths must reach the right files.
TEST_F(ResultPages, PathsLongerThan255CharactersAreUsedWhole) {
    // deep alone is 1+120+1+120+3 = 245 characters. Adding "/Temp/a新特征.txt" (14) gives at least
    // 259, over 255, whatever folder_'s path is.
    const QString deep = QStringLiteral("/") + QString(120, 'p') + QStringLiteral("/") +
                         QString(120, 'q') + QStringLiteral("/程序");
    const QString longHome = folder_.path() + deep;
    const QString longDesktop = folder_.path() + QStringLiteral("/desk") + deep;
    ASSERT_GT(longHome.size() + QStringLiteral("/Temp/a新特征.txt").size(), 255);
    QDir().mkpath(longHome);
    QDir().mkpath(longDesktop);
    qputenv("KESTRUP_HOME", longHome.toUtf8());
    // mid(1) drops the leading slash, so the path is taken below folder_.
    folder_.write(deep.mid(1) + "/Temp/" + kNotesOfA, "long notes");
    folder_.write(deep.mid(1) + "/CalData/UPD_1.ini", "long record");
    setDesktop(longDesktop);
    buildWizard();

    wizard_->frmStepfive->show();
    click(wizard_->frmStepfive->ImageMEE1);
    ASSERT_TRUE(processEventsUntil([this] { return !asked_.isEmpty(); }));
    EXPECT_EQ(asked_, QStringList{"备份信息到桌面成功."});
    EXPECT_EQ(folder_.read("desk" + deep + "/ZEL手机升级失败信息/UPD_1.ini"), "long record");

    wizard_->Form_OK->show();
    click(wizard_->Form_OK->Image_uncheck);
    click(wizard_->Form_OK->ImageMEE_p1done);
    ASSERT_TRUE(processEventsUntil([this] { return exitCode_.has_value(); }));
    // The notes are opened from their copy in the long home folder, so both the copy and the open
    // use the whole path.
    EXPECT_EQ(opened_, QStringList{longHome + "/" + kNotesOfA});
    EXPECT_EQ(folder_.read(deep.mid(1) + "/" + kNotesOfA), "long notes");
}

TEST_F(ResultPages, AutopilotGoesOnFromEachResultPageSoThatEveryWalkEnds) {
    buildWizard();
    // Before any backup, the backup page goes forward to its backup button, and afterwards to
    // exit. The walk therefore backs up once and then leaves.
    EXPECT_EQ(wizard_->Form_OK->forwardButton(), wizard_->Form_OK->ImageMEE_p1done);
    EXPECT_EQ(wizard_->frmStepfive->forwardButton(), wizard_->frmStepfive->ImageMEE1);
    TempFolder desktop;
    setDesktop(desktop.path());
    wizard_->frmStepfive->ImageMEE1Click();
    // ImageMEE1Click only starts the backup, so the page is still busy right after it.
    EXPECT_FALSE(wizard_->frmStepfive->isIdle()) << "exit pressed before the backup's message";
    ASSERT_TRUE(processEventsUntil([this] { return wizard_->frmStepfive->isIdle(); }));
    EXPECT_EQ(wizard_->frmStepfive->forwardButton(), wizard_->frmStepfive->ImageMEE_p1next);
    EXPECT_EQ(wizard_->frmStepfour->forwardButton(), wizard_->frmStepfour->ImageMEE_p1next);
    // The failure page reads this variable each time it is asked: exit by default, the retry
    // button when set to "retry".
    qputenv("KESTRUP_AUTOPILOT_RESULT", "retry");
    EXPECT_EQ(wizard_->frmStepfour->forwardButton(), wizard_->frmStepfour->ImageMEE_again);
}

// The walk presses done and reports the notes it would open instead of opening them.
TEST_F(ResultPages, AutopilotReportsTheOpenOfTheReleaseNotes) {
    folder_.write("Temp/database_A1_V2", "nvram");
    // ZEL583 opens its notes without the tick, so the walk reaches the open by pressing done
    // alone.
    folder_.write("UI.ini", "[UIMT]\nA1=ZEL583\n");
    folder_.write("Temp/" + kNotesOfA, "notes");
    buildWizard();
    QStringList lines;
    const auto pages = wizard_->pages();
    // The autopilot writes each of its lines through this callback, so the test can look for "open
    // …" and "exit 0".
    shell::Autopilot autopilot(session(), {pages.begin(), pages.end()}, {},
                               [&lines](const QString& line) { lines.append(line); });

    wizard_->Form_OK->show();

    ASSERT_TRUE(processEventsUntil([&] { return lines.contains("exit 0"); }, 5000))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains("open " + home(kNotesOfA)));
    // The walk reports the open instead of performing it, so nothing reaches opened_.
    EXPECT_TRUE(opened_.isEmpty());
}

}  // namespace
