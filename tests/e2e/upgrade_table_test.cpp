// Whole upgrades through the real programs, one row per way an upgrade can go.
// After every row the phone keeps its protected data, or the records to repair
// it exist and the tool said so.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <unistd.h>
#include <QThread>
#include <functional>

#include "loopback_peer.h"
#include "support/small_disk.h"
#include "upgrade_bench.h"

namespace {

using Walk = UpgradeBench::Walk;

const QString kDownloadFailed =
    QStringLiteral("升级包下载失败。请选择【重试】重启软件，重试升级。");
const QString kUpdateFailed = QStringLiteral("在线升级工具升级失败，请重新升级!");
const QString kNoRoom =
    QStringLiteral("磁盘空间不足，手机未改动。请清理磁盘后选择【重试】重试升级。");
const QString kDataFilesIncomplete = QStringLiteral("部分数据文件未能拷入手机，详见升级日志。");
const QString kForcedClose = QStringLiteral("您确定要强行关闭在线升级工具吗？");
const QString kRepairQuestion = QStringLiteral("无法检测到手机，并且在本地发现升级失败信息");
const QString kBackupFailed = QStringLiteral("手机参数备份失败，手机未改动");
const QString kAnotherPhone = QStringLiteral("检测到另一部手机");
const QString kPhoneIdentified = QStringLiteral("text lbbanbenhao: ");
const QString kNoAnswer = QStringLiteral("查询没有得到回应，请检查您的网络！！");
const QString kCheckFailed = QStringLiteral("检测失败，请检查");
// What CalData's disk has left when the tool starts: less than the record
// file that the backup writes there, which fills it half way.
constexpr qint64 kCalDataLeftFree = 8 * 1024;
// The window is truly blocked (a wait on a network, a process or a lock) when it does not
// answer this long; no loaded machine or sanitizer build comes near it by chance. How
// long it blocks at most (250 ms) is the upgrade benchmark's figure.
constexpr qint64 kLargestLagMs = 2000;

struct Expected {
    QString lastPage;
    QStringList said;  // each is part of some line of the walk
    QString phoneVersion;
    bool successRecord = false;
    bool failureRecord = false;
    bool desktopBackup = false;
    int starts = 1;
    // The work folders (Temp) are in the bench's program folder; a row that
    // moves them elsewhere checks them itself.
    bool workFoldersHere = true;
    // The check page's warning that asks for a re-plug came up.
    bool replugAsked = false;
};

struct Row {
    const char* name;
    const char* phoneVersion;
    std::function<Walk(UpgradeBench&)> scenario;
    Expected expected;
    QStringList phoneOptions = {};  // for phonesim create
};

// Marks the test skipped; the test body sees IsSkipped().
void skip(const QString& why) { GTEST_SKIP() << why.toStdString(); }

void append(Walk& walk, const Walk& later) {
    walk.lines += later.lines;
    walk.errors += later.errors;
    walk.killed = walk.killed || later.killed;
    walk.stalled = walk.stalled || later.stalled;
}

// The autopilot leaves the retry page by its exit button unless told to retry.
UpgradeBench::RunOptions retrying() {
    UpgradeBench::RunOptions options;
    options.environment.insert("KESTRUP_AUTOPILOT_RESULT", "retry");
    return options;
}

// The failure page's promise: once its cause is taken away (`mend`, when the
// page shows), 【重试】 starts the tool again, which finds the phone as it is,
// with no re-plug, and upgrades it.
UpgradeBench::RunOptions retryingOnceMended(const std::function<void()>& mend) {
    UpgradeBench::RunOptions options = retrying();
    options.onLine = [mend, mended = false](const QString& line) mutable {
        if (mended || line != "page frmStepfour") return;
        mended = true;
        mend();
    };
    return options;
}

Walk plainUpgrade(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    return bench.run();
}

// A barcode too short to give a Bluetooth address: the phone keeps the one it had.
Walk keepsItsBluetoothAddress(UpgradeBench& bench) {
    const QString before = bench.phoneState().value("bt address");
    EXPECT_EQ(before.size(), 12) << "phonesim state shows no Bluetooth address";
    EXPECT_NE(before, "000000000000");
    Walk walk = plainUpgrade(bench);
    EXPECT_EQ(bench.phoneState().value("bt address").toStdString(), before.toStdString());
    return walk;
}

Walk withPhoneFault(UpgradeBench& bench, const QMap<QString, QString>& faults,
                    const UpgradeBench::RunOptions& options = {}) {
    for (auto fault = faults.begin(); fault != faults.end(); ++fault)
        EXPECT_TRUE(bench.setFault(fault.key(), fault.value()));
    EXPECT_TRUE(bench.startServer());
    return bench.run(options);
}

// The log says which server did not answer and how.
Walk noServer(UpgradeBench& bench) {
    bench.pointAtNoServer();
    Walk walk = bench.run();
    EXPECT_TRUE(walk.errors.contains(QRegularExpression(
        "kestrup.phonecheck: server: ask http://[^ ]+/port/UpdateFiles/[^ ]+: no connection")))
        << walk.transcript().toStdString();
    return walk;
}

Walk packageServerFailing(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    EXPECT_TRUE(bench.servePackageFrom({"--html-error", "503"}));
    Walk walk = bench.run();
    int packageGets = 0;
    for (const QString& request : bench.serverRequests())
        if (request.startsWith("GET /packages/")) ++packageGets;
    EXPECT_EQ(packageGets, 16) << bench.serverRequests().join('\n').toStdString();
    return walk;
}

Walk packageServerFailingThenBack(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    EXPECT_TRUE(bench.servePackageFrom({"--html-error", "503"}));
    return bench.run(retryingOnceMended([&bench] {
        bench.takePackageServerDown();
        EXPECT_TRUE(bench.bringPackageServerBack());
    }));
}

// A server's options that spread sending `file` over about three seconds.
QStringList sendingInThreeSeconds(const QString& file) {
    return {"--rate", QString::number(std::max<qint64>(1, QFileInfo(file).size() / 3))};
}

// The package server (rate-limited, so that the download takes a while) goes
// away for `outage` in the middle of the download; `retry`: the failure page's
// 【重试】 once it is back.
Walk packageServerAway(UpgradeBench& bench, std::chrono::milliseconds outage, bool retry) {
    EXPECT_TRUE(bench.startServer());
    const QStringList slow = sendingInThreeSeconds(bench.packageOf(UpgradeBench::kNewer));
    EXPECT_TRUE(bench.servePackageFrom(slow));
    bool away = false;
    bool back = false;
    UpgradeBench::RunOptions options = retry ? retrying() : UpgradeBench::RunOptions{};
    options.onLine = [&, slow](const QString& line) {
        if (!away && line.startsWith("progress ") && line.section(' ', 1, 1).toInt() >= 20) {
            away = true;
            bench.takePackageServerDown();
            QThread::msleep(static_cast<unsigned long>(outage.count()));
            if (!retry) back = bench.bringPackageServerBack(slow);
        }
        if (retry && !back && line == "page frmStepfour") back = bench.bringPackageServerBack();
    };
    Walk walk = bench.run(options);
    EXPECT_TRUE(away && back) << walk.transcript().toStdString();
    return walk;
}

// Once the package server is back for good, the retried download goes on from its part file.
Walk packageServerGoneThenBackForTheRetry(UpgradeBench& bench) {
    Walk walk = packageServerAway(bench, std::chrono::milliseconds(0), true);
    EXPECT_TRUE(bench.requestHeaders().contains(QRegularExpression("Range: ?bytes=[1-9]")))
        << "the retried download began again from the first byte";
    return walk;
}

// The server goes away for a second while the tool update downloads.
Walk toolServerBlinks(UpgradeBench& bench) {
    EXPECT_TRUE(bench.offerToolUpdate(false));
    const QStringList slow = sendingInThreeSeconds(bench.toolArchive());
    EXPECT_TRUE(bench.startServer(slow));
    bool blinked = false;
    UpgradeBench::RunOptions options;
    options.onLine = [&](const QString& line) {
        if (blinked || !line.startsWith("progress ") || line.section(' ', 1, 1).toInt() < 10)
            return;
        bench.takeServerDown();
        QThread::msleep(1000);
        blinked = bench.bringServerBack(slow);
    };
    Walk walk = bench.run(options);
    EXPECT_TRUE(blinked) << walk.transcript().toStdString();
    QFile next(bench.nextToolFile());
    EXPECT_TRUE(next.open(QIODevice::ReadOnly));
    EXPECT_TRUE(bench.read("kestrup") == next.readAll()) << "the signed update was not installed";
    return walk;
}

// The newer package as the catalog offers it.
QByteArray newerPackage(const UpgradeBench& bench) {
    QFile package(bench.packageOf(UpgradeBench::kNewer));
    EXPECT_TRUE(package.open(QIODevice::ReadOnly));
    return package.readAll();
}

// The server offers the first half of the newer package; the whole one is returned.
QByteArray offerHalfThePackage(UpgradeBench& bench) {
    const QByteArray whole = newerPackage(bench);
    bench.replacePackage(UpgradeBench::kNewer, whole.left(whole.size() / 2));
    return whole;
}

Walk damagedPackage(UpgradeBench& bench) {
    offerHalfThePackage(bench);
    EXPECT_TRUE(bench.startServer());
    Walk walk = bench.run();
    EXPECT_TRUE(walk.errors.contains("package refused: "))
        << walk.transcript().toStdString();
    return walk;
}

Walk damagedPackageThenMended(UpgradeBench& bench) {
    const QByteArray whole = offerHalfThePackage(bench);
    EXPECT_TRUE(bench.startServer());
    return bench.run(
        retryingOnceMended([&bench, whole] { bench.replacePackage(UpgradeBench::kNewer, whole); }));
}

Walk hostilePackage(UpgradeBench& bench) {
    EXPECT_TRUE(bench.addToPackage(UpgradeBench::kNewer, "../Kestrup.ini",
                                   "[SERVER]\nList=hostile.example\n"));
    EXPECT_TRUE(bench.startServer());
    Walk walk = bench.run();
    EXPECT_FALSE(bench.read("Kestrup.ini").contains("hostile"));
    EXPECT_TRUE(walk.errors.contains("package refused")) << walk.transcript().toStdString();
    return walk;
}

// Runs the tool and expects that nothing of the flash thread reached the phone: no
// application-layer open for the backup, no flash.
Walk runExpectingThePhoneUntouched(UpgradeBench& bench, UpgradeBench::RunOptions options = {}) {
    QStringList touches;
    const auto alsoOnLine = options.onLine;
    options.onLine = [&](const QString& line) {
        if (line.startsWith("trace meta_app 6 ") || line.startsWith("trace brom 10 "))
            touches << line;
        if (alsoOnLine) alsoOnLine(line);
    };
    Walk walk = bench.run(options);
    EXPECT_TRUE(touches.isEmpty()) << touches.join('\n').toStdString();
    return walk;
}

// One flipped byte inside the packed images: the archive lists fine, only the unpack fails.
Walk packageFailingItsCrc(UpgradeBench& bench) {
    QByteArray bytes = newerPackage(bench);
    bytes[bytes.size() / 3] = static_cast<char>(bytes[bytes.size() / 3] ^ 0x55);
    bench.replacePackage(UpgradeBench::kNewer, bytes);
    EXPECT_TRUE(bench.startServer());
    Walk walk = runExpectingThePhoneUntouched(bench);
    // 7z's own status stops it, not a later check that a damaged unpack happens to fail;
    // the log says why in 7z's words. Which word depends on where the byte lands in the
    // compressed stream, and the place moves with the package's size, which the files'
    // times in its header change from one build of it to the next.
    EXPECT_TRUE(walk.errors.contains(QRegularExpression(
        "package refused: run 7z x -t7z Temp/[^ ]+ -oTemp: exit code 2: "
        "ERROR: (CRC Failed|Data Error) : ")))
        << walk.transcript().toStdString();
    return walk;
}

// Temp on a disk with room for the package, which fills while the package is checked and
// unpacked: the room check or 7z itself stops it, whichever meets the full disk first.
// `retry`: room is made once the failure page shows, and 【重试】 pressed.
Walk diskFillsDuringTheUnpack(UpgradeBench& bench, bool retry) {
    const qint64 packageBytes = QFileInfo(bench.packageOf(UpgradeBench::kNewer)).size();
    // Room for the package and its unpacked files, counted in whole pages as tmpfs does.
    SmallDisk temp(bench.programFolder() + "/Temp", 4 * packageBytes + 1024 * 1024);
    if (!temp.mounted()) {
        skip("no tmpfs for Temp: " + temp.problem());
        return {};
    }
    EXPECT_TRUE(bench.startServer());
    // Until room is made, the disk is full again whenever a download completes.
    bool roomMade = false;
    const auto makeRoom = [&] {
        roomMade = true;
        temp.removeFillers();
    };
    UpgradeBench::RunOptions options =
        retry ? retryingOnceMended(makeRoom) : UpgradeBench::RunOptions{};
    const auto mendOnLine = options.onLine;
    options.onLine = [&](const QString& line) {
        if (!roomMade && line.startsWith("progress 100")) temp.fillLeaving(4096);
        if (mendOnLine) mendOnLine(line);
    };
    Walk walk = retry ? bench.run(options) : runExpectingThePhoneUntouched(bench, options);
    const QStringList said = walk.lines.filter("text Label4: ");
    EXPECT_TRUE(said.filter(kNoRoom).size() + said.filter(kDownloadFailed).size() > 0)
        << walk.transcript().toStdString();
    return walk;
}

// The scatter file names an image the package lacks: the upgrade stops before the phone's
// parameters are saved or the phone is let go.
Walk scatterNamingAMissingImage(UpgradeBench& bench) {
    EXPECT_TRUE(bench.removeFromPackage(UpgradeBench::kNewer, "FAT.bin"));
    EXPECT_TRUE(bench.startServer());
    return runExpectingThePhoneUntouched(bench);
}

// The firmware stage fails; once the retry page is up the fault is gone, so the
// restarted tool can repair the phone.
Walk flashFailsLaterThenRetry(UpgradeBench& bench) {
    EXPECT_TRUE(bench.setFault("flash_stage", "firmware"));
    EXPECT_TRUE(bench.setFault("flash_percent", "50"));
    EXPECT_TRUE(bench.startServer());
    UpgradeBench::RunOptions options = retrying();
    options.onLine = [&bench](const QString& line) {
        if (line == "page frmStepfour") bench.clearFaults();
    };
    return bench.run(options);
}

// An upgrade that failed in the boot loader left the records; the phone no
// longer answers in META mode, and the next start offers the repair.
Walk repairOnNextStart(UpgradeBench& bench) {
    Walk walk = withPhoneFault(bench, {{"flash_stage", "bootloader"}, {"flash_percent", "37"}});
    EXPECT_EQ(walk.lastPage().toStdString(), "frmStepfive");
    if (walk.stalled) return walk;
    EXPECT_TRUE(bench.clearFaults());
    append(walk, bench.run());
    return walk;
}

// After a walk killed at `where`: the faults cleared, the phone plugged in
// afresh, the tool started again on the same program folder.
Walk startAgainAfterTheKill(UpgradeBench& bench, Walk walk, const char* where) {
    EXPECT_TRUE(walk.killed) << where << " never came";
    if (!walk.killed) return walk;
    EXPECT_TRUE(bench.clearFaults());
    EXPECT_TRUE(bench.replug());
    append(walk, bench.run());
    return walk;
}

// Where a walk is killed: a phone fault that holds the tool there long enough, and the
// line that shows it got there (once one of `after` has come, when any are given).
struct KillPoint {
    const char* where;
    const char* faultKey;
    const char* faultValue;
    QStringList after;
    QString linePrefix;
    QString lineSuffix;
};

// Killed at the point, then started again on the same program folder with the phone
// plugged in afresh.
Walk killedThenStartedAgain(UpgradeBench& bench, const KillPoint& kill) {
    EXPECT_TRUE(bench.setFault(kill.faultKey, kill.faultValue));
    EXPECT_TRUE(bench.startServer());
    bool reached = kill.after.isEmpty();
    UpgradeBench::RunOptions options;
    options.onLine = [&](const QString& line) {
        for (const QString& before : kill.after) reached = reached || line.startsWith(before);
        if (reached && line.startsWith(kill.linePrefix) && line.endsWith(kill.lineSuffix))
            bench.killPrograms();
    };
    return startAgainAfterTheKill(bench, bench.run(options), kill.where);
}

// Once the flash has finished (after the backup's folder save) and before the restore could
// reconnect: the reconnect fault holds it back long enough.
const KillPoint kAtTheEndOfTheFlash{"the end of the flash", "reconnect", "1011",
                                    {"trace meta_dll 873", "trace meta_dll 877"},
                                    "trace brom 10 ", "-> 0"};
// Right after the restore's folder load, which holds the tool until then.
const KillPoint kAtTheFolderLoad{"the folder load", "pause_after", "meta_dll:875", {},
                                 "trace meta_dll 875 ", ""};

// The phone leaves the bus at `step`; once the retry page is up it is plugged
// in again and the retry restarts the tool, which repairs it.
Walk unpluggedAtThenPluggedInAgain(UpgradeBench& bench, const QString& step) {
    EXPECT_TRUE(bench.setFault("unplug_at", step));
    EXPECT_TRUE(bench.startServer());
    UpgradeBench::RunOptions options = retrying();
    options.onLine = [&bench](const QString& line) {
        if (line != "page frmStepfour") return;
        bench.clearFaults();
        bench.plug();
    };
    return bench.run(options);
}

// Halfway through the firmware stage: the firmware is damaged, and the log says where the
// flash stopped and the library's word for it.
Walk unpluggedDuringTheFlash(UpgradeBench& bench) {
    Walk walk = unpluggedAtThenPluggedInAgain(bench, "brom:10");
    EXPECT_TRUE(walk.errors.contains(QRegularExpression(
        "flash through port \\d+: the library's status -?[1-9]\\d*; boot-loader at 100 %")))
        << walk.transcript().toStdString();
    return walk;
}

// The owner closes the window while the phone is being flashed and then thinks better of it.
Walk closeCancelledDuringTheFlash(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    UpgradeBench::RunOptions options;
    options.environment.insert("KESTRUP_AUTOPILOT_CLOSE_AT", "正在安装软件到手机");
    options.environment.insert("KESTRUP_AUTOPILOT_CANCEL", kForcedClose);
    return bench.run(options);
}

// What someone else's phone on the bus must keep: everything. The tool does
// not even connect to it.
struct OtherPhone {
    QString protectedData;
    QString version;
    QString flashes;
    qsizetype connects = 0;
};

OtherPhone otherPhoneNow(const UpgradeBench& bench) {
    const auto state = bench.otherPhoneState();
    QFile trace(bench.otherPhoneFolder() + "/trace.log");
    const QString calls = trace.open(QIODevice::ReadOnly) ? QString::fromUtf8(trace.readAll()) : "";
    return {state.value("protected data"), state.value("version"), state.value("flashes"),
            calls.count("meta_dll 722 ")};
}

void expectOtherPhoneUnchanged(const UpgradeBench& bench, const OtherPhone& before) {
    const OtherPhone after = otherPhoneNow(bench);
    EXPECT_FALSE(before.protectedData.isEmpty());
    EXPECT_EQ(after.protectedData.toStdString(), before.protectedData.toStdString());
    EXPECT_EQ(after.version.toStdString(), before.version.toStdString());
    EXPECT_EQ(after.flashes.toStdString(), before.flashes.toStdString());
    EXPECT_EQ(after.connects, before.connects);
}

// Someone else's phone is plugged in while the offer shows: the upgrade stops
// before the flash, and neither phone is touched.
Walk secondPhoneAtTheOffer(UpgradeBench& bench) {
    EXPECT_TRUE(bench.plugOtherPhone() && bench.unplugOtherPhone());
    EXPECT_TRUE(bench.startServer());
    bool plugged = false;
    bool flashed = false;
    OtherPhone before;
    UpgradeBench::RunOptions options;
    options.onLine = [&](const QString& line) {
        flashed = flashed || line.startsWith("trace brom 10 ");
        if (plugged || !line.startsWith(kPhoneIdentified)) return;
        plugged = bench.plugOtherPhone();
        before = otherPhoneNow(bench);
    };
    Walk walk = bench.run(options);
    EXPECT_TRUE(plugged);
    EXPECT_FALSE(flashed);
    expectOtherPhoneUnchanged(bench, before);
    return walk;
}

// Someone else's phone is plugged in while the upgraded one is flashed (the
// flash run holds the tool once it is done, so that the plug comes before the
// reconnect on any machine): the upgrade says so, waits for it to go, then
// restores the upgraded phone.
Walk secondPhoneDuringTheFlash(UpgradeBench& bench) {
    EXPECT_TRUE(bench.plugOtherPhone() && bench.unplugOtherPhone());
    EXPECT_TRUE(bench.setFault("pause_after", "brom:10"));
    EXPECT_TRUE(bench.startServer());
    bool plugged = false;
    bool unplugged = false;
    OtherPhone before;
    UpgradeBench::RunOptions options;
    options.onLine = [&](const QString& line) {
        if (!plugged && line.startsWith("trace brom 10 ")) {
            plugged = bench.plugOtherPhone();
            before = otherPhoneNow(bench);
        }
        if (plugged && !unplugged && line.startsWith("text Label3: " + kAnotherPhone))
            unplugged = bench.unplugOtherPhone();
    };
    Walk walk = bench.run(options);
    EXPECT_TRUE(unplugged) << "the upgrade never said that it waits for the other phone";
    expectOtherPhoneUnchanged(bench, before);
    return walk;
}

// Phone A's restore is cut short (unplugged at the custom-item write). Phone B
// of the same model is then upgraded: it is never offered A's record. Then A
// comes back and its own records finish its restore.
Walk twoPhonesOneRecord(UpgradeBench& bench) {
    EXPECT_TRUE(bench.setFault("unplug_at", "meta_dll:1044:2"));
    EXPECT_TRUE(bench.startServer());
    Walk walk = bench.run();
    EXPECT_EQ(walk.lastPage().toStdString(), "frmStepfour");
    EXPECT_TRUE(bench.clearFaults());

    EXPECT_TRUE(bench.plugOtherPhone());
    const OtherPhone otherBefore = otherPhoneNow(bench);
    const Walk other = bench.run();
    EXPECT_TRUE(other.boxes(kRepairQuestion).isEmpty()) << other.transcript().toStdString();
    EXPECT_EQ(other.lastPage().toStdString(), "Form_OK") << other.transcript().toStdString();
    EXPECT_EQ(otherPhoneNow(bench).protectedData.toStdString(),
              otherBefore.protectedData.toStdString());
    EXPECT_TRUE(bench.unplugOtherPhone());

    EXPECT_TRUE(bench.plug());
    append(walk, bench.run());
    return walk;
}

// The library refuses the folder load: every item goes back one by one.
Walk restoredByTheDetailedPath(UpgradeBench& bench) {
    bool calBlockWritten = false;
    UpgradeBench::RunOptions options;
    options.onLine = [&](const QString& line) {
        calBlockWritten = calBlockWritten || line.startsWith("trace meta_app 15 ");
    };
    Walk walk = withPhoneFault(bench, {{"folder_load", "1"}}, options);
    EXPECT_TRUE(calBlockWritten) << "the detailed restore did not run";
    return walk;
}

// The records an earlier upgrade of this phone left when it stopped before its
// flash, each with its own bytes.
QMap<QString, QByteArray> earlierRecords(const QString& imei) {
    return {
        {"CalData/UPD_" + imei + ".ini",
         "[PhoneType]\nPhoneType=Z8\n[PerVerInfo]\nPerVerInfo=V0.9\n[IMEI1]\nIMEI1=" +
             imei.toUtf8() + "\n[IMEI2]\nIMEI2=\n[FlashStarted]\nFlashStarted=0\n"},
        {"CalData/ITEMS0_" + imei + ".ini", "[NVRAM]\nNVRAM_EF_CUST_ZEL_UPGRADE_BACKUP_LID=0a0b\n"},
        {"CalData/COM0_" + imei + ".ini", "[cal_block]\nData=0102\n"},
        {"CalData/backup0_" + imei + "/cal_block", QByteArray(2000, 'e')},
        {"CalData/backup0_" + imei + "/backup.ini", "[backup]\nmodel=Z8\nimeis=1\ncomplete=1\n"},
        {"ApcTabel/COM0_Apc.ini", "[APC_BAND0]\nLevel=3\n"},
    };
}

// CalData on a small disk of its own, holding an earlier upgrade's records,
// fills up during the backup: the phone is not flashed, the retry page says
// why, and every earlier record stays as it was.
Walk calDataFillsDuringTheBackup(UpgradeBench& bench) {
    QString why;
    if (!bench.putCalDataOnSmallDisk(256 * 1024, &why)) {
        skip("no tmpfs for CalData: " + why);
        return {};
    }
    const QMap<QString, QByteArray> earlier = earlierRecords(bench.phoneState().value("imei1"));
    for (auto record = earlier.begin(); record != earlier.end(); ++record)
        EXPECT_TRUE(bench.write(record.key(), record.value()));
    EXPECT_TRUE(bench.fillCalDataLeaving(kCalDataLeftFree));
    EXPECT_TRUE(bench.startServer());
    Walk walk = bench.run();
    for (auto record = earlier.begin(); record != earlier.end(); ++record)
        EXPECT_TRUE(bench.read(record.key()) == record.value()) << record.key().toStdString();
    // The log names the file the library could not fill.
    EXPECT_TRUE(walk.errors.contains("backup: save the detailed backup into " +
                                     bench.programFolder() + "/CalData/"))
        << walk.transcript().toStdString();
    return walk;
}

// The same full CalData, emptied once the failure page shows: 【重试】 upgrades the phone.
Walk calDataFullThenRoomMade(UpgradeBench& bench) {
    QString why;
    if (!bench.putCalDataOnSmallDisk(256 * 1024, &why)) {
        skip("no tmpfs for CalData: " + why);
        return {};
    }
    EXPECT_TRUE(bench.fillCalDataLeaving(kCalDataLeftFree));
    EXPECT_TRUE(bench.startServer());
    return bench.run(retryingOnceMended([&bench] { EXPECT_TRUE(bench.freeCalData()); }));
}

// Runs the tool against the tool update on offer; `installs`: whether it must be installed.
// Nothing of it stays unpacked either way.
Walk walkTheOfferedToolUpdate(UpgradeBench& bench, bool installs) {
    EXPECT_TRUE(bench.startServer());
    const QByteArray toolBefore = bench.read("kestrup");
    // A refused update starts the old tool again; by then the offer is gone.
    UpgradeBench::RunOptions options;
    options.onLine = [&bench](const QString& line) {
        if (line.startsWith("box ") && line.contains(kUpdateFailed)) bench.withdrawToolUpdate();
    };
    Walk walk = bench.run(options);
    QFile next(bench.nextToolFile());
    EXPECT_TRUE(next.open(QIODevice::ReadOnly));
    const QByteArray installed = bench.read("kestrup");
    if (installs)
        EXPECT_TRUE(installed == next.readAll()) << "the signed update was not installed";
    else
        EXPECT_TRUE(installed == toolBefore) << "a refused update was installed";
    EXPECT_TRUE(bench.entriesOf("Tool_Temp/data").isEmpty());
    return walk;
}

Walk selfUpdate(UpgradeBench& bench, bool tampered) {
    EXPECT_TRUE(bench.offerToolUpdate(tampered));
    return walkTheOfferedToolUpdate(bench, !tampered);
}

// rellick refused the update: its warning, the old tool started again, which finds the
// phone already upgraded.
Expected oldToolGoesOnAfterRellickRefused() {
    Expected expected{"frmStepOne",
                      {"box ZEL在线升级工具: " + kUpdateFailed + " -> OK",
                       "text lbCaption3: 您的软件已为最新版本，暂时无需更新！"},
                      UpgradeBench::kNewer};
    expected.starts = 2;
    return expected;
}

// The requests for the tool archive; one download makes two (its size, its body).
int toolArchiveFetches(const UpgradeBench& bench) {
    return static_cast<int>(
        bench.serverRequests().filter(QRegularExpression("/tmp\\.rar( |$)")).size());
}

// A signed tool older than the running one, offered as newer (the answer comes
// over plain HTTP): refused; the old tool goes on and is not offered it again.
Walk olderSignedToolRefused(UpgradeBench& bench) {
    EXPECT_TRUE(bench.offerToolUpdate(false, "0.3.0.8"));
    EXPECT_TRUE(bench.startServer());
    const QByteArray toolBefore = bench.read("kestrup");
    Walk walk = bench.run();
    EXPECT_TRUE(bench.read("kestrup") == toolBefore) << "an older tool was installed";
    EXPECT_EQ(toolArchiveFetches(bench), 2) << bench.serverRequests().join('\n').toStdString();
    return walk;
}

// The program folder (KESTRUP_HOME) is not the executables' folder: the update
// goes where the tool starts from, and the restarted tool is the new one, not
// offered the update again.
Walk selfUpdateWithTheProgramFolderElsewhere(UpgradeBench& bench) {
    EXPECT_TRUE(bench.offerToolUpdate(false));
    EXPECT_TRUE(bench.startServer());
    UpgradeBench::RunOptions options;
    const QString elsewhere = bench.copyProgramFolderElsewhere();
    options.environment.insert("KESTRUP_HOME", elsewhere);
    Walk walk = bench.run(options);
    EXPECT_TRUE(QDir(elsewhere + "/Temp").exists());
    EXPECT_TRUE(QDir(elsewhere + "/Temp").isEmpty());
    QFile next(bench.nextToolFile());
    EXPECT_TRUE(next.open(QIODevice::ReadOnly));
    EXPECT_TRUE(bench.read("kestrup") == next.readAll()) << "the update did not reach the tool";
    EXPECT_EQ(toolArchiveFetches(bench), 2) << bench.serverRequests().join('\n').toStdString();
    return walk;
}

// Told to cancel the offer, the autopilot declines it as a person would: the
// tool ends and nothing is fetched or installed.
Walk declinedSelfUpdate(UpgradeBench& bench) {
    EXPECT_TRUE(bench.offerToolUpdate(false));
    EXPECT_TRUE(bench.startServer());
    const QByteArray toolBefore = bench.read("kestrup");
    UpgradeBench::RunOptions options;
    options.environment.insert("KESTRUP_AUTOPILOT_CANCEL", "发现最新在线升级工具版本");
    Walk walk = bench.run(options);
    EXPECT_TRUE(bench.read("kestrup") == toolBefore) << "a declined update was installed";
    EXPECT_TRUE(bench.serverRequests().filter("tmp.rar").isEmpty());
    return walk;
}

// The window keeps answering while the slow outside steps run.

// A list server that never completes the connection: the no-answer text comes
// once the question's deadline (10 s, scaled) has passed.
Walk listServerNeverConnecting(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    const FullQueueListener unanswered;
    bench.pointListAt(QStringLiteral("127.0.0.1:%1").arg(unanswered.port()));
    QElapsedTimer sinceAsked;
    qint64 answeredAfter = -1;
    UpgradeBench::RunOptions options;
    options.onLine = [&](const QString& line) {
        if (line.startsWith(kPhoneIdentified)) sinceAsked.start();
        if (line.contains(kNoAnswer) && sinceAsked.isValid()) answeredAfter = sinceAsked.elapsed();
    };
    Walk walk = bench.run(options);
    const qint64 deadline = static_cast<qint64>(10000 * UpgradeBench::kTimeScale);
    EXPECT_GE(answeredAfter, deadline - 50);
    EXPECT_LE(answeredAfter, deadline + 3000);
    return walk;
}

// The owner opens the release notes; their server sends a few bytes a second, so
// they are cut off at the deadline and the upgrade goes on.
Walk notesTrickling(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer({"--notes-rate", "4"}));
    UpgradeBench::RunOptions options;
    options.environment.insert("KESTRUP_AUTOPILOT_PRESS", "ImageMEE_NF");
    Walk walk = bench.run(options);
    EXPECT_TRUE(walk.lines.contains("press ImageMEE_NF")) << walk.transcript().toStdString();
    EXPECT_EQ(bench.serverRequests().filter("t=upinfo").size(), 1);
    return walk;
}

