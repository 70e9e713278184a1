#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "chiplib/brom_api.h"
#include "chiplib/meta_api.h"
#include "core/package.h"
#include "core/phone.h"
#include "flash_progress.h"
#include "support/temp_folder.h"

// A virtual phone on its own bus in a temporary folder, driven through the
// product's bindings exactly as the program drives a real one.
class PhoneBench {
  public:
    explicit PhoneBench(const QStringList& createArguments = {});

    // Binds the chip libraries and the USB port library of the build once.
    static void bindLibraries();

    // Runs the phonesim command line; its standard output.
    QString phonesim(const QStringList& arguments) const;
    void setFault(const QString& key, const QString& value) const;

    phonesim::Phone phone() const { return phonesim::Phone(phoneFolder_); }
    const QString& phoneFolder() const { return phoneFolder_; }
    QString path(const QString& relative) const { return temp_.file(relative); }

    // A fresh META handle for this bench.
    meta::ChipStatus obtainHandle() { return meta::metaGetHandle(&handle_); }

    // Port wait as the program prepares it; the status and the port found.
    std::int32_t waitForPort(std::uint32_t* port) const;
    // META connect with the boot-stage callback that writes the five words.
    std::int32_t connect(std::uint32_t port, meta::MetaConnectReport* report = nullptr);
    // Port wait and connect; the connect status (or the wait's on failure).
    std::int32_t waitAndConnect();
    void endMetaMode() const;
    meta::MetaHandle handle() const { return handle_; }

    // Unpacked package in <temp>/Temp; its scatter file's path.
    QString writePackage(const phonesim::PackageOptions& options) const;
    QString databasePath() const;

    // Flash library prepared with DA, authentication and scatter file.
    struct Flash {
        brom::BromHandle download = 0, da = 0, readBack = 0, auth = 0, spare = 0;
    };
    Flash prepareFlash(const QString& scatterPath) const;

    // A flash run on the boot-ROM port with every stage's callbacks; the
    // progress comes back as (stage, percent) pairs, -1 for a stage's start.
    using Progress = flash_progress::Progress;
    std::int32_t flash(const Flash& prepared, Progress* progress,
                       brom::ComInitCallback comInit = nullptr) const;

  private:
    TempFolder temp_;
    QString phoneFolder_;
    meta::MetaHandle handle_ = -1;
    brom::BromHandle auth_ = 0;  // the authentication handle every connect carries
    std::int32_t stopFlag_ = 0;
};
