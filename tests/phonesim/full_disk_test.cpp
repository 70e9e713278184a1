// The stand-ins' saves into the program's files answer a file error on a full
// disk, as the program needs them to: a save that says it succeeded would let
// a phone be flashed without its parameters.

#include <gtest/gtest.h>

#include <QDir>
#include <functional>

#include "core/status.h"
#include "phone_bench.h"
#include "support/small_disk.h"

namespace {

using Fill = std::function<void()>;

struct SaveCase {
    const char* name;
    qint64 leftFree;  // what fill() leaves of the disk
    // Saves into the folder `disk`, which fills up once fill() ran.
    std::function<meta::ChipStatus(PhoneBench&, const QByteArray& disk, const Fill& fill)> save;
};

const QByteArray kFolder = "/backup0_1";

meta::ChipStatus folderSave(PhoneBench& bench, const QByteArray& disk) {
    const QByteArray folder = disk + kFolder;
    const meta::FolderRecord record{"BACKUP.INI", folder.constData(), 0, 1};
    std::int32_t saved = 0;
    return meta::metaSaveFolderBackup(bench.handle(), &record, &saved);
}

const SaveCase kSaves[] = {
    {"ItemIntoItsIniFile", 0,
     [](PhoneBench& b, const QByteArray& disk, const Fill& fill) {
         fill();
         const meta::CalBlock block{};
         return meta::appSaveCalBlock(b.handle(), disk + "/COM0_1.ini", &block);
     }},
    // Some files of the folder fit, the rest do not.
    {"FolderSaveHalfWay", 4 * 4096,
     [](PhoneBench& b, const QByteArray& disk, const Fill& fill) {
         fill();
         return folderSave(b, disk);
     }},
    {"FolderFinish", 0,
     [](PhoneBench& b, const QByteArray& disk, const Fill& fill) {
         EXPECT_EQ(folderSave(b, disk), 0);
         fill();
         meta::FolderFinishBuffer finish;
         return meta::metaFinishFolderBackup(b.handle(), disk + kFolder, &finish);
     }},
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SaveOnAFullDisk : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveOnAFullDisk, AnswersAFileError) {
    PhoneBench bench({"--preset", "full"});
    ASSERT_TRUE(QDir().mkpath(bench.path("disk")));
    SmallDisk disk(bench.path("disk"), 256 * 1024);
    if (!disk.problem().isEmpty())
        GTEST_SKIP() << "no tmpfs to fill: " << disk.problem().toStdString();
    ASSERT_EQ(bench.obtainHandle(), 0);
    ASSERT_EQ(bench.waitAndConnect(), 0);

    const Fill fill = [&disk] { ASSERT_TRUE(disk.fillLeaving(GetParam().leftFree)); };
    EXPECT_EQ(GetParam().save(bench, disk.folder().toUtf8(), fill), phonesim::status::kFileError);
    bench.endMetaMode();
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveOnAFullDisk, ::testing::ValuesIn(kSaves),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
