#pragma once

#include <QString>
#include <QStringList>

#include "core/phone.h"
#include "support/temp_folder.h"

// A bus of virtual phones of its own (PHONESIM_BUS points at it while this
// lives), with the build's chip libraries and USB port library bound for the
// program's calls.
class VirtualBus {
  public:
    VirtualBus();
    ~VirtualBus();

    // Creates a phone (phonesim create options) and plugs it in on port 3.
    void plugPhone(const QStringList& createArguments = {});
    // Plugs the same phone in again on port 3, after an unplug.
    void plugAgain() const;
    void unplugPhone() const;
    // A phone of someone else (phonesim create options) on port 2, below the first.
    phonesim::Phone plugOtherPhone(const QStringList& createArguments = {});
    void unplugOtherPhone() const;
    void setFault(const QString& key, const QString& value) const;
    void clearFaults() const;

    phonesim::Phone phone() const { return phonesim::Phone(phoneFolder()); }
    QString phoneFolder() const { return folder_.file(QStringLiteral("phone")); }
    QString otherPhoneFolder() const { return folder_.file(QStringLiteral("other")); }
    // The calls the stand-ins received for the phone, one line each.
    QStringList trace() const;

  private:
    void phonesim(const QStringList& arguments) const;

    TempFolder folder_;
};
