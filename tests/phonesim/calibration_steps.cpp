/*
 * Backs up a phone's calibration and identity data through the meta calls and later writes it
 * back, along two routes. backup runs the detailed route first: it reads each block into members
 * and saves them to ini files under the program folder. It then runs the folder route, which has
 * the phone store a backup folder, and only that route decides backup's result. restore tries the
 * folder route first and falls back to the detailed one. Restoring writes the values that backup
 * left in the members, so backup must run first on the same object. last_ carries the latest
 * status between steps, and leftOut_ names the writes to skip.
 */
#include "calibration_steps.h"

#include <QDir>
#include <QFile>
#include <cstring>

#include "chipdefs/nvram_items.h"
#include "core/rules.h"
#include "core/templates.h"

namespace {

using chiplib::nvram::kCustomItem;
const char* const kImeiLocation = "META_MISC_GetIMEILocation_r";

// A byte becomes the signed value of its low three bits.
std::uint8_t throughSignTable(std::uint8_t byte) {
    // Example: 5 gives 5 - 8 = -3, stored as 253, while 2 stays 2. keepLowBits undoes this before
    // writing, since 253 & 7 = 5.
    const int low = byte & 7;
    return static_cast<std::uint8_t>(low < 4 ? low : low - 8);
}

template <std::size_t N>
void convertBytes(std::array<std::uint8_t, N>& block, std::initializer_list<int> indexes) {
    // Converts the listed indexes in place; each index must be below N, because the array is
    // indexed without a check.
    for (const int i : indexes) block[i] = throughSignTable(block[i]);
}

template <std::size_t N>
void keepLowBits(std::array<std::uint8_t, N>& block, std::initializer_list<int> indexes) {
    for (const int i : indexes) block[i] &= 7;
}

std::int32_t readRecord(meta::MetaHandle h, const char* item, std::uint32_t timeout,
                        QByteArray* data) {
    // The buffer is sized by the length metaRecordLength reports for the item. If the length query
    // fails, its status is returned and data is left untouched.
    std::int32_t length = 0;
    if (const auto status = meta::metaRecordLength(item, &length)) return status;
    *data = QByteArray(length, '\0');
    meta::NvramReadRequest request{item, 1};
    meta::NvramReadResult result;
    result.length = length;
    result.buffer = reinterpret_cast<std::uint8_t*>(data->data());
    return meta::metaReadRecord(h, timeout, &request, &result);
}

std::int32_t writeRecord(meta::MetaHandle h, const char* item, std::uint32_t timeout,
                         const QByteArray& data) {
    std::int32_t length = 0;
    if (const auto status = meta::metaRecordLength(item, &length)) return status;
    // The saved buffer is written with the length the phone reports now; a
    // shorter buffer is refused rather than read past.
    if (data.size() < length) return -1;
    // A longer buffer is accepted, but only its first length bytes are sent.
    meta::NvramWriteRequest request{item, 1, length,
                                    reinterpret_cast<const std::uint8_t*>(data.constData())};
    meta::NvramWriteResult result;
    return meta::metaWriteRecord(h, timeout, &request, &result);
}

}  // namespace

CalibrationSteps::CalibrationSteps(meta::MetaHandle h, std::uint32_t chipType,
                                   QString programFolder, std::set<RestoreStep> leftOut)
    : h_(h),
      chipType_(chipType),
      programFolder_(std::move(programFolder)),
      leftOut_(std::move(leftOut)) {
    // CalData must exist before the backup writes its ini file and folder there.
    QDir().mkpath(programFolder_ + "/CalData");
}

bool CalibrationSteps::backup(const QString& databasePath) {
    const auto opened = meta::appOpen(h_, databasePath.toUtf8());
    // Three open results count as success; any other result ends the backup before anything is
    // read.
    if (opened != 0 && opened != 77 && opened != meta::kAppOpenedOtherVersion) return false;
    // last_ is cleared before each route, so a failure left by the detailed backup does not stop
    // the folder backup. The detailed result is kept in detailedBackupCompleted_.
    last_ = 0;
    detailedBackupCompleted_ = detailedBackup();
    last_ = 0;
    return folderBackup();
}

bool CalibrationSteps::restore() {
    folderRestored_ = folderRestore();
    // The detailed restore runs only when the folder restore has failed.
    if (folderRestored_) return true;
    last_ = 0;
    return detailedRestore();
}

