#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ini_file.h"

// A virtual phone kept in a folder:
//   phone.ini  [phone] what the phone is, [state] what it is doing,
//              [faults] what goes wrong, [registers] the last boot's word writes
//   cal/       calibration items, IMEIs, barcode, Bluetooth address
//   nvram/     one file per NVRAM item (record 1)
//   flash/     the images the last flash wrote
//   fs/C, fs/D the phone's file system
//   trace.log  every call the stand-in libraries received for this phone
namespace phonesim {

enum class Mode { Off, Booting, Meta, Flashing };

// Calibration files of cal/ with their sizes in bytes.
struct CalItem {
    const char* name;
    int size;
};
const std::vector<CalItem>& calItems();
inline constexpr int kApcRecordSize = 12 + 664;  // level, second, third, table

class Phone {
  public:
    explicit Phone(QString folder);
    static std::optional<Phone> onPort(int port);

    const QString& folder() const { return folder_; }
    bool exists() const;

    QString setting(const QString& key, const QString& fallback = {}) const;
    std::uint32_t numberSetting(const QString& key, std::uint32_t fallback) const;
    void setSetting(const QString& key, const QString& value);
    QStringList listSetting(const QString& key) const;

    QString stateValue(const QString& key, const QString& fallback = {}) const;
    int stateNumber(const QString& key) const;
    void setState(const QString& key, const QString& value);

    // Faults: empty when not set.
    QString fault(const QString& key) const;
    std::int32_t faultStatus(const QString& key) const;  // 0 when not set
    // "key=value" of every fault that is set.
    QStringList faultsSet() const;
    void setFault(const QString& key, const QString& value);
    void clearFaults();

    Mode mode() const;
    void setMode(Mode mode);
    // A powered-off phone shows its port, unless a fault hides it.
    bool showsPort() const;

    QByteArray readCal(const QString& name) const;
    bool writeCal(const QString& name, const QByteArray& bytes);
    QString calText(const QString& name) const;
    bool writeCalText(const QString& name, const QByteArray& text);

    // NVRAM items: listed in [phone] nvram_items, stored in nvram/.
    bool itemPresent(const QString& item) const;
    int itemLength(const QString& item) const;  // -1 when absent
    QByteArray readItem(const QString& item) const;
    bool writeItem(const QString& item, const QByteArray& bytes);

    // Factory blanks for every calibration file and NVRAM item the phone has:
    // exactly what a correct backup and restore must bring back.
    void resetParameterStore();
    // The Bluetooth address as twelve hex digits, from where the phone's chip
    // kind keeps it: the radio record's first six bytes, else cal/bt_address.
    QString btAddress() const;
    QString calibrationDigest() const;
    QString nvramDigest() const;
    // Everything a correct upgrade keeps: the whole of cal/ and nvram/.
    QString protectedDigest() const;

    void clearRegisters();
    void recordRegister(std::uint32_t address, std::uint16_t value);
    std::optional<std::uint16_t> registerValue(std::uint32_t address) const;

    void appendTrace(const QString& line) const;
    QString tracePath() const;

    QString fsRoot() const;  // fs/, holding C and D
    QString flashFolder() const;

  private:
    platform::IniFile ini() const;
    void write(const QString& section, const QString& key, const QString& value) const;

    QString folder_;
};

QString modeName(Mode mode);

}  // namespace phonesim
