// Downloads one file with THttpGetEx and prints how long it took, so that a
// script can set it beside other download programs. The handlers do what a
// page does with the events: keep the latest position of each part.
//
//   download_bench URL FILE [--parts N] [--resume] [--kill-at BYTES]
//
// --kill-at ends the process with SIGKILL once that many bytes have arrived,
// as a power cut or a killed program would.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <map>

#include "net/thttpgetex.h"

namespace {

struct Options {
    QString url;
    QString file;
    int parts = 1;
    bool resume = false;
    qint64 killAt = -1;
};

bool parse(const QStringList& args, Options* options) {
    QStringList positional;
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--parts" && hasValue) {
            options->parts = args[++i].toInt();
        } else if (arg == "--kill-at" && hasValue) {
            options->killAt = args[++i].toLongLong();
        } else if (arg == "--resume") {
            options->resume = true;
        } else if (!arg.startsWith("--")) {
            positional << arg;
        } else {
            return false;
        }
    }
    if (positional.size() != 2 || options->parts < 1) return false;
    options->url = positional[0];
    options->file = positional[1];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), &options)) {
        std::fprintf(stderr,
                     "usage: download_bench URL FILE [--parts N] [--resume] [--kill-at BYTES]\n");
        return 2;
    }

    THttpGetEx http;
    http.ThreadCount = options.parts;
    http.FromBreakpoint = options.resume;
    http.URL = options.url;
    http.FileName = options.file;

    std::map<int, qint64> positions;
    qint64 received = 0;
    qint64 events = 0;
    int status = 1;
    http.OnProgress = [&](THttpGetEx*, qint64 position, qint64, int index) {
        qint64& last = positions[index];
        received += position - last;
        last = position;
        ++events;
        if (options.killAt >= 0 && received >= options.killAt) std::raise(SIGKILL);
    };
    QElapsedTimer clock;
    qint64 mergeStartNs = -1;
    http.OnStatusText = [&](THttpGetEx*, const QString& msg, int) {
        if (msg == QStringLiteral("merge all parts")) mergeStartNs = clock.nsecsElapsed();
    };
    http.OnComplete = [&](THttpGetEx*) {
        status = 0;
        app.quit();
    };
    http.OnError = [&](THttpGetEx*) { app.quit(); };

    clock.start();
    http.StartGet();
    app.exec();
    const qint64 endNs = clock.nsecsElapsed();
    const double mergeSeconds = mergeStartNs < 0 ? 0 : (endNs - mergeStartNs) / 1e9;
    std::printf("result=%s seconds=%.3f merge_seconds=%.3f received=%lld progress_events=%lld\n",
                status == 0 ? "complete" : "error", endNs / 1e9, mergeSeconds,
                static_cast<long long>(received), static_cast<long long>(events));
    return status;
}