bool CalibrationSteps::readTxConfig() {
    if (wideTx()) {
        last_ = meta::appReadTxConfigWide(h_, 8000, &txConfigWide_);
        // Indexes 26, 28 and 27 of the wide block, or 0, 2 and 1 of the narrow one, become signed
        // three-bit values; detailedRestore turns them back with keepLowBits.
        convertBytes(txConfigWide_, {26, 28, 27});
    } else {
        last_ = meta::appReadTxConfigNarrow(h_, 8000, &txConfigNarrow_);
        convertBytes(txConfigNarrow_, {0, 2, 1});
        // Integer division that detailedRestore undoes by multiplying: 200 becomes 1 here and is
        // written back as 191.
        txConfigNarrow_[24] = static_cast<std::uint8_t>(txConfigNarrow_[24] / 191);
    }
    return last_ == 0;
}

void CalibrationSteps::readApcTables(bool newer) {
    // Stops at the first band whose read fails, leaving last_ at that status.
    for (int band = 0; band < 4 && last_ == 0; ++band)
        last_ = newer ? meta::appReadApcNewer(h_, band, 8000, &apcLevel_[band], &apcSecond_[band],
                                              &apcThird_[band], &apcTable_[band])
                      : meta::appReadApcOlder(h_, band, 8000, &apcLevel_[band], &apcTable_[band]);
}

bool CalibrationSteps::saveApcTables(const QByteArray& path, bool newer) {
    bool all = true;
    // The && skips the saves after the first failing band, and the result is then false.
    for (int band = 0; band < 4; ++band)
        all = all &&
              (newer ? meta::appSaveApcNewer(h_, band, path, &apcLevel_[band], &apcSecond_[band],
                                             &apcThird_[band], &apcTable_[band])
                     : meta::appSaveApcOlder(h_, band, path, &apcLevel_[band], &apcTable_[band])) ==
                  0;
    return all;
}

int CalibrationSteps::txVariant() {
    // The queries run in this order and the first supported operation wins. Cfg3 gives 2, Cfg2
    // gives 1, and Cfg5 gives 4, but it is asked only outside chip types 0–2 and 4–18. Cfg4 gives
    // 3, and none of them gives 0.
    if (meta::metaQueryOperation(h_, 8000, "META_Rf_SetBBTxCfg3") == 0) return 2;
    if (meta::metaQueryOperation(h_, 8000, "META_Rf_SetBBTxCfg2") == 0) return 1;
    const bool olderChip = chipType_ <= 2 || (chipType_ >= 4 && chipType_ <= 18);
    if (!olderChip && meta::metaQueryOperation(h_, 8000, "META_Rf_SetBBTxCfg5") == 0) return 4;
    if (meta::metaQueryOperation(h_, 8000, "META_Rf_SetBBTxCfg4") == 0) return 3;
    return 0;
}

void CalibrationSteps::readVariantAndBands(std::uint8_t flags) {
    // Runs only when bit 0x04 or bit 0x08 of the capability flags is set.
    if (!(flags & 0x0C)) return;
    variant_ = txVariant();
    const int variant = variant_;
    // Variants 0, 3 and 4 all read the V3 block.
    last_ = variant == 1   ? meta::appReadTxConfigNarrow(h_, 8000, &txConfigV1_)
            : variant == 2 ? meta::appReadTxConfigWide(h_, 8000, &txConfigV2_)
                           : meta::appReadTxConfigV3(h_, 8000, &txConfigV3_);
    // Any nonzero status becomes 1, just as each band status does below.
    last_ = last_ == 0 ? 0 : 1;
    for (int band = 0; band < 4 && last_ == 0; ++band)
        last_ = meta::appReadBandBlock(h_, band, 8000, &bandBlock_[band]) == 0 ? 0 : 1;
}

void CalibrationSteps::saveVariantAndBands(const QByteArray& record) {
    // Only variants 1 and 2 save a TX block. For any other variant last_ keeps its earlier value,
    // which detailedBackup has left at 0 when it calls this.
    if (variant_ == 1) last_ = meta::appSaveTxConfigNarrow(h_, record, &txConfigV1_);
    if (variant_ == 2) last_ = meta::appSaveTxConfigWide(h_, record, &txConfigV2_);
    for (int band = 0; band < 4 && last_ == 0; ++band)
        last_ = meta::appSaveBandBlock(h_, band, record, &bandBlock_[band]);
}

