// What a flash blanks: the parameter store the program's backup and restore must bring back.

#include <gtest/gtest.h>

#include <QDir>

#include "core/templates.h"
#include "phone_bench.h"

namespace {

const QStringList kFull = {"--preset", "full"};

// Every calibration file and NVRAM item is blank after a flash; the radio
// record keeps the firmware's settings without an address.
TEST(ProtectedData, FlashBlanksTheParameterStore) {
    PhoneBench bench(kFull);
    const QString before = bench.phone().protectedDigest();
    ASSERT_EQ(bench.obtainHandle(), 0);
    ASSERT_EQ(bench.waitAndConnect(), 0);
    bench.endMetaMode();
    PhoneBench::Progress progress;
    ASSERT_EQ(bench.flash(bench.prepareFlash(bench.writePackage({})), &progress), 0);

    const phonesim::Phone phone = bench.phone();
    EXPECT_NE(phone.protectedDigest(), before);
    const QDir cal(phone.folder() + "/cal");
    ASSERT_FALSE(cal.entryList(QDir::Files).isEmpty());
    for (const QString& name : cal.entryList(QDir::Files))
        EXPECT_EQ(phone.readCal(name).count('\0'), phone.readCal(name).size())
            << name.toStdString();
    const QStringList items = phone.listSetting("nvram_items");
    ASSERT_EQ(items.size(), 10);
    for (const QString& item : items) {
        const QByteArray blank = item == phonesim::btRadioItem(18)
                                     ? phonesim::packBtRadio(phonesim::defaultBtRadio())
                                     : QByteArray(phone.readItem(item).size(), '\0');
        EXPECT_EQ(phone.readItem(item), blank) << item.toStdString();
    }
}

}  // namespace
