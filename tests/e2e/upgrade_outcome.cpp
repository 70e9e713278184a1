/*
 * Turns a bench's phone state and the end of a walk into the verdicts an interrupted upgrade is
 * judged by: whether a walk stopped where an owner would, how many restarts it took to get there,
 * and which of the four outcomes the phone ended in. The phone counts as upgraded only by the
 * version its state reports, read again at each check.
 */
#include "upgrade_outcome.h"

namespace {

// The version only has to end in kNewer, so a value with anything before it still counts; a
// missing key gives an empty string and so false.
bool upgraded(const UpgradeBench& bench) {
    return bench.phoneState().value("version").endsWith(QLatin1String(UpgradeBench::kNewer));
}

}  // namespace

const char* describe(UpgradeOutcome outcome) {
    switch (outcome) {
        case UpgradeOutcome::Upgraded:
            return "upgraded, data kept";
        case UpgradeOutcome::Kept:
            return "not upgraded, data kept";
        case UpgradeOutcome::LeftForRepair:
            return "data changed, records for the repair kept";
        case UpgradeOutcome::Lost:
            return "DATA LOST";
    }
    return "";
}

QString startProblem(UpgradeBench& bench) {
    if (!bench.ready()) return bench.problem();
    return bench.startServer() ? QString() : QStringLiteral("server did not start");
}

bool walkedToItsEnd(const UpgradeBench& bench, const UpgradeBench::Walk& walk) {
    if (walk.killed) return false;
    const QString page = walk.lastPage();
    // Form_OK only counts once the phone really reports the newer version; frmStepfive and
    // frmStepOne end the walk whatever the phone holds.
    return (page == "Form_OK" && upgraded(bench)) || page == "frmStepfive" ||
           page == "frmStepOne";
}

WalkedToTheEnd walkToTheEnd(UpgradeBench& bench, UpgradeBench::Walk walk, int moreWalks,
                            const UpgradeBench::RunOptions& options) {
    WalkedToTheEnd result{std::move(walk), 1};
    // walks starts at 1 for the given walk, so the loop runs at most moreWalks more times: with
    // moreWalks 6, walks ends at no more than 7.
    while (!walkedToItsEnd(bench, result.last) && result.walks <= moreWalks) {
        if (result.last.killed || result.last.stalled) bench.replug();
        result.last = bench.run(options);
        ++result.walks;
    }
    return result;
}

UpgradeOutcome judge(const UpgradeBench& bench, const QString& before, const QString& lastPage,
                     const QStringList& calData) {
    // Unchanged protected data means no loss, whatever page the walk ended on.
    if (bench.protectedData() == before)
        return upgraded(bench) ? UpgradeOutcome::Upgraded : UpgradeOutcome::Kept;
    const QString failureRecord = "UPD_" + bench.phoneState().value("imei1") + ".ini";
    const bool toldOfFailure = lastPage == "frmStepfive" || lastPage == "frmStepfour";
    // A changed phone is only left for repair when CalData holds the failure record named by its
    // first IMEI and the last page told of the failure; anything else is a loss.
    return calData.contains(failureRecord) && toldOfFailure ? UpgradeOutcome::LeftForRepair
                                                            : UpgradeOutcome::Lost;
}