void CalibrationSteps::writeVariantAndBands(std::uint8_t flags) {
    if (!(flags & 0x0C)) return;
    // The variant is asked again rather than taken from variant_, so the write follows what the
    // phone reports now.
    const int variant = txVariant();
    if (!leftOut(RestoreStep::BandBlockWrite)) {
        last_ = variant == 1   ? meta::appWriteTxConfigNarrow(h_, &txConfigV1_, 8000)
                : variant == 2 ? meta::appWriteTxConfigWide(h_, &txConfigV2_, 8000)
                               : meta::appWriteTxConfigV3(h_, &txConfigV3_, 8000);
        last_ = last_ == 0 ? 0 : 1;
        for (int band = 0; band < 4 && last_ == 0; ++band)
            last_ = meta::appWriteBandBlock(h_, band, &bandBlock_[band], 8000) == 0 ? 0 : 1;
    }
}

bool CalibrationSteps::readCustomItem() {
    // A nonzero answer means the item is not present; that counts as success, and nothing is read.
    if (meta::metaItemPresent(kCustomItem) != 0) return true;
    customItem_.present = true;
    last_ = readRecord(h_, kCustomItem, 5000, &customItem_.data);
    return last_ == 0;
}

bool CalibrationSteps::writeCustomItem() {
    // A missing item, or a write that is left out, counts as success.
    if (meta::metaItemPresent(kCustomItem) != 0 || leftOut(RestoreStep::CustomItemWrite))
        return true;
    last_ = writeRecord(h_, kCustomItem, 5000, customItem_.data);
    return last_ == 0;
}

void CalibrationSteps::readWlanItems() {
    for (int i = 0; i < 8; ++i) {
        const QByteArray item = phonesim::wlanItems()[i].toLatin1();
        // Missing items are skipped. The first failing read ends the loop, leaving the later items
        // unread, and last_ is not changed.
        if (meta::metaItemPresent(item.constData()) != 0) continue;
        wifiItems_[i].present = true;
        if (readRecord(h_, item.constData(), 5000, &wifiItems_[i].data) != 0) return;
    }
}

void CalibrationSteps::writeWlanItems() {
    if (leftOut(RestoreStep::WlanWrite)) return;
    for (int i = 0; i < 8; ++i) {
        const QByteArray item = phonesim::wlanItems()[i].toLatin1();
        if (meta::metaItemPresent(item.constData()) != 0) continue;
        // Missing items are skipped, and the first failing write ends the loop without touching
        // last_.
        if (writeRecord(h_, item.constData(), 5000, wifiItems_[i].data) != 0) return;
    }
}

