#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <vector>

#include "download_state.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "worker_events.h"
#include "worker_owner.h"

class THttpGetThread;

// Downloads one file over HTTP in ThreadCount byte ranges, each fetched by a
// worker thread into a part file in the user's private download folder
// (platform::downloadFolder), resuming from part files on disk when
// FromBreakpoint is set, and joins the parts into FileName. A download folder
// that others could write fails the download (logged, then OnError). Every
// event is raised on this object's thread; the events of one
// worker arrive in the order the worker raised them, and a download ends with
// OnComplete or OnError after all its other events.
class THttpGetEx : public download::WorkerOwner {
    Q_OBJECT
  public:
    using NotifyEvent = std::function<void(THttpGetEx* sender)>;
    using FileSizeEvent = std::function<void(THttpGetEx* sender, qint64 size)>;
    using ProgressEvent =
        std::function<void(THttpGetEx* sender, qint64 position, qint64 max, int index)>;
    using StatusTextEvent = std::function<void(THttpGetEx* sender, const QString& msg, int index)>;

    explicit THttpGetEx(QObject* parent = nullptr);
    ~THttpGetEx() override;

    int ThreadCount = 3;
    platform::Clock clock;  // the time-outs run on it; the tool gives its session's
    bool FromBreakpoint = false;
    QString URL;       // "http://" + host (optionally ":port") + path
    QString FileName;  // full path of the target file
    bool Working() const { return false; }

    NotifyEvent OnAbort;  // never raised
    NotifyEvent OnError;
    NotifyEvent OnComplete;
    FileSizeEvent OnGetFileSize;
    // position: the bytes of part index that are in its part file, never bytes still
    // buffered; within one download it never goes back.
    ProgressEvent OnProgress;
    StatusTextEvent OnStatusText;  // index -1: a line of the component itself

    // Returns at once: a worker asks the server for the size, then the workers start.
    void StartGet();
    void RestartGet();
    // Forgets the current download; its workers end at their next read.
    void Stop();
    void Pause() {}

    platform::Clock workerClock() const override { return clock; }
    // The worker that completes the set merges the parts.
    void OnThreadComplete(THttpGetThread& worker) override;
    void deliver(const download::WorkerEvent& event, const download::DownloadState& state) override;

  private:
    void StartWorkers(qint64 size, bool ranged);
    void addPartWorkers(download::DownloadState& state, qint64 size);
    void keepOnePart(download::DownloadState& state, qint64 size);
    THttpGetThread* CreateHttpThread(const std::shared_ptr<download::DownloadState>& state);
    void AssignResource();
    void refuseDownload(const platform::Failure& failure);
    void ReleaseResource();
    void OnThreadError();
    void DoOnError();
    void DoOnComplete(THttpGetThread& worker, const download::DownloadState& state);
    void endStoppedWorkers();

    std::shared_ptr<download::DownloadState> resources;  // set: resourcesAssigned
    // Every worker not yet ended and joined, of this and of stopped downloads.
    std::vector<std::unique_ptr<THttpGetThread>> workers;
};
