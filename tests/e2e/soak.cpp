// kestrup_soak N [--seed S]: N phones upgraded, each with the tool killed
// (SIGKILL) at one of the phone's own calls of its first walk, drawn uniformly,
// or not at all; then started again and walked to its end until the phone is
// upgraded or the tool says it cannot be. Drawing from the calls rather than
// from the time reaches the backup, the flash and every call of the restore as
// often as the long waits. Prints one line per phone, how the kills spread over
// the calls, and the count of phones whose protected data was lost; exits 1
// when any was.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QTextStream>
#include <cstdio>
#include <random>

#include "upgrade_bench.h"
#include "upgrade_outcome.h"

namespace {

// Walks after the killed one; a phone that needs more is reported as stuck.
constexpr int kMaxWalks = 6;
// One phone in this many is not killed at all.
constexpr int kUnkilledOneIn = 10;

struct PhoneRun {
    std::optional<UpgradeOutcome> outcome;  // none when the bench was not built
    int walks = 0;
    int firstWalkCalls = 0;               // the phone's calls in the first walk
    std::optional<QString> killedAtCall;  // the call at which the first walk was killed
    QString lastPage;
    QString problem;
};

// The phone's call trace, one "trace <library> <ordinal> ..." line each.
bool isPhoneCall(const QString& line) { return line.startsWith(QLatin1String("trace ")); }

PhoneRun upgradeOnePhone(std::optional<int> killAtCall) {
    PhoneRun result;
    UpgradeBench bench;
    result.problem = startProblem(bench);
    if (!result.problem.isEmpty()) return result;
    const QString before = bench.protectedData();

    // Each walk ends on its result page (the autopilot's exit); the soak plays
    // the retry by starting the tool again.
    UpgradeBench::RunOptions options;
    options.onLine = [&](const QString& line) {
        if (!isPhoneCall(line)) return;
        ++result.firstWalkCalls;
        if (killAtCall && result.firstWalkCalls == *killAtCall && !result.killedAtCall) {
            result.killedAtCall = line.mid(6);
            bench.killPrograms();
        }
    };
    const WalkedToTheEnd end = walkToTheEnd(bench, bench.run(options), kMaxWalks);
    result.walks = end.walks;
    result.lastPage = end.last.lastPage();
    result.outcome = judge(bench, before, result.lastPage, bench.entriesOf("CalData"));
    return result;
}

QString killDescription(std::optional<int> killAtCall, const std::optional<QString>& call) {
    if (!killAtCall) return QStringLiteral("not killed");
    if (!call)
        return QStringLiteral("not killed (the walk made fewer than %1 calls)").arg(*killAtCall);
    return QStringLiteral("killed at call %1 (%2)").arg(*killAtCall).arg(*call);
}

// "meta_dll 1042 item=... -> 0" -> "meta_dll 1042": the call, whatever its arguments.
QString callName(const QString& call) { return call.section(' ', 0, 1); }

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

    // The first phone is not killed: its walk gives the calls the kills are drawn from.
    int callSpan = 0;
    QMap<UpgradeOutcome, int> counts;
    int notRun = 0;
    QMap<QString, int> killsByCall;
    for (int phone = 1; phone <= phones; ++phone) {
        std::optional<int> killAtCall;
        const bool kill = phone > 1 && callSpan > 0 && random() % kUnkilledOneIn != 0;
        if (kill) killAtCall = std::uniform_int_distribution<int>(1, callSpan)(random);
        const PhoneRun run = upgradeOnePhone(killAtCall);
        if (phone == 1) callSpan = run.firstWalkCalls;
        if (run.killedAtCall) ++killsByCall[callName(*run.killedAtCall)];
        if (run.outcome)
            ++counts[*run.outcome];
        else
            ++notRun;
        out << "phone " << phone << ": " << killDescription(killAtCall, run.killedAtCall) << ", "
            << run.walks << " walks, ended on " << run.lastPage << ": "
            << (run.outcome ? describe(*run.outcome) : "bench not built")
            << (run.problem.isEmpty() ? "" : " (" + run.problem + ")") << Qt::endl;
    }
    out << "soak: kills by call (of " << callSpan << " calls in an upgrade):";
    for (auto call = killsByCall.cbegin(); call != killsByCall.cend(); ++call)
        out << " " << call.key() << " x" << call.value() << ";";
    out << Qt::endl;
    out << "soak: upgraded " << counts[UpgradeOutcome::Upgraded] << ", kept "
        << counts[UpgradeOutcome::Kept] << ", left for repair "
        << counts[UpgradeOutcome::LeftForRepair] << ", not run " << notRun << Qt::endl;
    out << "lost: " << counts[UpgradeOutcome::Lost] << " of " << phones << Qt::endl;
    return counts[UpgradeOutcome::Lost] == 0 ? 0 : 1;
}