bool CalibrationSteps::detailedBackup() {
    // Each read runs only if the one before it succeeded. The chip id's status is not kept;
    // readTxConfig sets last_ after it.
    last_ = meta::appReadCalBlock(h_, 8000, &calBlock_);
    if (last_ == 0) last_ = meta::appReadCalPair(h_, 8000, &calPair_);
    if (last_ == 0) last_ = meta::appReadCalValue(h_, 8000, &calValue_);
    if (last_ == 0) last_ = meta::appReadProbeValue(h_, 8000, &probeValue_);
    if (last_ == 0) {
        meta::appReadChipId(h_, 2000, &chipId_);
        readTxConfig();
    }
    if (last_ != 0) return false;

    last_ = meta::metaProbeApcFormat(h_, 4000);
    // The probe is retried once before its result is taken.
    if (last_ != 0) last_ = meta::metaProbeApcFormat(h_, 4000);
    // A failed probe means the older format, whose tables the older calls
    // read: the steps go on, or an older-format phone would lose its data.
    const bool newer = last_ == 0;
    last_ = 0;
    readApcTables(newer);
    const QByteArray apcFile = (programFolder_ + "/ApcTabel/COM0_Apc.ini").toUtf8();
    // If the ini cannot be opened for writing, the ApcTabel folder is created for the saves below.
    if (!QFile(apcFile).open(QIODevice::WriteOnly | QIODevice::Truncate))
        QDir().mkpath(programFolder_ + "/ApcTabel");
    last_ = saveApcTables(apcFile, newer) ? 0 : 1;
    if (last_ != 0) return false;

    last_ = meta::appReadRangeTable(h_, 8000, chipType_, &rangeTable_);
    // Ends the backup if any of the first seven entries is above 6650, or any of the seven from
    // index 13 is above 1000000.
    if (last_ == 0)
        for (int i = 0; i < 7; ++i)
            if (rangeTable_[i] > 6650 || rangeTable_[13 + i] > 1000000) return false;
    if (last_ == 0) {
        // The second IMEI's status is not checked, so a failed read of it does not stop the
        // backup.
        meta::appReadSecondImei(h_, 2000, 2, &imei2_);
        last_ = meta::appReadImei(h_, 8000, &imei1_);
    }
    if (last_ == 0) last_ = meta::appReadBarcode(h_, 20000, &barcode_);
    if (last_ != 0 || !readCustomItem()) return false;

    std::uint8_t flags = 0;
    // A failed flags read does not fail the backup; the variant step then decides by what flags
    // holds.
    if (meta::metaReadCapabilityFlags(h_, 8000, &flags) != 0) last_ = 0;
    readVariantAndBands(flags);
    if (last_ == 0) {
        const QByteArray record =
            (programFolder_ + "/CalData/COM0_" + QString::fromLatin1(imei1_.data()) + ".ini")
                .toUtf8();
        QFile(record).open(QIODevice::WriteOnly | QIODevice::Truncate);
        last_ = meta::appSaveCalBlock(h_, record, &calBlock_);
        if (last_ == 0) last_ = meta::appSaveCalPair(h_, record, &calPair_);
        if (last_ == 0) last_ = meta::appSaveCalValue(h_, record, &calValue_);
        if (last_ == 0)
            last_ = wideTx() ? meta::appSaveTxConfigWide(h_, record, &txConfigWide_)
                             : meta::appSaveTxConfigNarrow(h_, record, &txConfigNarrow_);
        if (last_ == 0) last_ = saveApcTables(record, newer) ? 0 : 1;
        if (last_ == 0) last_ = meta::appSaveRangeTable(h_, record, chipType_, &rangeTable_);
        if (last_ == 0) last_ = meta::appSaveImei(h_, record, &imei1_);
        if (last_ == 0) last_ = meta::appSaveBarcode(h_, record, &barcode_);
        if (last_ == 0 && (flags & 0x0C)) saveVariantAndBands(record);
    }
    // The WLAN items are read whatever last_ holds, and reading them does not change it.
    readWlanItems();
    return last_ == 0;
}

bool CalibrationSteps::folderBackup() {
    meta::appReadChipId(h_, 2000, &chipId_);
    // If the TX read fails, the IMEI, barcode and custom item are not read, and the folder is
    // named from whatever imei1_ already holds.
    if (readTxConfig()) {
        meta::appReadSecondImei(h_, 2000, 2, &imei2_);
        if (meta::appReadImei(h_, 8000, &imei1_) != 0) return false;
        if (meta::appReadBarcode(h_, 8000, &barcode_) != 0) return false;
        if (!readCustomItem()) return false;
    }
    const QString imei = QString::fromLatin1(imei1_.data());
    const QByteArray folder = (programFolder_ + "/CalData/backup1_" + imei + "/").toUtf8();
    const QByteArray ini = (programFolder_ + "/CalData/BACKUP.INI").toUtf8();
    const meta::FolderRecord record{ini.constData(), folder.constData(), 0, 1};
    QDir().mkpath(QString::fromUtf8(folder));
    meta::metaAnnounceFolderBackup(h_, folder);
    // A zero answer selects the current save call and kOperationUnsupported the legacy one; any
    // other answer ends the folder backup.
    const auto location = meta::metaQueryOperation(h_, 5000, kImeiLocation);
    std::int32_t result = 0;
    if (location == 0)
        last_ = meta::metaSaveFolderBackup(h_, &record, &result);
    else if (location == meta::kOperationUnsupported)
        last_ = meta::metaSaveFolderBackupLegacy(h_, &record, &result);
    else
        return false;
    if (last_ != 0) return false;
    meta::FolderFinishBuffer finish;
    // The finishing call must succeed as well, after the save.
    return meta::metaFinishFolderBackup(h_, folder, &finish) == 0;
}

void CalibrationSteps::fixCheckDigit(meta::ImeiText& imei) {
    std::uint16_t digit = 0;
    meta::appImeiCheckDigit(h_, imei.data(), &digit);
    // Only the first character of the digit's decimal text goes to index 14, and index 15 ends the
    // string.
    imei[14] = QString::number(digit).at(0).toLatin1();
    imei[15] = '\0';
}

