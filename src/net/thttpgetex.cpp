/*
 * Drives one download: StartGet makes a fresh shared DownloadState, checks the private download
 * folder and starts one worker that probes the size from the last thread slot. Its Probed event
 * comes back through deliver to StartWorkers, which either lays out ranged parts with new workers
 * or shrinks to one part, then resumes them. OnThreadComplete marks parts done under the state's
 * mutex. Stop marks the state released and asks its workers to stop; the workers vector keeps them
 * until endStoppedWorkers joins them.
 */
#include "thttpgetex.h"

#include <curl/curl.h>

#include <QLoggingCategory>
#include <algorithm>
#include <mutex>

#include "download_rules.h"
#include "part_merge.h"
#include "platform/private_folder.h"
#include "thttpgetthread.h"

using download::DownloadState;
using download::WorkerEvent;

Q_LOGGING_CATEGORY(lcDownload, "kestrup.download")

THttpGetEx::THttpGetEx(QObject* parent) : download::WorkerOwner(parent) {
    // Process-wide set-up of the transfer library, before any worker thread exists.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

THttpGetEx::~THttpGetEx() {
    // Every worker is asked to stop before any is destroyed; each destructor then joins its
    // thread.
    for (auto& worker : workers) worker->RequestStop();
    workers.clear();
}

void THttpGetEx::StartGet() {
    endStoppedWorkers();
    if (resources) return;
    // The state exists before the folder check so that refuseDownload has one to deliver its
    // failure against.
    AssignResource();
    if (const platform::Status folder = platform::usePrivateFolder(platform::downloadFolder());
        !folder) {
        refuseDownload(folder.within(QStringLiteral("the download folder")).failure());
        return;
    }
    const std::shared_ptr<DownloadState> state = resources;
    THttpGetThread* querying = CreateHttpThread(state);
    // The probing worker sits in the last slot, which addPartWorkers keeps for it, and Probe
    // measures the last of that many parts.
    state->threads.back() = querying;
    querying->Probe(static_cast<int>(state->threads.size()));
}

void THttpGetEx::RestartGet() {
    if (URL.isEmpty() || FileName.isEmpty()) return;
    Stop();
    StartGet();
}

void THttpGetEx::Stop() { ReleaseResource(); }

void THttpGetEx::AssignResource() {
    const int count = std::max(1, ThreadCount);
    resources = std::make_shared<DownloadState>();
    resources->partDone.assign(count, false);
    resources->threads.assign(count, nullptr);
    for (int i = 0; i < count; ++i) {
        resources->partNames << download::partFileName(platform::downloadFolder(), FileName, i);
    }
    resources->fileName = FileName;
    // Decided at start: a download begun with no OnComplete handler is never merged.
    resources->mergeWanted = static_cast<bool>(OnComplete);
}

// Part files in a folder others can write could be theirs: the download fails as a
// failed part does, after StartGet has returned.
void THttpGetEx::refuseDownload(const platform::Failure& failure) {
    qCWarning(lcDownload).noquote() << failure.text();
    const std::shared_ptr<DownloadState> state = resources;
    // Queued, so OnError comes after StartGet returns; a Stop before then marks this state
    // released and the event is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, state] {
            deliver({WorkerEvent::Kind::PartFailed, -1, 0, 0, {}}, *state);
        },
        Qt::QueuedConnection);
}

void THttpGetEx::ReleaseResource() {
    if (!resources) return;
    {
        // Under the state's mutex, as OnThreadComplete reads it there: no part of a released
        // download can complete the set afterwards.
        std::lock_guard lock(resources->mutex);
        resources->released = true;
    }
    // Workers left running would write the same part files as the next download.
    for (THttpGetThread* worker : resources->threads) {
        if (worker) worker->RequestStop();
    }
    resources.reset();
}

// Joins the workers that have ended or were told to stop, so that no two
// workers ever write the same part file.
void THttpGetEx::endStoppedWorkers() {
    std::erase_if(workers, [](const std::unique_ptr<THttpGetThread>& worker) {
        // Erasing destroys the worker, whose destructor joins its thread, so this may wait until a
        // stopped worker ends.
        return worker->Finished() || worker->download()->released;
    });
}

void THttpGetEx::StartWorkers(qint64 size, bool ranged) {
    const std::shared_ptr<DownloadState> state = resources;
    // Its probe has ended: the same worker fetches its part next.
    state->threads.back()->Wait();
    // A size of -1 means the probe failed: the parts stay as AssignResource laid them out.
    if (size >= 0) {
        if (ranged)
            addPartWorkers(*state, size);
        else
            keepOnePart(*state, size);
    }
    for (THttpGetThread* worker : state->threads)
        if (worker && worker->Suspended()) worker->Resume();
}

