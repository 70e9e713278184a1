#pragma once

#include <QString>
#include <QStringList>

#include "upgrade_bench.h"

// How an interrupted upgrade ended once the owner walked it to its end: what the
// soak and the power-cut sweep judge every phone by.
enum class UpgradeOutcome { Upgraded, Kept, LeftForRepair, Lost };

const char* describe(UpgradeOutcome outcome);

// The tool walked to where an owner stops: the phone upgraded (Form_OK), the
// tool saying it cannot (frmStepfive), or finding nothing to do (frmStepOne).
bool walkedToItsEnd(const UpgradeBench& bench, const UpgradeBench::Walk& walk);

// Starts the bench's server; why the bench cannot run an upgrade, empty when it can.
QString startProblem(UpgradeBench& bench);

// Starts the tool again after `walk` until a walk gets to its end, at most
// `moreWalks` times. A tool that died while it held the phone leaves it in META
// or flash mode: the owner pulls the cable and plugs it in again first.
struct WalkedToTheEnd {
    UpgradeBench::Walk last;
    int walks = 1;
};
WalkedToTheEnd walkToTheEnd(UpgradeBench& bench, UpgradeBench::Walk walk, int moreWalks,
                            const UpgradeBench::RunOptions& options = {});

// `before`: the phone's protected data before the upgrade; `calData`: the names
// in the CalData folder the tool used.
UpgradeOutcome judge(const UpgradeBench& bench, const QString& before, const QString& lastPage,
                     const QStringList& calData);