bool CalibrationSteps::writeImeis() {
    if (leftOut(RestoreStep::ImeiWrite)) return true;
    meta::ImeiText scratch{};
    // The second IMEI is written only when the phone answers a read of it. That read goes into
    // scratch, so imei2_ keeps the saved value.
    if (meta::appReadSecondImei(h_, 2000, 2, &scratch) == 0) {
        fixCheckDigit(imei2_);
        last_ = meta::appWriteSecondImei(h_, 2000, 1, 0, 2, &imei2_);
        if (last_ != 0) return false;
    }
    fixCheckDigit(imei1_);
    last_ = meta::appWriteImei(h_, &imei1_, 8000);
    return true;
}

bool CalibrationSteps::updateRadioRecord(const char* item, const meta::BtAddress& address) {
    QByteArray record;
    if (readRecord(h_, item, 8000, &record) != 0) return false;
    meta::BtRadioRecord radio;
    if (meta::metaUnpackBtRadio(&radio, reinterpret_cast<const std::uint8_t*>(record.constData()),
                                record.size()) != 0)
        return false;
    // Only the address bytes of the unpacked record change; the rest is packed back as it was
    // read.
    std::memcpy(radio.bytes, address.data(), address.size());
    std::int32_t length = 0;
    meta::metaRecordLength(item, &length);
    QByteArray packed(length, '\0');
    // Packed to the length the phone reports, which writeRecord then checks again.
    meta::metaPackBtRadio(&radio, reinterpret_cast<std::uint8_t*>(packed.data()), length);
    return writeRecord(h_, item, 8000, packed) == 0;
}

bool CalibrationSteps::writeBluetoothAddress() {
    // The program writes this file beside itself, as BTAdd<slot>.txt.
    const QString path = programFolder_ + "/BTAdd1.txt";
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    // Written as an ini section, which appReadBtAddressFile reads back to fill address.
    file.write("[BT Info]\r\nBT Address=" +
               phonesim::btAddressTextFromBarcode(QByteArray(barcode_.data())).toLatin1());
    file.close();
    meta::BtAddress address{};
    if (meta::appReadBtAddressFile(h_, path.toUtf8(), &address) != 0) return false;
    meta::metaBeginBtAddressWrite(h_, 500);
    std::uint8_t kind = 0;
    meta::metaReadBtChipKind(h_, 5000, &kind);
    bool written = false;
    // Kinds 18 to 20 go through their radio NVRAM record, while 17 and 33 each have their own
    // write call. metaEndBtAddressWrite runs only after a successful write.
    switch (kind) {
        case 17:
            written = meta::appWriteBtAddressKind17(h_, 12000, &address) == 0;
            break;
        case 18:
        case 19:
        case 20:
            written = updateRadioRecord(chiplib::nvram::btRadioItem(kind), address);
            break;
        case 33:
            written = meta::appWriteBtAddressKind33(h_, 5000, &address) == 0;
            break;
        default:
            return false;
    }
    if (!written) return false;
    meta::metaEndBtAddressWrite(h_, 500);
    return true;
}

bool CalibrationSteps::folderRestore() {
    const QString imei = QString::fromLatin1(imei1_.data());
    const QByteArray folder = (programFolder_ + "/CalData/backup1_" + imei + "/").toUtf8();
    const QByteArray ini = (programFolder_ + "/CalData/BACKUP.INI").toUtf8();
    const meta::FolderRecord record{ini.constData(), folder.constData(), 0, 1};
    const auto location = meta::metaQueryOperation(h_, 5000, kImeiLocation);
    std::int32_t result = 0;
    // The same choice of calls as in folderBackup; an unknown answer fails before anything is
    // loaded.
    if (location != 0 && location != meta::kOperationUnsupported) return false;
    if (!leftOut(RestoreStep::FolderLoad))
        last_ = location == 0 ? meta::metaLoadFolderBackup(h_, &record, &result)
                              : meta::metaLoadFolderBackupLegacy(h_, &record, &result);
    if (last_ != 0) return false;
    meta::FolderFinishBuffer finish;
    if (meta::metaFinishFolderRestore(h_, folder, &finish) != 0) return false;

    // The IMEIs are written again after the folder load, with their check digits recomputed.
    if (!writeImeis()) return false;
    meta::appReadBarcode(h_, 8000, &barcode_);
    meta::appReadImei(h_, 8000, &imei1_);
    meta::RangeTable scratch{};
    // The phone's range table must equal the one saved by backup and stay within the same limits;
    // if the read fails, this check is skipped.
    if (meta::appReadRangeTable(h_, 8000, chipType_, &scratch) == 0)
        for (int i = 0; i < 7; ++i)
            if (scratch[i] != rangeTable_[i] || scratch[13 + i] != rangeTable_[13 + i] ||
                scratch[i] > 6650 || scratch[13 + i] > 1000000)
                return false;
    // Its outcome does not change the result; from here on only the custom item write decides it.
    restoreBluetoothAddress();
    return writeCustomItem();
}

