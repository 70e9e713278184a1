#pragma once

#include <curl/curl.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "download_rules.h"
#include "download_state.h"
#include "part_file.h"
#include "platform/clock.h"
#include "worker_events.h"
#include "worker_owner.h"

// Fetches one byte range of a download into its part file, in its own thread,
// with up to ten attempts and a growing pause before each one after the first.
// Its events reach the owner's thread through its event queue in the order raised.
class THttpGetThread {
  public:
    THttpGetThread(download::WorkerOwner* owner, std::shared_ptr<download::DownloadState> download);
    ~THttpGetThread();
    THttpGetThread(const THttpGetThread&) = delete;
    THttpGetThread& operator=(const THttpGetThread&) = delete;

    QString URL;
    QString OutFileName;
    bool FromBreakpoint = false;
    int Index = 0;
    qint64 StartPostion = 0;
    qint64 GetBytes = 0;
    bool Successed() const { return successed; }
    bool Connected() const { return connected; }

    // Asks the server once, in the calling thread; -1 when the size is not known.
    qint64 QueryFileSize();
    // For a worker created after the size query: the size and the version it saw.
    void setKnownFile(qint64 size, const QByteArray& version) {
        fileSize = size;
        fileVersion = version;
    }
    // The validator seen by the size query; empty when the server sent none.
    const QByteArray& knownVersion() const { return fileVersion; }
    // Checks that the server delivers the file from StartPostion on.
    bool SeekStart();

    // In the worker's own thread: the size query, then the check that the server hands out
    // the last of partCount parts; the answer reaches the owner as a Probed event.
    void Probe(int partCount);

    bool Suspended() const { return !thread.joinable(); }
    void Resume();
    bool Finished() const { return finished; }
    // Ends the worker at its next read without raising anything more.
    void RequestStop();
    void Wait();

    const std::shared_ptr<download::DownloadState>& download() const { return sharedState; }
    void raise(download::WorkerEvent event);
    void ReportStatus(const QString& text, int index);

  private:
    void Execute();
    bool pauseBeforeTry(int failures);
    void TryPart();
    qint64 PrepareFile();
    void OpenRequest();
    bool setRequestHeaders();
    void ReceiveBody();
    void CloseHandles();
    void perform(bool bodyWanted);
    bool acceptResponse();
    // Notes why the try fails; false, to be returned.
    bool refuse(const QString& why);
    void logFailedTry() const;
    bool partialIsTheRestOfTheFile() const;
    bool acceptUnsatisfiable(const QByteArray& version);
    void flushEvents();

    static size_t onHeader(char* data, size_t size, size_t count, void* self);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static int onTransferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    size_t takeBody(const char* data, size_t length);
    void countReceived(size_t length);
    bool belowLowestRate();
    void writeOutWhenDue();
    void reportWrittenReads();
    void reportPosition(qint64 position);

    static constexpr qint64 readSize = 1028;
    // Buffered reads are written out at least this often while data arrives, so that
    // the progress of a slow transfer moves between full buffers.
    static constexpr std::uint64_t writeOutIntervalMs = 200;

    download::WorkerOwner* owner;
    const platform::Clock clock;  // the owner's, taken at creation
    std::shared_ptr<download::DownloadState> sharedState;
    std::shared_ptr<download::WorkerEventQueue> events;
    std::vector<download::WorkerEvent> batch;
    bool synchronous = true;  // until Resume, events go straight to the owner

    QString hostName;
    QString objectName;
    CURL* session = nullptr;  // one easy handle: session, connection and request
    curl_slist* requestHeaders = nullptr;
    download::PartFile fileHandle;
    qint64 fileSize = -2;
    qint64 firstPosition = 0;
    qint64 bytesOnDisk = 0;
    QByteArray validator;    // identity of the file version the part file's bytes came from
    QByteArray fileVersion;  // the validator the size query saw: the version being fetched

    bool successed = false;
    QString tryCause;  // why the current try fails, once known
    bool connected = false;
    bool bodyWanted = false;
    download::ResponseHead head;
    bool headAccepted = false;
    qint64 got = 0;
    qint64 skip = 0;
    // The part's length after each read still in the part file's buffer: reported
    // only once written, as a full disk drops what is buffered.
    std::vector<qint64> unwrittenReads;
    qint64 shownPosition = 0;        // the furthest position reported in this download
    std::uint64_t lastWriteOut = 0;  // tick of the last timed write-out
    std::uint64_t lastActivity = 0;  // tick of the last byte received or of the request
    std::uint64_t rateWindowStart = 0;  // tick the lowest rate's current window began; 0: none yet
    qint64 rateWindowBytes = 0;         // received in that window, header included

    std::thread thread;
    std::atomic<bool> stopRequested{false};
    std::mutex stopMutex;
    std::condition_variable stopSignal;  // ends a pause between tries at a stop request
    std::atomic<bool> finished{false};
};