void THttpGetEx::addPartWorkers(DownloadState& state, qint64 size) {
    const int count = static_cast<int>(state.threads.size());
    THttpGetThread* querying = state.threads.back();
    // With three threads, two new workers fetch parts 0 and 1 and the probing worker keeps part 2,
    // the range Probe already positioned.
    const std::vector<download::PartRange> parts = download::partGeometry(size, count);
    querying->OutFileName = state.partNames[count - 1];
    querying->Index = count - 1;
    for (int i = 0; i < count - 1; ++i) {
        THttpGetThread* worker = CreateHttpThread(resources);
        worker->setKnownFile(size, querying->knownVersion());
        worker->StartPostion = parts[i].start;
        worker->GetBytes = parts[i].length;
        worker->OutFileName = state.partNames[i];
        worker->Index = i;
        state.threads[i] = worker;
    }
}

// The server cannot hand out ranges: one part covers the whole file.
void THttpGetEx::keepOnePart(DownloadState& state, qint64 size) {
    THttpGetThread* querying = state.threads.back();
    ThreadCount = 1;
    state.partDone.assign(1, false);
    state.partNames = state.partNames.mid(0, 1);
    state.threads.assign(1, querying);
    querying->StartPostion = 0;
    querying->GetBytes = size;
    querying->Index = 0;
    querying->OutFileName = state.partNames[0];
}

THttpGetThread* THttpGetEx::CreateHttpThread(const std::shared_ptr<DownloadState>& state) {
    auto worker = std::make_unique<THttpGetThread>(this, state);
    worker->FromBreakpoint = FromBreakpoint;
    worker->URL = URL;
    workers.push_back(std::move(worker));
    return workers.back().get();
}

void THttpGetEx::deliver(const WorkerEvent& event, const DownloadState& state) {
    // Events of a stopped download are no news to anyone.
    if (state.released) return;
    switch (event.kind) {
        case WorkerEvent::Kind::Status:
            if (OnStatusText) OnStatusText(this, event.text, event.index);
            break;
        case WorkerEvent::Kind::FileSize:
            if (OnGetFileSize) OnGetFileSize(this, event.position);
            break;
        case WorkerEvent::Kind::Progress:
            if (OnProgress) OnProgress(this, event.position, event.max, event.index);
            break;
        case WorkerEvent::Kind::PartFailed:
            OnThreadError();
            break;
        case WorkerEvent::Kind::Complete:
            if (OnComplete) OnComplete(this);
            break;
        case WorkerEvent::Kind::Failed:
            DoOnError();
            break;
        case WorkerEvent::Kind::Probed:
            // Probed carries the size in position and, in max, whether the server positioned the
            // last part.
            StartWorkers(event.position, event.max == 1);
            break;
    }
}

void THttpGetEx::OnThreadError() {
    // Released first, so an OnError handler can start a new download at once.
    Stop();
    DoOnError();
}

void THttpGetEx::DoOnError() {
    if (OnError) OnError(this);
}

void THttpGetEx::OnThreadComplete(THttpGetThread& worker) {
    DownloadState& state = *worker.download();
    bool allDone = false;
    {
        std::lock_guard lock(state.mutex);
        if (state.released) return;
        // partDone is indexed by the worker's part index; the merge below runs outside the lock,
        // on this worker's thread.
        state.partDone[worker.Index] = true;
        allDone = std::all_of(state.partDone.begin(), state.partDone.end(),
                              [](bool done) { return done; });
    }
    if (allDone) DoOnComplete(worker, state);
}

// Runs in the thread of the worker that completed the set.
void THttpGetEx::DoOnComplete(THttpGetThread& worker, const DownloadState& state) {
    // Without a merge, the parts stay on disk and no Complete event is raised.
    if (!state.mergeWanted) return;
    worker.ReportStatus(QStringLiteral("download complete"), -1);
    worker.ReportStatus(QStringLiteral("merge all parts"), -1);
    if (!download::mergeParts(state.partNames, state.fileName)) {
        worker.raise({WorkerEvent::Kind::Failed, -1, 0, 0, {}});
        return;
    }
    worker.ReportStatus(QStringLiteral("all complete"), -1);
    // Raised through the worker, so it reaches OnComplete after this part's earlier events.
    worker.raise({WorkerEvent::Kind::Complete, -1, 0, 0, {}});
}