void CalibrationSteps::restoreBluetoothAddress() {
    std::uint8_t kind = 0;
    // A phone that cannot report its Bluetooth chip kind skips the address, and last_ is cleared
    // so the later steps go on.
    last_ = meta::metaReadBtChipKind(h_, 5000, &kind);
    if (last_ != 0) {
        last_ = 0;
        return;
    }
    if (!leftOut(RestoreStep::BtAddressWrite)) writeBluetoothAddress();
}

bool CalibrationSteps::detailedRestore() {
    // With CalibrationWrite left out, last_ keeps its value from entry, which restore set to 0.
    if (!leftOut(RestoreStep::CalibrationWrite)) {
        last_ = meta::appWriteCalBlock(h_, &calBlock_, 8000);
        if (last_ == 0) last_ = meta::appWriteCalPair(h_, &calPair_, 8000);
        if (last_ == 0) last_ = meta::appWriteCalValue(h_, &calValue_, 8000);
    }
    if (last_ == 0) last_ = meta::appReadChipId(h_, 8000, &chipId_);
    if (last_ == 0 && !leftOut(RestoreStep::CalibrationWrite)) {
        if (wideTx()) {
            // Undoes the sign conversion from readTxConfig before writing, for example 253 back to
            // 5.
            keepLowBits(txConfigWide_, {26, 28, 27});
            last_ = meta::appWriteTxConfigWide(h_, &txConfigWide_, 8000);
        } else {
            keepLowBits(txConfigNarrow_, {0, 2, 1});
            // Multiplies back what readTxConfig divided: 1 becomes 191.
            txConfigNarrow_[24] = static_cast<std::uint8_t>(txConfigNarrow_[24] * 191);
            last_ = meta::appWriteTxConfigNarrow(h_, &txConfigNarrow_, 8000);
        }
    }
    if (last_ != 0) return false;

    last_ = meta::metaProbeApcFormat(h_, 2000);
    if (last_ != 0) last_ = meta::metaProbeApcFormat(h_, 3000);
    // As in the backup, a failed probe chooses the older calls.
    const bool newer = last_ == 0;
    last_ = 0;
    const QByteArray apcFile = (programFolder_ + "/ApcTabel/COM0_Apc.ini").toUtf8();
    // The APC tables are loaded from the ini that backup wrote, not taken from the members, and
    // every band must load before any band is written.
    std::uint32_t level[4] = {}, second[4] = {}, third[4] = {};
    meta::ApcTable table[4] = {};
    bool loaded = true;
    for (int band = 0; band < 4; ++band)
        loaded = loaded && (newer ? meta::appLoadApcNewer(h_, band, apcFile, &level[band],
                                                          &second[band], &third[band], &table[band])
                                  : meta::appLoadApcOlder(h_, band, apcFile, &level[band],
                                                          &table[band])) == 0;
    if (!loaded) return false;
    if (!leftOut(RestoreStep::ApcWrite))
        for (int band = 0; band < 4 && last_ == 0; ++band)
            last_ = newer ? meta::appWriteApcNewer(h_, band, &level[band], &second[band],
                                                   &third[band], &table[band], 8000)
                          : meta::appWriteApcOlder(h_, band, &level[band], &table[band], 8000);
    if (last_ == 0 && !leftOut(RestoreStep::RangeWrite))
        last_ = meta::appWriteRangeTable(h_, 8000, chipType_, &rangeTable_);
    if (last_ == 0 && !writeImeis()) return false;
    if (last_ == 0 && !leftOut(RestoreStep::BarcodeWrite))
        last_ = meta::appWriteBarcode(h_, &barcode_, 8000);
    if (last_ != 0) return false;
    restoreBluetoothAddress();
    if (!writeCustomItem()) return false;

    std::uint8_t flags = 0;
    // As in the backup, a failed flags read does not fail the restore.
    if (meta::metaReadCapabilityFlags(h_, 8000, &flags) != 0) last_ = 0;
    writeVariantAndBands(flags);
    // Runs whatever last_ holds and does not change it, so the result is the status left by the
    // band writes.
    writeWlanItems();
    return last_ == 0;
}
