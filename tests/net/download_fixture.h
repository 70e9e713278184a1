#pragma once

// A downloader under test against the reference server on a free loopback port,
// with its download folder (the part files) in a temporary folder of its own.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "net/download_rules.h"
#include "net/part_file.h"
#include "net/thttpgetex.h"
#include "platform/private_folder.h"
#include "support/temp_folder.h"
#include "upgrade_server.h"

inline QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes) byte = static_cast<char>(generator.generate() & 0xff);
    return bytes;
}

// What the page sees: every event as one line, in order of arrival.
struct Recorder {
    QStringList lines;
    std::vector<qint64> positions;  // OnProgress Position, in order
    std::vector<qint64> maxima;
    bool ended = false;

    void attach(THttpGetEx& http, bool withComplete = true) {
        http.OnStatusText = [this](THttpGetEx*, const QString& msg, int index) {
            lines << QStringLiteral("status %1 %2").arg(index).arg(msg);
        };
        http.OnGetFileSize = [this](THttpGetEx*, qint64 size) {
            lines << QStringLiteral("size %1").arg(size);
        };
        http.OnProgress = [this](THttpGetEx*, qint64 position, qint64 max, int index) {
            if (lines.isEmpty() || !lines.last().startsWith(QStringLiteral("progress")))
                lines << QStringLiteral("progress %1").arg(index);
            positions.push_back(position);
            maxima.push_back(max);
        };
        http.OnError = [this](THttpGetEx*) {
            lines << QStringLiteral("error");
            ended = true;
        };
        if (withComplete) {
            http.OnComplete = [this](THttpGetEx*) {
                lines << QStringLiteral("complete");
                ended = true;
            };
        }
    }

    int count(const QString& line) const { return static_cast<int>(lines.count(line)); }
};

// Runs the event loop until pred holds or the time is up.
template <typename Pred>
bool waitFor(Pred pred, int milliseconds = 20000) {
    QDeadlineTimer deadline(milliseconds);
    while (!pred() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return pred();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

class DownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        previousCache = qgetenv("XDG_CACHE_HOME");
        // Part files land in the download folder: one of our own per test.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(temp.path()));
        ASSERT_TRUE(platform::usePrivateFolder(platform::downloadFolder()).ok());
        ASSERT_TRUE(QDir().mkpath(catalog.file("tool")));
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        server.stop();
        qputenv("XDG_CACHE_HOME", previousCache);
    }

    void publish(const QString& name, const QByteArray& bytes) {
        catalog.write("tool/" + name, bytes);
    }
    QString urlOf(const QString& name) const {
        return QString::fromStdString(server.baseUrl()) + "/upload/UpgradeTools/" + name;
    }
    QString partFile(const QString& name, int index) const {
        return download::partFileName(platform::downloadFolder(), target.file(name), index);
    }
    void writePart(const QString& name, int index, const QByteArray& bytes) {
        QFile file(partFile(name, index));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray readPart(const QString& name, int index) const {
        QFile file(partFile(name, index));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Downloads the file once and gives the validator kept beside its part: what the server
    // knows the file by. The part, the package and the requests are gone again.
    QByteArray validatorOfAFinishedDownload(const QString& name) {
        Recorder seen;
        if (!runToTheEnd(seen, name, 1, true)) return {};
        const QByteArray validator = download::readValidator(partFile(name, 0));
        download::removePartFile(partFile(name, 0));
        QFile::remove(target.file(name));
        server.clearRequests();
        return validator;
    }
    // The worker requests, without the size query.
    std::vector<std::string> requests() const {
        auto all = server.requests();
        return {all.begin() + std::min<std::size_t>(1, all.size()), all.end()};
    }

    // Runs one download of `name` until it ends, its events in `seen`; `arrange` sets the
    // downloader up further before the start. False when it never ended.
    bool runToTheEnd(Recorder& seen, const QString& name, int parts, bool fromBreakpoint,
                     const std::function<void(THttpGetEx&)>& arrange = {}) {
        THttpGetEx http;
        seen.attach(http);
        prepare(http, name, parts, fromBreakpoint);
        if (arrange) arrange(http);
        http.StartGet();
        return waitFor([&] { return seen.ended; });
    }

    void prepare(THttpGetEx& http, const QString& name, int parts, bool fromBreakpoint) {
        http.ThreadCount = parts;
        http.FromBreakpoint = fromBreakpoint;
        http.URL = urlOf(name);
        http.FileName = target.file(name);
    }

    TempFolder temp;
    TempFolder catalog;
    TempFolder target;
    upgrade_server::UpgradeServer server{catalog.path().toStdString()};
    QByteArray previousCache;
};
