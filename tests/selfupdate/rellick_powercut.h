#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <set>
#include <string>

#include "copied_install.h"
#include "powercut_disk.h"
#include "signing_key.h"
#include "support/temp_folder.h"

// rellick installing a signed update into a program folder on the power-cut disk, the power
// cut at one of the run's durability points; then the reboot: the disk mounted again and the
// journal's undo run as the next kestrup start runs it, its result cut as well, so that only
// what the undo itself synced counts.
class RellickPowerCut {
  public:
    explicit RellickPowerCut(PowerCutDisk::Links links = PowerCutDisk::Links::Hard);

    // The durability points of a run without a cut, each "N op name"; empty when the disk
    // cannot be mounted or the run did not install the update, and problem() says why.
    QStringList points();
    const QString& problem() const { return problem_; }

    enum class Tool { Old, New, Broken };
    struct Outcome {
        QString point;  // "N op name"
        bool cut = false;
        Tool tool = Tool::Broken;
        std::string why;      // for a broken one
        long undoPoints = 0;  // of the undo after the reboot
    };
    // undoCutAt > 0: the undo is cut at that point of its own first, and run again.
    Outcome cutAt(long point, long undoCutAt = 0);

  private:
    using Files = std::map<std::string, std::string>;
    static Files toolFiles(const QString& folder);
    bool runRellick(const QString& backing, long cutAt, Outcome* outcome);
    std::string journalProblem(const QString& backing) const;
    long undo(const QString& backing, long cutAt);

    PowerCutDisk::Links links_;
    SigningKey key_;
    CopiedInstall install_;
    TempFolder root_;
    Files old_;
    Files new_;
    std::set<std::string> journal_;
    int runs_ = 0;
    QStringList trace_;  // of the last run
    QString problem_;
};
