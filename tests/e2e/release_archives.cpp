/*
 * Wraps the release scripts and standard tools (readelf, tar) for the end-to-end tests, each
 * through run, which merges the output streams and gives up after two minutes. package and
 * nextToolUpdate drive scripts from the source folder against the build folder, filesIn and unpack
 * read the archives those scripts make, and buildTraces inspects unpacked files for paths that tie
 * them to this machine's build.
 */
#include "release_archives.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "support/build_tree.h"

namespace release {
namespace {

QString script(const QString& name) { return build_tree::sourceFolder() + "/scripts/" + name; }

bool isElf(const QString& path) {
    QFile file(path);
    // Compares the first four bytes with the ELF magic; a file that cannot be opened counts as not
    // ELF.
    return file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f" "ELF");
}

// The RPATH and RUNPATH entries of a program or library, as readelf shows them.
QStringList libraryPaths(const QString& path) {
    const Ran shown =
        run("readelf", {"-d", path}, QProcessEnvironment::systemEnvironment());
    // Takes what lies between the brackets of each RPATH or RUNPATH line and splits it on ':', so
    // "[$ORIGIN:/opt/lib]" yields "$ORIGIN" and "/opt/lib".
    static const QRegularExpression entry(QStringLiteral("\\((?:RPATH|RUNPATH)\\).*\\[(.*)\\]"));
    QStringList paths;
    for (auto match = entry.globalMatch(shown.output); match.hasNext();)
        paths += match.next().captured(1).split(':');
    return paths;
}

}  // namespace

std::optional<Archives> package(const QString& folder) {
    const Ran packed = run(script("package"), {build_tree::buildFolder(), folder},
                           QProcessEnvironment::systemEnvironment());
    const QStringList printed = packed.output.trimmed().split('\n');
    // The script must succeed and print exactly two lines, the owner archive first and the tools
    // archive second; anything else gives nothing.
    if (packed.exitCode != 0 || printed.size() != 2) return std::nullopt;
    return Archives{printed[0], printed[1]};
}

std::optional<QString> nextToolUpdate(const QString& catalog) {
    const Ran made = run(script("tool-update"), {build_tree::buildFolder(), catalog, "--next"},
                         QProcessEnvironment::systemEnvironment());
    if (made.exitCode != 0) return std::nullopt;
    // The archive path is built from catalog, not read from the script's output.
    return catalog + "/tool/tmp.rar";
}

QStringList filesIn(const QString& archive) {
    QStringList files;
    for (const QString& entry :
         run("tar", {"-tzf", archive}, QProcessEnvironment::systemEnvironment()).output.split('\n'))
        if (!entry.isEmpty() && !entry.endsWith('/')) files.append(entry);
    files.sort();
    return files;
}

bool unpack(const QString& archive, const QString& folder) {
    return run("tar", {"-xzf", archive, "-C", folder}, QProcessEnvironment::systemEnvironment())
               .exitCode == 0;
}

QStringList buildTraces(const QString& folder) {
    const QList<QByteArray> buildPaths{build_tree::sourceFolder().toUtf8(),
                                       build_tree::buildFolder().toUtf8()};
    QStringList traces;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = path.mid(folder.size() + 1);
        // Files that are not ELF skip the library check but are still searched for the build paths
        // below.
        if (isElf(path))
            for (const QString& libraryPath : libraryPaths(path))
                if (libraryPath != QLatin1String("$ORIGIN"))
                    traces.append(name + ": looks for libraries in " + libraryPath);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            traces.append(name + ": unreadable");
            continue;
        }
        const QByteArray bytes = file.readAll();
        for (const QByteArray& buildPath : buildPaths)
            if (bytes.contains(buildPath))
                traces.append(name + ": names " + QString::fromUtf8(buildPath));
    }
    return traces;
}

Ran run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment, const std::optional<OwnerAccount>& owner) {
    QProcess process;
    if (owner) owner->runs(process);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Ran ran;
    // After two minutes the process is killed; a killed or crashed process leaves exitCode at -1,
    // while its output so far is still returned.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
    }
    ran.output = QString::fromUtf8(process.readAll());
    if (process.exitStatus() == QProcess::NormalExit) ran.exitCode = process.exitCode();
    return ran;
}

}  // namespace release
