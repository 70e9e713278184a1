// kestrup_soak N [--seed S]: N phones upgraded, each with the tool killed
// (SIGKILL) at a random moment of its first walk or not at all, then started
// again and walked to its end until the phone is upgraded or the tool says it
// cannot be. Prints one line per phone and the count of phones whose protected
// data was lost; exits 1 when any was.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <cstdio>
#include <random>

#include "upgrade_bench.h"

namespace {

// Walks after the killed one; a phone that needs more is reported as stuck.
constexpr int kMaxWalks = 6;
// One phone in this many is not killed at all.
constexpr int kUnkilledOneIn = 10;

enum class Outcome { Upgraded, Kept, LeftForRepair, Lost, NotRun };

const char* describe(Outcome outcome) {
    switch (outcome) {
        case Outcome::Upgraded:
            return "upgraded, data kept";
        case Outcome::Kept:
            return "not upgraded, data kept";
        case Outcome::LeftForRepair:
            return "data changed, records for the repair kept";
        case Outcome::Lost:
            return "DATA LOST";
        case Outcome::NotRun:
            return "bench not built";
    }
    return "";
}

struct PhoneRun {
    Outcome outcome = Outcome::NotRun;
    int walks = 0;
    qint64 firstWalkMs = 0;
    std::optional<QString> killedAfter;  // the first walk's last line before its kill
    QString lastPage;
    QString problem;
};

bool finished(const UpgradeBench& bench, const UpgradeBench::Walk& walk) {
    if (walk.killed) return false;
    const QString page = walk.lastPage();
    const bool upgraded =
        bench.phoneState().value("version").endsWith(QLatin1String(UpgradeBench::kNewer));
    // Form_OK: upgraded; frmStepfive: the tool says it cannot; frmStepOne: it
    // found nothing to do.
    return (page == "Form_OK" && upgraded) || page == "frmStepfive" || page == "frmStepOne";
}

PhoneRun upgradeOnePhone(std::optional<int> killAfterMs) {
    PhoneRun result;
    UpgradeBench bench;
    if (!bench.ready() || !bench.startServer()) {
        result.problem = bench.ready() ? QStringLiteral("server did not start") : bench.problem();
        return result;
    }
    const QString before = bench.protectedData();
    const QString failureRecord = "UPD_" + bench.phoneState().value("imei1") + ".ini";

    // Each walk ends on its result page (the autopilot's exit); the soak plays
    // the retry by starting the tool again.
    UpgradeBench::RunOptions options;
    options.killAfterMs = killAfterMs;
    QElapsedTimer clock;
    clock.start();
    UpgradeBench::Walk walk = bench.run(options);
    result.firstWalkMs = clock.elapsed();
    if (walk.killed) result.killedAfter = walk.lines.value(walk.lines.size() - 1);
    result.walks = 1;
    while (!finished(bench, walk) && result.walks <= kMaxWalks) {
        // A tool that died while it held the phone leaves it in META or flash
        // mode: the owner pulls the cable and plugs it in again.
        if (walk.killed || walk.stalled) bench.replug();
        walk = bench.run();
        ++result.walks;
    }
    result.lastPage = walk.lastPage();

    const bool kept = bench.protectedData() == before;
    const bool upgraded =
        bench.phoneState().value("version").endsWith(QLatin1String(UpgradeBench::kNewer));
    const bool toldOfFailure = result.lastPage == "frmStepfive" || result.lastPage == "frmStepfour";
    if (kept)
        result.outcome = upgraded ? Outcome::Upgraded : Outcome::Kept;
    else if (bench.entriesOf("CalData").contains(failureRecord) && toldOfFailure)
        result.outcome = Outcome::LeftForRepair;
    else
        result.outcome = Outcome::Lost;
    return result;
}

QString killDescription(std::optional<int> killAfterMs, const std::optional<QString>& after) {
    if (!killAfterMs) return QStringLiteral("not killed");
    if (!after) return QStringLiteral("not killed (the walk ended before %1 ms)").arg(*killAfterMs);
    return QStringLiteral("killed at %1 ms after \"%2\"").arg(*killAfterMs).arg(*after);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int phones = arguments.value(1).toInt();
    if (phones <= 0) {
        std::fprintf(stderr, "usage: kestrup_soak N [--seed S]\n");
        return 2;
    }
    const qsizetype seedAt = arguments.indexOf("--seed");
    const unsigned seed =
        seedAt > 0 ? arguments.value(seedAt + 1).toUInt() : std::random_device{}();
    std::mt19937 random(seed);
    QTextStream out(stdout);
    out << "soak: " << phones << " phones, seed " << seed << Qt::endl;

    // The first phone is not killed: its walk gives the span the kills are drawn from.
    qint64 walkSpanMs = 0;
    int counts[5] = {};
    for (int phone = 1; phone <= phones; ++phone) {
        std::optional<int> killAfterMs;
        const bool kill = phone > 1 && random() % kUnkilledOneIn != 0;
        if (kill)
            killAfterMs =
                std::uniform_int_distribution<int>(0, static_cast<int>(walkSpanMs))(random);
        const PhoneRun run = upgradeOnePhone(killAfterMs);
        if (phone == 1) walkSpanMs = run.firstWalkMs;
        ++counts[static_cast<int>(run.outcome)];
        out << "phone " << phone << ": " << killDescription(killAfterMs, run.killedAfter) << ", "
            << run.walks << " walks, ended on " << run.lastPage << ": " << describe(run.outcome)
            << (run.problem.isEmpty() ? "" : " (" + run.problem + ")") << Qt::endl;
    }
    out << "soak: upgraded " << counts[int(Outcome::Upgraded)] << ", kept "
        << counts[int(Outcome::Kept)] << ", left for repair " << counts[int(Outcome::LeftForRepair)]
        << ", not run " << counts[int(Outcome::NotRun)] << Qt::endl;
    out << "lost: " << counts[int(Outcome::Lost)] << " of " << phones << Qt::endl;
    return counts[int(Outcome::Lost)] == 0 ? 0 : 1;
}
