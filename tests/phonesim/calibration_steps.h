#pragma once

#include <QString>
#include <set>
#include <vector>

#include "chiplib/meta_api.h"

// The program's backup and restore of a phone's calibration data, call by
// call in the program's order, made through the program's bindings so that
// the virtual phone can be judged by what a correct upgrade leaves behind.
// A case may leave out one restore step to show that the phone notices.
enum class RestoreStep {
    FolderLoad,
    CalibrationWrite,
    ApcWrite,
    RangeWrite,
    ImeiWrite,
    BarcodeWrite,
    BtAddressWrite,
    CustomItemWrite,
    BandBlockWrite,
    WlanWrite,
};

class CalibrationSteps {
  public:
    // Files go below programFolder as the program names them.
    CalibrationSteps(meta::MetaHandle h, std::uint32_t chipType, QString programFolder,
                     std::set<RestoreStep> leftOut = {});

    // The application-layer open, the detailed backup and the folder backup;
    // the folder backup's outcome.
    bool backup(const QString& databasePath);
    // The folder restore, and the detailed restore when it fails.
    bool restore();

    bool folderRestored() const { return folderRestored_; }
    bool detailedBackupCompleted() const { return detailedBackupCompleted_; }

  private:
    struct NvramCopy {
        bool present = false;
        QByteArray data;
    };

    bool detailedBackup();
    bool folderBackup();
    bool folderRestore();
    bool detailedRestore();

    bool readTxConfig();
    void readApcTables(bool newer);
    bool saveApcTables(const QByteArray& path, bool newer);
    void readVariantAndBands(std::uint8_t flags);
    void saveVariantAndBands(const QByteArray& record);
    void writeVariantAndBands(std::uint8_t flags);
    int txVariant();
    bool readCustomItem();
    bool writeCustomItem();
    void readWlanItems();
    void writeWlanItems();
    bool writeImeis();
    void fixCheckDigit(meta::ImeiText& imei);
    bool writeBluetoothAddress();
    void restoreBluetoothAddress();
    bool updateRadioRecord(const char* item, const meta::BtAddress& address);
    bool leftOut(RestoreStep step) const { return leftOut_.count(step) > 0; }
    bool wideTx() const { return chipId_ == 0x200000 || chipId_ == 0x2000000; }

    meta::MetaHandle h_;
    std::uint32_t chipType_;
    QString programFolder_;
    std::set<RestoreStep> leftOut_;
    std::int32_t last_ = 0;
    bool folderRestored_ = false;
    bool detailedBackupCompleted_ = false;

    std::uint32_t chipId_ = 0;
    int variant_ = 0;
    meta::CalBlock calBlock_{};
    meta::CalPair calPair_{};
    std::uint32_t calValue_ = 0, probeValue_ = 0;
    meta::TxConfigWide txConfigWide_{}, txConfigV2_{};
    meta::TxConfigNarrow txConfigNarrow_{}, txConfigV1_{};
    meta::TxConfigV3 txConfigV3_{};
    std::uint32_t apcLevel_[4] = {}, apcSecond_[4] = {}, apcThird_[4] = {};
    meta::ApcTable apcTable_[4] = {};
    meta::BandBlock bandBlock_[4] = {};
    meta::RangeTable rangeTable_{};
    meta::ImeiText imei1_{}, imei2_{};
    meta::BarcodeText barcode_{};
    NvramCopy customItem_;
    std::vector<NvramCopy> wifiItems_ = std::vector<NvramCopy>(8);
};
