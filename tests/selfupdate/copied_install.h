#pragma once

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "signing_key.h"
#include "support/exfat_disk.h"
#include "support/temp_folder.h"

// A program folder copied from the build (rellick and libtolvane.so) with an old kestrup that
// notes its start, settings that trust the test's key, and a staging folder to pack updates
// from, as the tool leaves them for rellick.
class CopiedInstall {
  public:
    // Where the program folder lies: the test's own disk, or an exFAT disk of its own (no
    // hard links), as on a USB stick.
    enum class Disk { Own, Exfat };
    explicit CopiedInstall(const SigningKey& key, Disk disk = Disk::Own);

    // Why the program folder could not be made on its disk; empty when it was.
    QString problem() const { return exfat_ ? exfat_->problem() : QString(); }

    const TempFolder& home() const { return home_; }
    const TempFolder& staged() const { return staged_; }

    // A kestrup that appends `name` and its arguments to the file "started" beside it when
    // it runs.
    static QByteArray toolScript(const QByteArray& name);
    // Writes a file into the staging folder, executable when asked.
    void stage(const QString& relative, const QByteArray& bytes, bool executable = false) const;

    // Packs into Tool_Temp/tmp.rar with the real 7z: `arguments` after "a -t7z <archive>",
    // run in the folder `from` of the staging folder. Then signs it with `key`, if given.
    bool packUpdate(const QStringList& arguments, const SigningKey* key,
                    const QString& from = {}) const;

    struct Run {
        std::optional<int> exitCode;
        std::string output;  // what rellick wrote on standard output
        QByteArray started;  // the names of the tools that ran, one a line
    };
    // Runs rellick with the autopilot answering its boxes and waits for the tool it starts;
    // `meanwhile` runs once rellick has been started, given its process id.
    Run runRellick(const QString& timeScale = {},
                   const std::function<void(qint64 rellick)>& meanwhile = {}) const;
    // The runtime folder rellick is given, where the tool's single-instance lock lives.
    QString runtimeFolder() const { return runtime_.path(); }

    // Every file of the program folder but the work folder and the start notes, with a digest
    // of its bytes.
    std::map<std::string, std::string> installedFiles() const;

  private:
    TempFolder home_;
    std::unique_ptr<ExfatDisk> exfat_;  // mounted over home_, unmounted before it goes
    TempFolder staged_;
    TempFolder runtime_;
};