// The package server takes each connection and never says a word: every one of
// the sixteen attempts waits out its stall time.
Walk packageServerSilent(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    const SilentListener silent;
    EXPECT_TRUE(bench.servePackageAt(QStringLiteral("127.0.0.1:%1").arg(silent.port())));
    UpgradeBench::RunOptions options;
    options.stallLimitMs = 120000;
    options.timeLimitMs = 240000;
    return bench.run(options);
}

// A package of 300 MB, stored as it is, is unpacked in full.
Walk largePackage(UpgradeBench& bench) {
    constexpr qsizetype kBytes = 300LL * 1024 * 1024;
    QByteArray bytes(kBytes, Qt::Uninitialized);
    QRandomGenerator generator(20261217);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), kBytes / 4);
    EXPECT_TRUE(bench.addToPackage(UpgradeBench::kNewer, "extra/large.bin", bytes, 0));
    bytes.clear();
    EXPECT_TRUE(bench.startServer());
    return bench.run();
}

// The version read fails until the owner re-plugs the phone, as the check
// time-out's warning asks; then the offer follows.
Walk versionReadFailingUntilReplugged(UpgradeBench& bench) {
    EXPECT_TRUE(bench.setFault("version_read", "1234"));
    EXPECT_TRUE(bench.startServer());
    bool replugged = false;
    UpgradeBench::RunOptions options;
    options.onLine = [&](const QString& line) {
        if (replugged || !line.startsWith("box ") || !line.contains(kCheckFailed)) return;
        // As a person does it: out for a moment, then in again.
        replugged = bench.clearFaults() && bench.unplug();
        QThread::msleep(500);
        replugged = bench.plug() && replugged;
    };
    Walk walk = bench.run(options);
    EXPECT_TRUE(replugged) << walk.transcript().toStdString();
    return walk;
}

