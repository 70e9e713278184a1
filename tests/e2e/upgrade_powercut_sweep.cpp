// Every durability point of a whole upgrade's records, cut one at a time
// (scripts/powercut upgrade [--every K] [--from N] [--to M]): one line per point, then the
// figure. Exits 1 when a point loses the phone's data or leaves a record empty.
#include <QCoreApplication>
#include <QMap>
#include <cstdio>

#include "upgrade_powercut.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype everyAt = arguments.indexOf("--every");
    // Each option's value is the argument after it; a missing or non-number value gives 0 and is
    // raised to 1. The index must be above 0 because argument 0 is the program itself.
    const long every = everyAt > 0 ? std::max(1, arguments.value(everyAt + 1).toInt()) : 1;
    const qsizetype fromAt = arguments.indexOf("--from");
    const long from = fromAt > 0 ? std::max(1, arguments.value(fromAt + 1).toInt()) : 1;
    // Unlike the others, --to is taken as given, so a value of 0 or one that is not a number
    // leaves no point to try.
    const qsizetype toAt = arguments.indexOf("--to");

    UpgradePowerCut sweep;
    const QStringList points = sweep.points();
    if (points.isEmpty()) {
        std::printf("powercut: %s\n", qPrintable(sweep.problem()));
        // Exit 2 marks a bench or disk that could not be built, apart from a sweep that found a
        // loss (1).
        return 2;
    }
    std::printf("powercut: an upgrade has %d points; cutting every %ld\n",
                static_cast<int>(points.size()), every);
    int tried = 0, cut = 0, recovered = 0;
    QMap<UpgradeOutcome, int> outcomes;
    const long last = toAt > 0 ? arguments.value(toAt + 1).toLong() : points.size();
    // Points are counted from 1; with --from 3 --every 5 the points tried are 3, 8, 13 and so on,
    // up to last.
    for (long point = from; point <= last; point += every) {
        const UpgradePowerCut::Outcome outcome = sweep.cutAt(point);
        ++tried;
        // An empty point means the disk never cut, for example at a number past the last point;
        // such a run never counts as recovered.
        cut += outcome.point.isEmpty() ? 0 : 1;
        recovered += outcome.recovered() ? 1 : 0;
        if (outcome.upgrade) ++outcomes[*outcome.upgrade];
        std::printf(
            "cut at %s: %s, %d walks, ended on %s%s%s\n",
            qPrintable(outcome.point.isEmpty() ? QString::number(point) + " (not cut)"
                                               : outcome.point),
            outcome.upgrade ? describe(*outcome.upgrade) : "not run", outcome.walks,
            qPrintable(outcome.lastPage),
            qPrintable(outcome.brokenRecord.isEmpty() ? QString()
                                                      : ", EMPTY RECORD " + outcome.brokenRecord),
            qPrintable(outcome.problem.isEmpty() ? QString() : " (" + outcome.problem + ")"));
        // Flushed after each point so the progress shows while the sweep runs.
        std::fflush(stdout);
    }
    std::printf(
        "powercut: %d points of %d tried, %d cut, %d recovered (%d upgraded, %d kept, %d "
        "left for repair)\n",
        tried, static_cast<int>(points.size()), cut, recovered, outcomes[UpgradeOutcome::Upgraded],
        outcomes[UpgradeOutcome::Kept], outcomes[UpgradeOutcome::LeftForRepair]);
    // Every point tried must recover, so one that was not cut or was not run fails the sweep as
    // well.
    return recovered == tried ? 0 : 1;
}
