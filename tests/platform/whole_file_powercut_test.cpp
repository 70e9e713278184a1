#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/whole_file.h"
#include "powercut_disk.h"
#include "support/temp_folder.h"

namespace {

const QByteArray kEarlier = "[IMEI1]\nIMEI1=356938035643809\n";
const QByteArray kNew = "[IMEI1]\nIMEI1=356938035643817\nFlashStarted=1\n";

// A disk holding the earlier record, mounted for one run; cutAt 0 runs without a cut.
struct RecordDisk {
    RecordDisk(const TempFolder& root, long cutAt)
        : backing(root.file(QStringLiteral("disk%1").arg(cutAt))),
          disk((writeEarlier(backing), backing), root.file(QStringLiteral("mnt%1").arg(cutAt)),
               cutAt) {}
    static void writeEarlier(const QString& folder) {
        QDir().mkpath(folder);
        QFile file(folder + "/UPD.ini");
        if (file.open(QIODevice::WriteOnly)) file.write(kEarlier);
    }
    QByteArray afterTheReboot() const {
        QFile file(backing + "/UPD.ini");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : "(none)";
    }
    QString backing;
    PowerCutDisk disk;
};

// Cut at each durability point of the write, the record a reboot finds is the earlier one or
// the new one, whole; from the last point on, the new one.
TEST(WholeFileThroughAPowerCut, IsTheEarlierOrTheNewRecordAtEveryPoint) {
    const TempFolder root;
    RecordDisk whole(root, 0);
    if (!whole.disk.mounted()) GTEST_SKIP() << whole.disk.problem().toStdString();
    ASSERT_TRUE(platform::writeFileWhole(whole.disk.file("UPD.ini"), kNew));
    whole.disk.unmount();
    const long points = whole.disk.points();
    ASSERT_GE(points, 3) << whole.disk.trace().join('\n').toStdString();

    for (long cutAt = 1; cutAt <= points; ++cutAt) {
        SCOPED_TRACE(whole.disk.trace().value(cutAt - 1).toStdString());
        RecordDisk run(root, cutAt);
        ASSERT_TRUE(run.disk.mounted());
        EXPECT_FALSE(platform::writeFileWhole(run.disk.file("UPD.ini"), kNew));
        ASSERT_TRUE(run.disk.waitForCut(10000));
        run.disk.unmount();
        const QByteArray found = run.afterTheReboot();
        EXPECT_TRUE(found == kEarlier || found == kNew) << found.toStdString();
        if (cutAt == points) {
            EXPECT_EQ(found, kNew);
        }
    }
}

// A library writes its record into the prepared name, in a folder the write makes (the
// first upgrade's ApcTabel): cut after the last point, the record is there after the reboot.
TEST(WholeFileThroughAPowerCut, ARecordInAFolderItMadeIsThereAfterTheLastPoint) {
    const auto writeRecord = [](const QString& path) {
        platform::WholeWrites writes;
        QFile prepared(writes.preparedFile(path));
        return prepared.open(QIODevice::WriteOnly) && prepared.write(kNew) == kNew.size() &&
               (prepared.close(), writes.putInPlace());
    };
    const TempFolder root;
    RecordDisk whole(root, 0);
    if (!whole.disk.mounted()) GTEST_SKIP() << whole.disk.problem().toStdString();
    ASSERT_TRUE(writeRecord(whole.disk.file("ApcTabel/COM0_Apc.ini")));
    whole.disk.unmount();
    const long points = whole.disk.points();

    RecordDisk run(root, points);
    ASSERT_TRUE(run.disk.mounted());
    writeRecord(run.disk.file("ApcTabel/COM0_Apc.ini"));
    ASSERT_TRUE(run.disk.waitForCut(10000));
    run.disk.unmount();
    QFile record(run.backing + "/ApcTabel/COM0_Apc.ini");
    ASSERT_TRUE(record.open(QIODevice::ReadOnly)) << whole.disk.trace().join('\n').toStdString();
    EXPECT_EQ(record.readAll(), kNew);
}

}  // namespace
