// Times one whole upgrade of a virtual phone through the real programs and
// reports what of it is the tool's own work: the wall time with every fixed
// wait of the tool and the phone scaled to almost nothing, minus the time the
// package takes to unpack with 7z. It also reports, at the real time scale,
// the longest gap between two updates of the progress display while the
// flash runs, and the longest the window does not answer, also while it shows
// release notes of 1 MB in one paragraph.
//
//   upgrade_bench [rounds]     (default 3; each figure is the median)

#include "upgrade_bench.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

const QString kInstalling = QStringLiteral("text Label3: 正在安装软件到手机");
// Real time, and time where the tool's and the phone's fixed waits vanish.
const QString kRealScale = QStringLiteral("1");
const QString kNoWaitScale = QStringLiteral("0.001");
const QString kNotesScale = QStringLiteral("0.2");

struct StampedLine {
    qint64 atMs;
    QString text;
};

struct Upgrade {
    qint64 wallMs = 0;
    qint64 largestLagMs = 0;  // the longest the window did not answer
    std::vector<StampedLine> lines;
    bool succeeded = false;
};

qint64 unpackMs(const QString& packageFile) {
    QTemporaryDir target;
    QElapsedTimer clock;
    clock.start();
    QProcess sevenZip;
    sevenZip.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sevenZip.start(QStringLiteral("7z"),
                   {QStringLiteral("x"), QStringLiteral("-y"), QStringLiteral("-bd"), packageFile,
                    QStringLiteral("-o") + target.path()});
    sevenZip.waitForFinished(-1);
    return clock.elapsed();
}

// The demo's package: the phone's firmware and 2.4 MB of data that does not
// compress, so that the download and the unpacking are felt.
bool addDemoPadding(UpgradeBench& bench) {
    QByteArray padding(2400000, Qt::Uninitialized);
    quint32 state = 2463534242u;
    for (char& byte : padding) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bench.addToPackage(UpgradeBench::kNewer, QStringLiteral("demo-padding.bin"), padding);
}

Upgrade upgradeOnce(const QString& timeScale, qint64* unpack = nullptr) {
    Upgrade upgrade;
    UpgradeBench bench;
    if (!bench.ready() || !addDemoPadding(bench) || !bench.startServer()) {
        std::fprintf(stderr, "upgrade_bench: %s\n", qPrintable(bench.problem()));
        return upgrade;
    }
    UpgradeBench::RunOptions options;
    options.environment = {{"KESTRUP_TIME_SCALE", timeScale}, {"KESTRUP_AUTOPILOT_SETTLE_MS", "0"}};
    // At real time the install page prepares for 20 s without a word.
    options.stallLimitMs = 60000;
    options.timeLimitMs = 300000;
    QElapsedTimer clock;
    options.onLine = [&](const QString& line) {
        if (!line.startsWith(QStringLiteral("trace ")))
            upgrade.lines.push_back({clock.elapsed(), line});
    };
    clock.start();
    const UpgradeBench::Walk walk = bench.run(options);
    upgrade.wallMs = clock.elapsed();
    upgrade.largestLagMs = walk.largestLag();
    if (unpack) *unpack = unpackMs(bench.packageOf(UpgradeBench::kNewer));
    upgrade.succeeded = walk.lastPage() == QStringLiteral("Form_OK") && !walk.stalled;
    if (!upgrade.succeeded)
        std::fprintf(stderr, "upgrade_bench: at time scale %s the walk ended so:\n%s\n",
                     qPrintable(timeScale), qPrintable(walk.transcript().right(3000)));
    return upgrade;
}

// The owner opens release notes of 1 MB in one paragraph: the longest the window
// did not answer while they were read and shown; -1 when the walk failed.
qint64 longNotesLagMs() {
    UpgradeBench bench;
    if (!bench.ready() || !bench.startServer()) return -1;
    QByteArray paragraph = "<html><body><p>";
    while (paragraph.size() < 1000000) paragraph += "通话质量改进，续航时间更长。 ";
    paragraph += "</p></body></html>";
    QFile notes(QFileInfo(bench.packageOf(UpgradeBench::kNewer)).path() + "/notes.html");
    if (!notes.open(QIODevice::WriteOnly) || notes.write(paragraph) != paragraph.size()) return -1;
    notes.close();
    UpgradeBench::RunOptions options;
    // The notes' fetch has a deadline of 10 s on the scaled clock: long enough here for the
    // whole megabyte to arrive, so that the walk shows it rather than an empty view.
    options.environment = {{"KESTRUP_TIME_SCALE", kNotesScale},
                           {"KESTRUP_AUTOPILOT_PRESS", "ImageMEE_NF"}};
    const UpgradeBench::Walk walk = bench.run(options);
    const bool shown = walk.lines.contains(QStringLiteral("press ImageMEE_NF")) &&
                       walk.lastPage() == QStringLiteral("Form_OK") && !walk.stalled;
    if (!shown)
        std::fprintf(stderr, "upgrade_bench: the walk with long notes ended so:\n%s\n",
                     qPrintable(walk.transcript().right(3000)));
    return shown ? walk.largestLag() : -1;
}

