#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "support/temp_folder.h"
#include "upgrade_outcome.h"

// A whole upgrade with the tool's records on the power-cut disk: the home folder
// (KESTRUP_HOME: CalData, the failure and success records, Kestrup.ini, UI.ini)
// and the download folder (XDG_CACHE_HOME: the part files and their validators). The power goes
// right after one durability point; then the reboot (the disk mounted again), the
// phone plugged in again and the tool started until the upgrade ends.
class UpgradePowerCut {
  public:
    // The durability points of an upgrade without a cut, each "N op name"; empty
    // when the bench or the disk could not be made, or the upgrade did not end on
    // Form_OK, and problem() says why.
    QStringList points();
    const QString& problem() const { return problem_; }

    struct Outcome {
        QString point;  // "N op name" of the cut run; empty when it was not cut
        std::optional<UpgradeOutcome> upgrade;  // none when the bench was not built
        int walks = 0;
        QString lastPage;
        QString brokenRecord;  // a record found empty after the reboot
        QString problem;
        bool recovered() const {
            return !point.isEmpty() && upgrade && *upgrade != UpgradeOutcome::Lost &&
                   brokenRecord.isEmpty();
        }
    };
    Outcome cutAt(long point);

  private:
    QString problem_;
};