// The tool updated itself and started again, and the phone already runs the newer
// firmware: the phone check says so.
Expected nothingNewerAfterTheToolUpdate(bool workFoldersHere = true) {
    Expected expected{"frmStepOne",
                      {"text lbCaption3: 您的软件已为最新版本，暂时无需更新！"},
                      UpgradeBench::kNewer};
    expected.starts = 2;
    expected.workFoldersHere = workFoldersHere;
    return expected;
}

const Row kRows[] = {
    {"ListServerNeverConnecting",
     UpgradeBench::kOlder,
     listServerNeverConnecting,
     {"frmStepOne", {"text lbCaption3: " + kNoAnswer}, UpgradeBench::kOlder}},
    {"NotesTrickling",
     UpgradeBench::kOlder,
     notesTrickling,
     {"Form_OK", {}, UpgradeBench::kNewer, true}},
    {"PackageServerSilent",
     UpgradeBench::kOlder,
     packageServerSilent,
     {"frmStepfour", {"text Label4: " + kDownloadFailed}, UpgradeBench::kOlder}},
    {"LargePackage",
     UpgradeBench::kOlder,
     largePackage,
     {"Form_OK", {}, UpgradeBench::kNewer, true}},
    {"VersionReadFailingUntilReplugged",
     UpgradeBench::kOlder,
     versionReadFailingUntilReplugged,
     {"Form_OK",
      {"box 在线升级: " + kCheckFailed},
      UpgradeBench::kNewer,
      true,
      false,
      false,
      1,
      true,
      true}},
    {"Success", UpgradeBench::kOlder, plainUpgrade, {"Form_OK", {}, UpgradeBench::kNewer, true}},
    {"ShortBarcode",
     UpgradeBench::kOlder,
     keepsItsBluetoothAddress,
     {"Form_OK", {}, UpgradeBench::kNewer, true},
     {"--barcode", "ZEL1234"}},
    {"NoNewerFirmware",
     UpgradeBench::kNewer,
     plainUpgrade,
     {"frmStepOne",
      {"text lbCaption3: 您的软件已为最新版本，暂时无需更新！"},
      UpgradeBench::kNewer}},
    {"ServerDown",
     UpgradeBench::kOlder,
     noServer,
     {"frmStepOne", {"text lbCaption3: " + kNoAnswer}, UpgradeBench::kOlder}},
    {"DownloadFailing16Times",
     UpgradeBench::kOlder,
     packageServerFailing,
     {"frmStepfour", {"text Label4: " + kDownloadFailed}, UpgradeBench::kOlder}},
    {"DamagedPackage",
     UpgradeBench::kOlder,
     damagedPackage,
     {"frmStepfour", {"text Label4: " + kDownloadFailed}, UpgradeBench::kOlder}},
    {"PackageFailingItsCrc",
     UpgradeBench::kOlder,
     packageFailingItsCrc,
     {"frmStepfour", {"text Label4: " + kDownloadFailed}, UpgradeBench::kOlder}},
    {"DiskFillsDuringTheUnpack",
     UpgradeBench::kOlder,
     [](UpgradeBench& bench) { return diskFillsDuringTheUnpack(bench, false); },
     {"frmStepfour", {}, UpgradeBench::kOlder}},
    {"ScatterNamingAMissingImage",
     UpgradeBench::kOlder,
     scatterNamingAMissingImage,
     {"frmStepfour", {"text Label4: " + kDownloadFailed}, UpgradeBench::kOlder}},
    {"HostilePackage",
     UpgradeBench::kOlder,
     hostilePackage,
     {"frmStepfour", {"text Label4: " + kDownloadFailed}, UpgradeBench::kOlder}},
    {"NoBootRomPort",
     UpgradeBench::kOlder,
     [](UpgradeBench& bench) {
         return withPhoneFault(bench, {{"no_brom_port", "1"}});
     },
     {"frmStepfour", {}, UpgradeBench::kOlder, false, true}},
    {"FlashFailsInTheBootLoader",
     UpgradeBench::kOlder,
     [](UpgradeBench& bench) {
         return withPhoneFault(bench, {{"flash_stage", "bootloader"}, {"flash_percent", "37"}});
     },
     {"frmStepfive", {}, UpgradeBench::kOlder, false, true, true}},
    {"CalDataFillsDuringTheBackup",
     UpgradeBench::kOlder,
     calDataFillsDuringTheBackup,
     {"frmStepfour", {"text Label4: " + kBackupFailed}, UpgradeBench::kOlder, false, true}},
    {"FlashFailsLaterAndTheRetryRestartsTheTool",
     UpgradeBench::kOlder,
     flashFailsLaterThenRetry,
     {"Form_OK",
      {"page frmStepfour", kRepairQuestion},
      UpgradeBench::kNewer,
      true,
      false,
      false,
      2}},
    {"RepairOfAPhoneThatRefusesMetaMode",
     UpgradeBench::kOlder,
     repairOnNextStart,
     {"Form_OK",
      {"page frmStepfive", kRepairQuestion},
      UpgradeBench::kNewer,
      true,
      false,
      true,
      2}},
    {"KilledBetweenBackupAndRestore",
     UpgradeBench::kOlder,
     [](UpgradeBench& bench) { return killedThenStartedAgain(bench, kAtTheEndOfTheFlash); },
     {"Form_OK", {kRepairQuestion}, UpgradeBench::kNewer, true, false, false, 2}},
    {"UnpluggedDuringTheFlash",
     UpgradeBench::kOlder,
     unpluggedDuringTheFlash,
     {"Form_OK",
      {"page frmStepfour", kRepairQuestion},
      UpgradeBench::kNewer,
      true,
      false,
      false,
      2}},
    {"DataCopyCutShort",
     UpgradeBench::kOlder,
     [](UpgradeBench& bench) {
         return withPhoneFault(bench, {{"unplug_at", "meta_dll:148:2"}});
     },
     {"Form_OK", {"text lbDataNote: " + kDataFilesIncomplete}, UpgradeBench::kNewer, true}},
    {"SecondPhoneAtTheOffer",
     UpgradeBench::kOlder,
     secondPhoneAtTheOffer,
     {"frmStepfour", {"text Label4: " + kAnotherPhone}, UpgradeBench::kOlder, false, true}},
    {"SecondPhoneDuringTheFlash",
     UpgradeBench::kOlder,
     secondPhoneDuringTheFlash,
     {"Form_OK", {"text Label3: " + kAnotherPhone}, UpgradeBench::kNewer, true}},
    {"TwoPhonesOfOneModelWithOneRecord",
     UpgradeBench::kOlder,
     twoPhonesOneRecord,
     {"Form_OK", {kRepairQuestion}, UpgradeBench::kNewer, true, false, false, 2}},
    {"UnpluggedAtTheCustomItemWrite",
     UpgradeBench::kOlder,
     // After the IMEIs and the Bluetooth record: the custom item is missing.
     [](UpgradeBench& bench) { return unpluggedAtThenPluggedInAgain(bench, "meta_dll:1044:2"); },
     {"Form_OK",
      {"page frmStepfour", kRepairQuestion},
      UpgradeBench::kNewer,
      true,
      false,
      false,
      2}},
    {"KilledRightAfterTheFolderLoad",
     UpgradeBench::kOlder,
     [](UpgradeBench& bench) { return killedThenStartedAgain(bench, kAtTheFolderLoad); },
     {"Form_OK", {kRepairQuestion}, UpgradeBench::kNewer, true, false, false, 2}},
    {"RestoredByTheDetailedPath",
     UpgradeBench::kOlder,
     restoredByTheDetailedPath,
     {"Form_OK", {}, UpgradeBench::kNewer, true}},
    {"CloseCancelledDuringTheFlash",
     UpgradeBench::kOlder,
     closeCancelledDuringTheFlash,
     {"Form_OK",
      {"close frmStepTwo", "box 在线升级: " + kForcedClose + " -> Cancel"},
      UpgradeBench::kNewer,
      true}},
    {"SelfUpdateToANewerSignedTool", UpgradeBench::kNewer,
     [](UpgradeBench& bench) { return selfUpdate(bench, false); },
     nothingNewerAfterTheToolUpdate()},
    {"OlderSignedToolRefused",
     UpgradeBench::kNewer,
     olderSignedToolRefused,
     oldToolGoesOnAfterRellickRefused()},
    {"SelfUpdateWithTheProgramFolderElsewhere", UpgradeBench::kNewer,
     selfUpdateWithTheProgramFolderElsewhere, nothingNewerAfterTheToolUpdate(false)},
    {"SelfUpdateDeclined",
     UpgradeBench::kNewer,
     declinedSelfUpdate,
     {"frmStartStep",
      {"text lbClose: 发现最新在线升级工具版本，是否立即升级？"},
      UpgradeBench::kNewer}},
    {"TamperedUpdateRefused",
     UpgradeBench::kNewer,
     [](UpgradeBench& bench) { return selfUpdate(bench, true); },
     {"frmStepOne",
      {"box 在线升级: " + kUpdateFailed + " -> OK",
       "text lbCaption3: 您的软件已为最新版本，暂时无需更新！"},
      UpgradeBench::kNewer,
      false,
      false,
      false,
      2}},
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class UpgradeTable : public testing::TestWithParam<Row> {};

TEST_P(UpgradeTable, EndsWhereItShouldAndKeepsThePhonesData) {
    const Row& row = GetParam();
    const Expected& expected = row.expected;
    UpgradeBench bench(row.phoneVersion, row.phoneOptions);
    ASSERT_TRUE(bench.ready()) << bench.problem().toStdString();
    const QString protectedBefore = bench.protectedData();
    const QString imei = bench.phoneState().value("imei1");
    ASSERT_FALSE(protectedBefore.isEmpty());

    const Walk walk = row.scenario(bench);
    if (IsSkipped()) return;
    const std::string transcript = walk.transcript().toStdString();

    EXPECT_FALSE(walk.stalled) << transcript;
    EXPECT_EQ(walk.lastPage().toStdString(), expected.lastPage.toStdString()) << transcript;
    EXPECT_EQ(walk.lines.count("exit 0"), expected.starts - (walk.killed ? 1 : 0)) << transcript;
    EXPECT_EQ(walk.starts(), expected.starts) << transcript;
    EXPECT_LE(walk.largestLag(), kLargestLagMs) << transcript;
    for (const QString& said : expected.said)
        EXPECT_TRUE(walk.lines.filter(said).size() > 0) << said.toStdString() << '\n' << transcript;
    for (const QString& box : walk.boxes(kRepairQuestion))
        EXPECT_TRUE(box.endsWith("-> OK")) << box.toStdString();
    EXPECT_EQ(!walk.boxes(kCheckFailed).isEmpty(), expected.replugAsked) << transcript;

    if (expected.workFoldersHere) {
        EXPECT_TRUE(bench.exists("Temp"));
        EXPECT_TRUE(bench.entriesOf("Temp").isEmpty())
            << bench.entriesOf("Temp").join(' ').toStdString();
    }
    const QString version =
        QStringLiteral("%1_%2").arg(UpgradeBench::kModel, expected.phoneVersion);
    EXPECT_EQ(bench.phoneState().value("version").toStdString(), version.toStdString());

    const QStringList records = bench.entriesOf("CalData");
    const QString successRecord = "Success_" + imei + ".ini";
    const QString failureRecord = "UPD_" + imei + ".ini";
    EXPECT_EQ(records.contains(successRecord), expected.successRecord)
        << records.join(' ').toStdString();
    EXPECT_EQ(records.contains(failureRecord), expected.failureRecord)
        << records.join(' ').toStdString();
    EXPECT_EQ(QFile::exists(bench.desktopFolder() + "/" + failureRecord), expected.desktopBackup)
        << "the failure record in the desktop folder of the unrecoverable page's backup";

    const bool toldOfFailure = walk.lastPage() == "frmStepfour" || walk.lastPage() == "frmStepfive";
    const bool dataKept = bench.protectedData() == protectedBefore;
    EXPECT_TRUE(dataKept || (records.contains(failureRecord) && toldOfFailure))
        << "the phone's protected data is lost\n"
        << transcript;
}

// Cancel on the repair question restarts the tool through toolresart: the old
// copy ends, a new one starts and, the records still there, asks again.
TEST(RepairRefused, CancelRestartsTheToolWhichAsksAgain) {
    UpgradeBench bench(UpgradeBench::kOlder);
    ASSERT_TRUE(bench.ready()) << bench.problem().toStdString();
    const Walk failed =
        withPhoneFault(bench, {{"flash_stage", "bootloader"}, {"flash_percent", "37"}});
    ASSERT_EQ(failed.lastPage().toStdString(), "frmStepfive") << failed.transcript().toStdString();
    ASSERT_TRUE(bench.clearFaults());
    const QStringList recordsBefore = bench.entriesOf("CalData");

    UpgradeBench::RunOptions options;
    options.environment.insert("KESTRUP_AUTOPILOT_CANCEL", kRepairQuestion);
    int questions = 0;
    options.onLine = [&](const QString& line) {
        if (line.startsWith("box ") && line.contains(kRepairQuestion) && ++questions == 2)
            bench.killPrograms();
    };
    const Walk walk = bench.run(options);
    const std::string transcript = walk.transcript().toStdString();

    EXPECT_FALSE(walk.stalled) << transcript;
    ASSERT_EQ(walk.boxes(kRepairQuestion).size(), 2) << transcript;
    EXPECT_TRUE(walk.boxes(kRepairQuestion).first().endsWith("-> Cancel"));
    EXPECT_EQ(walk.starts(), 2) << transcript;
    const qsizetype firstEnd = walk.lines.indexOf("exit 0");
    ASSERT_GE(firstEnd, 0) << "the first copy did not end\n" << transcript;
    EXPECT_LT(firstEnd, walk.lines.lastIndexOf("page frmMain")) << transcript;
    EXPECT_EQ(bench.entriesOf("CalData"), recordsBefore) << "the records to repair the phone";
    EXPECT_EQ(
        bench.phoneState().value("version").toStdString(),
        QStringLiteral("%1_%2").arg(UpgradeBench::kModel, UpgradeBench::kOlder).toStdString());
}

// Each failure page that offers 【重试】, its cause taken away while it shows, then
// 【重试】: the restarted tool finds the phone without a re-plug and upgrades it.
Expected upgradedAfterTheRetry(const QString& failureText) {
    QStringList said = {"page frmStepfour"};
    if (!failureText.isEmpty()) said << "text Label4: " + failureText;
    return {"Form_OK", said, UpgradeBench::kNewer, true, false, false, 2};
}

const Row kRetryRows[] = {
    {"DownloadFailing16TimesThenRetry", UpgradeBench::kOlder, packageServerFailingThenBack,
     upgradedAfterTheRetry(kDownloadFailed)},
    {"DamagedPackageThenRetry", UpgradeBench::kOlder, damagedPackageThenMended,
     upgradedAfterTheRetry(kDownloadFailed)},
    {"DiskFillsDuringTheUnpackThenRetry", UpgradeBench::kOlder,
     [](UpgradeBench& bench) { return diskFillsDuringTheUnpack(bench, true); },
     upgradedAfterTheRetry({})},
    {"CalDataFullDuringTheBackupThenRetry", UpgradeBench::kOlder, calDataFullThenRoomMade,
     upgradedAfterTheRetry(kBackupFailed)},
    {"NoBootRomPortThenRetry", UpgradeBench::kOlder,
     [](UpgradeBench& bench) {
         UpgradeBench::RunOptions options =
             retryingOnceMended([&bench] { EXPECT_TRUE(bench.clearFaults()); });
         return withPhoneFault(bench, {{"no_brom_port", "1"}}, options);
     },
     upgradedAfterTheRetry({})},
    // A network that blinks: the pauses between the download's tries outlast it.
    {"PackageServerAwayForASecond",
     UpgradeBench::kOlder,
     [](UpgradeBench& bench) {
         return packageServerAway(bench, std::chrono::milliseconds(1000), false);
     },
     {"Form_OK", {}, UpgradeBench::kNewer, true}},
    {"PackageServerGoneThenBackForTheRetry", UpgradeBench::kOlder,
     packageServerGoneThenBackForTheRetry, upgradedAfterTheRetry(kDownloadFailed)},
    {"ToolServerAwayForASecond", UpgradeBench::kNewer, toolServerBlinks,
     nothingNewerAfterTheToolUpdate()},
};

// --- An attacker on the network path, on the server or on the PC. Every attack ends with the
// phone not flashed and its data intact: on the failure page, or with no offer at all.

// Runs the tool, its server started, against a package someone other than the vendor chose:
// the signature check refuses it before 7z or the phone sees it, and the log says why. The
// tool takes the 7z beside it first: one that notes each run shows 7z never ran.
Walk refusedBeforeTheUnpack(UpgradeBench& bench, const QString& why) {
    const QString trace = bench.programFolder() + "/../7z-runs.txt";
    EXPECT_TRUE(bench.write("7z", "#!/bin/sh\necho \"$*\" >>'" + trace.toUtf8() + "'\nexec '" +
                                      QStandardPaths::findExecutable("7z").toUtf8() + "' \"$@\"\n"));
    QFile::setPermissions(bench.programFolder() + "/7z",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    Walk walk = runExpectingThePhoneUntouched(bench);
    EXPECT_TRUE(walk.errors.contains(
        QRegularExpression("package refused: check the signature of [^ ]+/Temp/[^:]+: " + why)))
        << walk.transcript().toStdString();
    QFile runs(trace);
    EXPECT_FALSE(runs.open(QIODevice::ReadOnly)) << "7z ran: " << runs.readAll().toStdString();
    return walk;
}

QString signatureOf(const UpgradeBench& bench, const QString& version) {
    return bench.packageOf(version) + ".sig";
}

bool replaceFile(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

// The attacker's firmware: one byte of an image changed, packed again into a whole, valid 7z.
Walk firmwareByteChanged(UpgradeBench& bench) {
    const QString staging = bench.programFolder() + "/../attack";
    EXPECT_EQ(QProcess::execute("7z", {"e", "-bd", "-bso0", "-o" + staging,
                                       bench.packageOf(UpgradeBench::kNewer), "FAT.bin"}),
              0);
    QFile image(staging + "/FAT.bin");
    EXPECT_TRUE(image.open(QIODevice::ReadOnly));
    QByteArray bytes = image.readAll();
    EXPECT_FALSE(bytes.isEmpty());
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    EXPECT_TRUE(bench.addToPackage(UpgradeBench::kNewer, "FAT.bin", bytes, 5,
                                   UpgradeBench::Change::OnTheWay));
    EXPECT_EQ(QProcess::execute("7z", {"t", "-bd", "-bso0", bench.packageOf(UpgradeBench::kNewer)}),
              0)
        << "the changed package is not a whole, valid archive";
    EXPECT_TRUE(bench.startServer());
    return refusedBeforeTheUnpack(bench, "the signature does not match");
}

Walk noSignature(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    QFile::remove(signatureOf(bench, UpgradeBench::kNewer));
    return refusedBeforeTheUnpack(bench, "no signature");
}

Walk signedWithAnotherKey(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    EXPECT_TRUE(bench.signCatalog(bench.makeOtherKey("other")));
    return refusedBeforeTheUnpack(bench, "the signature does not match");
}

// The vendor's signature, but of other bytes than those served.
Walk signatureOfOtherBytes(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    const QByteArray genuine = newerPackage(bench);
    bench.replacePackage(UpgradeBench::kNewer, genuine + "other bytes");
    bench.replacePackage(UpgradeBench::kNewer, genuine, UpgradeBench::Change::OnTheWay);
    return refusedBeforeTheUnpack(bench, "the signature does not match");
}

// The t=file answer names the attacker's server, which serves its own package under its own
// key.
Walk packageFromAnAttackersServer(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    EXPECT_TRUE(bench.servePackageFromAttacker());
    return refusedBeforeTheUnpack(bench, "the signature does not match");
}

// A genuine, signed package offered in the place of the newer one, with its genuine
// signature: the older version's, or the newer version of another model.
Walk genuinePackageInTheWrongPlace(UpgradeBench& bench, const QString& package) {
    EXPECT_TRUE(bench.startServer());
    EXPECT_TRUE(replaceFile(package, bench.packageOf(UpgradeBench::kNewer)));
    EXPECT_TRUE(replaceFile(package + ".sig", signatureOf(bench, UpgradeBench::kNewer)));
    return refusedBeforeTheUnpack(bench, "the signature does not match");
}

Walk olderPackageOfferedAsNewer(UpgradeBench& bench) {
    return genuinePackageInTheWrongPlace(bench, bench.packageOf(UpgradeBench::kOlder));
}

Walk anotherModelsPackage(UpgradeBench& bench) {
    const auto other = bench.otherModelsPackage(UpgradeBench::kNewer);
    EXPECT_TRUE(other);
    return genuinePackageInTheWrongPlace(bench, other ? other->first : QString());
}

// The list offers an older version and the phone's own, each with its genuine package.
Walk listOfferingOnlyOlderVersions(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    EXPECT_TRUE(bench.writeCatalogFile(
        QStringLiteral("firmware/%1/list.txt").arg(UpgradeBench::kModel),
        QByteArray("lV0.9&") + UpgradeBench::kOlder + "&"));
    Walk walk = runExpectingThePhoneUntouched(bench);
    EXPECT_TRUE(bench.serverRequests().filter("t=file").isEmpty());
    return walk;
}

// The first part file of the newer package, where the tool will look for it.
QString packagePartFile(const UpgradeBench& bench) {
    return bench.downloadFolder() + "/" + QFileInfo(bench.packageOf(UpgradeBench::kNewer)).fileName() +
           "-0.hpt";
}

// The ETag the server sends for the newer package, which anyone may ask for.
QByteArray packageEtag(UpgradeBench& bench) {
    QProcess curl;
    curl.start("curl", {"-sI", bench.packageUrl(UpgradeBench::kNewer)});
    curl.waitForFinished(10000);
    for (const QByteArray& line : curl.readAllStandardOutput().split('\n'))
        if (line.toLower().startsWith("etag:")) return line.mid(5).trimmed();
    return {};
}

// Another user of the PC puts a whole part of their own, with the server's validator, where
// the download would go on from: it is not continued; the genuine package is fetched.
Walk anotherUsersPartFile(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    const QString part = packagePartFile(bench);
    QDir().mkpath(bench.downloadFolder());
    QFile planted(part);
    EXPECT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.write(QByteArray(newerPackage(bench).size(), 'A'));
    planted.close();
    const QByteArray etag = packageEtag(bench);
    EXPECT_FALSE(etag.isEmpty());
    QFile tag(part + ".tag");
    EXPECT_TRUE(tag.open(QIODevice::WriteOnly));
    tag.write(etag);
    tag.close();
    constexpr uid_t kNobody = 65534;
    for (const QString& file : {part, part + ".tag"})
        EXPECT_EQ(::chown(QFile::encodeName(file).constData(), kNobody, kNobody), 0);
    return bench.run();
}

// A link where the part file will be made, to a file of the owner's: never written through.
Walk linkWhereAPartWillBe(UpgradeBench& bench) {
    EXPECT_TRUE(bench.startServer());
    const QString victim = bench.programFolder() + "/../victim.txt";
    QFile file(victim);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("the owner's own");
    file.close();
    QDir().mkpath(bench.downloadFolder());
    EXPECT_TRUE(QFile::link(victim, packagePartFile(bench)));
    Walk walk = bench.run();
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "the owner's own");
    return walk;
}

// A tool archive, signed, whose listing gives no sizes: a bzip2 stream of many megabytes in
// a few bytes. Refused; the old tool goes on.
Walk toolArchiveWithoutSizes(UpgradeBench& bench) {
    QProcess bzip2;
    bzip2.start("bzip2", {"-9", "-c"});
    bzip2.write(QByteArray(64 * 1024 * 1024, '\0'));
    bzip2.closeWriteChannel();
    EXPECT_TRUE(bzip2.waitForFinished(60000));
    EXPECT_TRUE(bench.offerToolArchive(bzip2.readAllStandardOutput()));
    return walkTheOfferedToolUpdate(bench, false);
}

const Expected kRefusedPackage{
    "frmStepfour", {"text Label4: " + kDownloadFailed}, UpgradeBench::kOlder};

const Row kAttackRows[] = {
    {"FirmwareByteChangedInAValidArchive", UpgradeBench::kOlder, firmwareByteChanged,
     kRefusedPackage},
    {"PackageWithoutASignature", UpgradeBench::kOlder, noSignature, kRefusedPackage},
    {"PackageSignedWithAnotherKey", UpgradeBench::kOlder, signedWithAnotherKey, kRefusedPackage},
    {"SignatureOfOtherBytes", UpgradeBench::kOlder, signatureOfOtherBytes, kRefusedPackage},
    {"PackageFromAnAttackersServer", UpgradeBench::kOlder, packageFromAnAttackersServer,
     kRefusedPackage},
    {"OlderSignedPackageOfferedAsNewer", UpgradeBench::kOlder, olderPackageOfferedAsNewer,
     kRefusedPackage},
    {"SignedPackageOfAnotherModel", UpgradeBench::kOlder, anotherModelsPackage, kRefusedPackage},
    {"AnotherUsersPartFileAndValidator", UpgradeBench::kOlder, anotherUsersPartFile,
     {"Form_OK", {}, UpgradeBench::kNewer, true}},
    {"LinkWhereAPartFileWillBe", UpgradeBench::kOlder, linkWhereAPartWillBe,
     {"Form_OK", {}, UpgradeBench::kNewer, true}},
    {"ToolArchiveWithoutSizes", UpgradeBench::kNewer, toolArchiveWithoutSizes,
     oldToolGoesOnAfterRellickRefused()},
    {"ListOfferingOnlyOlderVersions",
     UpgradeBench::kOlder,
     listOfferingOnlyOlderVersions,
     {"frmStepOne",
      {"text lbCaption3: 您的软件已为最新版本，暂时无需更新！"},
      UpgradeBench::kOlder}},
};

INSTANTIATE_TEST_SUITE_P(WholeUpgrades, UpgradeTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(ThenRetry, UpgradeTable, testing::ValuesIn(kRetryRows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Attacks, UpgradeTable, testing::ValuesIn(kAttackRows),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

}  // namespace