struct FlashProgress {
    qint64 firstUpdateMs = 0;  // from the page switching to installing
    qint64 longestGapMs = 0;   // between two updates of the firmware stage
    qint64 finishingMs = 0;    // last firmware update to the success page: restore, copy
};

// The firmware stage drives the display up to 99; 100 comes once the phone's
// parameters are back and its data copied.
FlashProgress flashProgress(const Upgrade& upgrade) {
    FlashProgress progress;
    std::optional<qint64> installing, last;
    for (const StampedLine& line : upgrade.lines) {
        if (line.text == kInstalling) installing = line.atMs;
        if (!installing) continue;
        if (line.text.startsWith(QStringLiteral("page Form_OK"))) {
            if (last) progress.finishingMs = line.atMs - *last;
            break;
        }
        if (!line.text.startsWith(QStringLiteral("progress ")) ||
            line.text == QStringLiteral("progress 100"))
            continue;
        if (last)
            progress.longestGapMs = std::max(progress.longestGapMs, line.atMs - *last);
        else
            progress.firstUpdateMs = line.atMs - *installing;
        last = line.atMs;
    }
    return progress;
}

qint64 median(std::vector<qint64> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 3;
    std::vector<qint64> realWall, firstUpdate, silence, finishing, noWaitWall, unpack;
    qint64 largestLag = 0;
    for (int round = 0; round < rounds; ++round) {
        const Upgrade real = upgradeOnce(kRealScale);
        qint64 unpackTime = 0;
        const Upgrade quick = upgradeOnce(kNoWaitScale, &unpackTime);
        if (!real.succeeded || !quick.succeeded) {
            std::fprintf(stderr, "upgrade_bench: an upgrade did not end on the success page\n");
            return 1;
        }
        realWall.push_back(real.wallMs);
        const FlashProgress progress = flashProgress(real);
        firstUpdate.push_back(progress.firstUpdateMs);
        silence.push_back(progress.longestGapMs);
        finishing.push_back(progress.finishingMs);
        noWaitWall.push_back(quick.wallMs);
        unpack.push_back(unpackTime);
        largestLag = std::max({largestLag, real.largestLagMs, quick.largestLagMs});
    }
    const qint64 notesLag = longNotesLagMs();
    const qint64 overhead = median(noWaitWall) - median(unpack);
    std::printf("rounds: %d (medians)\n", rounds);
    std::printf("upgrade at time scale 1:              %lld ms\n",
                static_cast<long long>(median(realWall)));
    std::printf("upgrade with the fixed waits removed: %lld ms\n",
                static_cast<long long>(median(noWaitWall)));
    std::printf("7z unpacking the package:             %lld ms\n",
                static_cast<long long>(median(unpack)));
    std::printf("the tool's own time:                  %lld ms (goal: under 2000)\n",
                static_cast<long long>(overhead));
    std::printf("flash start to its first update:      %lld ms (the phone's boot stages)\n",
                static_cast<long long>(median(firstUpdate)));
    std::printf("longest gap between flash updates:    %lld ms (goal: at most 1000)\n",
                static_cast<long long>(median(silence)));
    std::printf("last flash update to the success page: %lld ms (restore and data copy)\n",
                static_cast<long long>(median(finishing)));
    std::printf("largest event-loop lag of any round:  %lld ms (goal: at most 250)\n",
                static_cast<long long>(largestLag));
    std::printf("largest lag showing 1 MB of notes in one paragraph: %lld ms (goal: at most 250)\n",
                static_cast<long long>(notesLag));
    const bool goalsMet = overhead < 2000 && median(silence) <= 1000 && largestLag <= 250 &&
                          notesLag >= 0 && notesLag <= 250;
    return goalsMet ? 0 : 1;
}
