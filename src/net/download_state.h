#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <vector>

class THttpGetThread;

namespace download {

// One download's resources, shared by the component and its workers so that a
// worker that outlives a stopped download finds its state still there.
struct DownloadState {
    std::mutex mutex;  // guards partDone
    std::vector<bool> partDone;
    QStringList partNames;
    std::vector<THttpGetThread*> threads;  // slot i holds part i; owned by the component
    QString fileName;
    bool mergeWanted = false;  // an OnComplete handler was set
    std::atomic<bool> released{false};
};

}  // namespace download
