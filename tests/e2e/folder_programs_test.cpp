// The bench ends a walk once no program of the program folder runs; a restart
// hands over from one program to the next, and no scan may fall between.

#include "folder_programs.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "support/temp_folder.h"

namespace {

constexpr int kHandOvers = 60;

// Each link runs a moment, then starts the next and ends at once, as kestrup
// starts toolresart and toolresart starts kestrup; the last one leaves a file to
// say the chain is over.
const char* const kChain =
    "n=$1; sleep 0.03; "
    "if [ \"$n\" -gt 0 ]; then \"$0\" -c \"$CHAIN\" \"$0\" $((n - 1)) & else : > over; fi";

TEST(FolderPrograms, AChainOfHandOversIsNeverSeenAsNothingRunning) {
    TempFolder folder;
    const QString shell = QFileInfo(QStringLiteral("/bin/sh")).canonicalFilePath();
    const QString hop = folder.file(QStringLiteral("hop"));
    ASSERT_TRUE(QFile::copy(shell, hop));
    const QString canonical = QFileInfo(folder.path()).canonicalFilePath() + '/';

    QProcess first;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CHAIN"), QString::fromLatin1(kChain));
    first.setProcessEnvironment(environment);
    first.setWorkingDirectory(folder.path());
    first.start(
        hop, {QStringLiteral("-c"), QString::fromLatin1(kChain), hop, QString::number(kHandOvers)});
    ASSERT_TRUE(first.waitForStarted());

    int scans = 0;
    int seenEmptyMidChain = 0;
    while (true) {
        const bool nothingRuns = programsRunningFrom(canonical).isEmpty();
        ++scans;
        // Only the last link writes the file, before it ends.
        const bool over = QFile::exists(folder.file(QStringLiteral("over")));
        if (nothingRuns && over) break;
        if (nothingRuns) ++seenEmptyMidChain;
        if (first.state() == QProcess::Running) first.waitForFinished(0);
    }
    first.waitForFinished();
    EXPECT_EQ(seenEmptyMidChain, 0) << "in " << scans << " scans";
}

}  // namespace
