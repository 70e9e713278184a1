#include "thttpgetthread.h"

#include <curl/curl.h>

#include <QLoggingCategory>
#include <algorithm>
#include <optional>
#include <utility>

#include "net/retry_policy.h"
#include "platform/clock.h"

using download::WorkerEvent;

Q_DECLARE_LOGGING_CATEGORY(lcDownload)

namespace {

// A request's time-outs: the connect, and a transfer without a byte; on the scaled clock
// so that tests reach them.
constexpr std::chrono::milliseconds kConnectTimeout{60000};
constexpr std::chrono::milliseconds kStallTimeout{30000};
// The lowest rate, averaged over a window of the scaled clock: a server that drips a byte
// now and then never stalls, and would hold the download for good.
constexpr qint64 kLowestBytesPerSecond = 1024;
constexpr std::chrono::milliseconds kLowestRateWindow{60000};

long scaledMilliseconds(const platform::Clock& clock, std::chrono::milliseconds wait) {
    // 0 would mean no limit at all.
    return std::max<long>(1, static_cast<long>(clock.scaled(wait).count()));
}

// A validator that cannot be kept ends the try: the part could not be told from another
// version's. The log says why.
bool keepValidator(const QString& partFile, const QByteArray& version) {
    const platform::Status kept = download::writeValidator(partFile, version);
    if (!kept) qCWarning(lcDownload).noquote() << kept.failure().text();
    return kept.ok();
}

// Loopback never goes through the configured proxy.
QByteArray noProxyList() {
    QByteArray list = qgetenv("no_proxy");
    if (list.isEmpty()) list = qgetenv("NO_PROXY");
    if (!list.isEmpty()) list += ',';
    return list + "localhost,127.0.0.1,::1";
}

}  // namespace

THttpGetThread::THttpGetThread(download::WorkerOwner* owner,
                               std::shared_ptr<download::DownloadState> download)
    : owner(owner), clock(owner->workerClock()), sharedState(std::move(download)) {
    auto state = sharedState;
    events = std::make_shared<download::WorkerEventQueue>(
        owner, [owner, state](const WorkerEvent& event) { owner->deliver(event, *state); });
}

THttpGetThread::~THttpGetThread() {
    Wait();
    curl_easy_cleanup(session);
    curl_slist_free_all(requestHeaders);
}

void THttpGetThread::Resume() {
    if (!Suspended()) return;
    synchronous = false;
    thread = std::thread([this] { Execute(); });
}

void THttpGetThread::Probe(int partCount) {
    synchronous = false;
    thread = std::thread([this, partCount] {
        const qint64 size = QueryFileSize();
        if (size < 0 && !stopRequested) logFailedTry();
        bool ranged = false;
        if (size >= 0 && !stopRequested) {
            const download::PartRange last = download::partGeometry(size, partCount).back();
            StartPostion = last.start;
            GetBytes = last.length;
            ranged = SeekStart();
        }
        raise({WorkerEvent::Kind::Probed, Index, size, ranged ? 1 : 0, {}});
        flushEvents();
    });
}

void THttpGetThread::RequestStop() {
    {
        // Under the lock: a pause between tries cannot miss it.
        std::lock_guard lock(stopMutex);
        stopRequested = true;
    }
    stopSignal.notify_all();
    events->cancel();
}

void THttpGetThread::Wait() {
    if (thread.joinable()) thread.join();
}

void THttpGetThread::raise(WorkerEvent event) {
    if (synchronous) {
        owner->deliver(event, *sharedState);
        return;
    }
    batch.push_back(std::move(event));
}

void THttpGetThread::flushEvents() {
    if (!synchronous) events->post(batch);
}

void THttpGetThread::ReportStatus(const QString& text, int index) {
    raise({WorkerEvent::Kind::Status, index, 0, 0, text});
    flushEvents();
}

void THttpGetThread::Execute() {
    firstPosition = StartPostion;
    for (int failures = 0; failures < net::kPartTransfer.attempts && !successed && !stopRequested;
         ++failures) {
        if (failures > 0 && !pauseBeforeTry(failures)) break;
        TryPart();
    }
    if (!stopRequested) {
        if (successed) {
            // The download's last event must be its OnComplete: let the receiver see all
            // of this part's events before the part counts as done.
            events->waitUntilDelivered();
            owner->OnThreadComplete(*this);
        } else {
            raise({WorkerEvent::Kind::PartFailed, Index, 0, 0, {}});
        }
        flushEvents();
    }
    finished = true;
}

// A server that is down for a moment would otherwise use up every try at once. False
// when a stop request ended the pause.
bool THttpGetThread::pauseBeforeTry(int failures) {
    std::unique_lock lock(stopMutex);
    return !stopSignal.wait_for(lock, clock.scaled(net::kPartTransfer.pauseAfter(failures)),
                                [this] { return stopRequested.load(); });
}

void THttpGetThread::TryPart() {
    tryCause.clear();
    bytesOnDisk = PrepareFile();
    // Also when the file is empty: an earlier attempt may have begun the part again.
    StartPostion = firstPosition + bytesOnDisk;
    if (!fileHandle.isOpen()) return;
    OpenRequest();
    QueryFileSize();
    ReceiveBody();
    CloseHandles();
    fileHandle.close();
    if (!successed && !stopRequested) logFailedTry();
}

// Each failed try says why once: the server's answer refused, the transfer's own error, or
// an answer that ended short.
void THttpGetThread::logFailedTry() const {
    const QString why = !tryCause.isEmpty()
                            ? tryCause
                            : QStringLiteral("the answer ended with the part at %1 of %2 bytes")
                                  .arg(got)
                                  .arg(GetBytes);
    qCWarning(lcDownload).noquote() << platform::Failure(QStringLiteral("get"), URL, why).text();
}

qint64 THttpGetThread::PrepareFile() {
    const std::optional<qint64> kept = download::keptPartSize(OutFileName);
    const bool resumable = kept && *kept > 0 && (GetBytes == 0 || *kept <= GetBytes);
    // A part file longer than its part belongs to another download, and one that is not
    // our own file is no part of ours: start afresh.
    if (FromBreakpoint && resumable) {
        qint64 size = 0;
        if (!fileHandle.openForAppend(OutFileName, &size)) {
            ReportStatus(QStringLiteral("Error：FileCreate"), Index);
            return 0;
        }
        validator = download::readValidator(OutFileName);
        ReportStatus(QStringLiteral("ok:OpenFile"), Index);
        return size;
    }
    validator.clear();
    if (OutFileName.isEmpty() || !fileHandle.create(OutFileName)) {
        ReportStatus(QStringLiteral("Error：FileCreate"), Index);
        return 0;
    }
    ReportStatus(QStringLiteral("ok:CreateFile"), Index);
    return 0;
}

void THttpGetThread::OpenRequest() {
    if (connected) CloseHandles();
    const download::HostAndObject parts = download::splitUrl(URL);
    hostName = parts.host;
    objectName = parts.object;

    session = curl_easy_init();
    if (!session) {
        ReportStatus(QStringLiteral("Error：InterOpen"), Index);
        return;
    }
    ReportStatus(QStringLiteral("ok：InterOpen"), Index);

    const QByteArray url = "http://" + hostName.toUtf8() + objectName.toUtf8();
    if (hostName.isEmpty() || curl_easy_setopt(session, CURLOPT_URL, url.constData()) != CURLE_OK) {
        curl_easy_cleanup(std::exchange(session, nullptr));
        ReportStatus(QStringLiteral("Error：InternetConnect"), Index);
        return;
    }
    ReportStatus(QStringLiteral("ok：InternetConnect"), Index);

    // Redirects are followed, at most five and to plain or secure HTTP only.
    curl_easy_setopt(session, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(session, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(session, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(session, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(session, CURLOPT_USERAGENT, "http-get-demo");
    curl_easy_setopt(session, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(session, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(session, CURLOPT_NOPROXY, noProxyList().constData());
    curl_easy_setopt(session, CURLOPT_NOSIGNAL, 1L);
    // A dead peer fails the attempt; the stall is watched in onTransferInfo.
    curl_easy_setopt(session, CURLOPT_CONNECTTIMEOUT_MS,
                     scaledMilliseconds(clock, kConnectTimeout));
    curl_easy_setopt(session, CURLOPT_BUFFERSIZE, 256L * 1024L);
    curl_easy_setopt(session, CURLOPT_HEADERFUNCTION, &THttpGetThread::onHeader);
    curl_easy_setopt(session, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(session, CURLOPT_WRITEFUNCTION, &THttpGetThread::onBody);
    curl_easy_setopt(session, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(session, CURLOPT_XFERINFOFUNCTION, &THttpGetThread::onTransferInfo);
    curl_easy_setopt(session, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(session, CURLOPT_NOPROGRESS, 0L);
    if (!setRequestHeaders()) {
        curl_easy_cleanup(std::exchange(session, nullptr));
        ReportStatus(QStringLiteral("Error：HttpOpenRequest"), Index);
        return;
    }
    ReportStatus(QStringLiteral("ok：HttpOpenRequest"), Index);

    // The request goes out with the transfer, so the send step reports success
    // whatever happens; the read finds out.
    ReportStatus(QStringLiteral("ok：HttpSendRequest"), Index);
    connected = true;
}

bool THttpGetThread::setRequestHeaders() {
    // A fresh copy from the server, never one from a cache on the way; and the file's own
    // bytes, as a coded body is refused.
    QList<QByteArray> lines = {"Pragma: no-cache", "Cache-Control: no-cache",
                               "Accept:", "Accept-Encoding: identity"};
    if (StartPostion > 0) {
        lines << "Range:bytes=" + QByteArray::number(StartPostion) + '-';
        // Only the version of the bytes on disk may continue them; a part begun in this
        // run continues the version the size query saw.
        const QByteArray& version = validator.isEmpty() ? fileVersion : validator;
        if (!version.isEmpty()) lines << "If-Range: " + version;
    }
    curl_slist_free_all(std::exchange(requestHeaders, nullptr));
    for (const QByteArray& line : lines) {
        curl_slist* grown = curl_slist_append(requestHeaders, line.constData());
        if (!grown) return false;
        requestHeaders = grown;
    }
    return curl_easy_setopt(session, CURLOPT_HTTPHEADER, requestHeaders) == CURLE_OK;
}

qint64 THttpGetThread::QueryFileSize() {
    if (fileSize != -2) return fileSize;
    fileSize = -1;
    if (!connected) OpenRequest();
    if (!connected) return fileSize;
    perform(false);
    // A coded answer's length is not the file's size.
    if (head.bodyStart() != 0 || head.contentLength < 0 || !head.bodyIsUncoded()) {
        if (tryCause.isEmpty())
            tryCause = QStringLiteral("status %1 gives no size of the file").arg(head.status);
        ReportStatus(QStringLiteral("Error：HttpQueryInfo"), Index);
        return fileSize;
    }
    ReportStatus(QStringLiteral("ok：HttpQueryInfo"), Index);
    fileSize = head.contentLength;
    fileVersion = head.validator();
    raise({WorkerEvent::Kind::FileSize, Index, fileSize, 0, {}});
    return fileSize;
}

bool THttpGetThread::SeekStart() {
    if (fileSize < 0) return false;
    if (StartPostion == 0) return true;
    // Positioning means the server hands out the file from StartPostion on.
    const bool positioned =
        connected && setRequestHeaders() && (perform(false), head.bodyStart() == StartPostion);
    ReportStatus(positioned ? QStringLiteral("ok：InternetSetFilePointer")
                            : QStringLiteral("Error：InternetSetFilePointer"),
                 Index);
    return positioned;
}

void THttpGetThread::ReceiveBody() {
    if (!connected) return;
    ReportStatus(QStringLiteral("StartGet：InternetReadFile"), Index);
    got = bytesOnDisk;
    perform(true);
    const bool kept = fileHandle.close();
    if (!kept && tryCause.isEmpty()) tryCause = fileHandle.writeFailure();
    reportWrittenReads();
    unwrittenReads.clear();  // what the close could not write is lost with the attempt
    ReportStatus(QStringLiteral("End：InternetReadFile"), Index);
    successed = kept && got == GetBytes;
}

void THttpGetThread::CloseHandles() {
    if (!connected) return;
    ReportStatus(QStringLiteral("Closing:InternetConnect"), Index);
    curl_easy_cleanup(std::exchange(session, nullptr));
    curl_slist_free_all(std::exchange(requestHeaders, nullptr));
    connected = false;
    ReportStatus(QStringLiteral("Closed:InternetConnect"), Index);
}

void THttpGetThread::perform(bool wanted) {
    bodyWanted = wanted;
    head = download::ResponseHead();
    headAccepted = false;
    skip = 0;
    lastActivity = platform::tickCount();
    rateWindowStart = 0;
    rateWindowBytes = 0;
    const CURLcode code = curl_easy_perform(session);
    if (code != CURLE_OK && tryCause.isEmpty() && !stopRequested)
        tryCause = QString::fromUtf8(curl_easy_strerror(code));
    flushEvents();
}

// The body is file data only when it is of the version and size the size query
// saw, starts where the part needs it and comes from the version the part's
// bytes on disk came from; otherwise the part starts again from its first byte.
// A refused answer fails the attempt and writes nothing.
bool THttpGetThread::acceptResponse() {
    const QByteArray version = head.validator();
    if (head.status == 416) return acceptUnsatisfiable(version);
    if (!head.bodyIsUncoded()) return refuse(QStringLiteral("a coded body refused"));
    // The file changed after the size query, or the answer is not the file at all
    // (an error page sent with 200).
    if (!fileVersion.isEmpty() && !version.isEmpty() && version != fileVersion)
        return refuse(QStringLiteral("another version of the file refused"));
    if (head.status == 200 && head.contentLength != fileSize)
        return refuse(QStringLiteral("status 200 with %1 bytes refused, the file has %2")
                          .arg(head.contentLength)
                          .arg(fileSize));
    if (head.status == 206 && !partialIsTheRestOfTheFile())
        return refuse(QStringLiteral("a 206 that is not the rest of the file refused"));
    const qint64 bodyStart = head.bodyStart();
    if (bodyStart < 0) return refuse(QStringLiteral("status %1").arg(head.status));
    const bool sameVersion = validator.isEmpty() || version.isEmpty() || version == validator;
    // A complete part has nothing more to read, whatever range the server sends.
    if (sameVersion && GetBytes != 0 && got >= GetBytes) return false;
    if (bodyStart == firstPosition + got && sameVersion) {
        if (got == 0 && !keepValidator(OutFileName, version)) return false;
        if (got == 0) validator = version;
        return true;
    }
    if (!fileHandle.discardContent()) return false;
    got = 0;
    validator = version;
    if (!keepValidator(OutFileName, version)) return false;
    if (bodyStart > firstPosition) return false;
    skip = firstPosition - bodyStart;
    return true;
}

bool THttpGetThread::refuse(const QString& why) {
    tryCause = why;
    return false;
}

// Every request asks for the rest of the file ("bytes=N-"): a 206 must name a range up
// to the end of the file the size query measured and carry exactly that range, so that a
// short page sent in its place is refused before a byte of it is written.
bool THttpGetThread::partialIsTheRestOfTheFile() const {
    return head.totalSize == fileSize && head.rangeEnd == fileSize - 1 && head.carriesItsRange();
}

// Nothing lies beyond a complete part; it is complete only if the server still has
// the version its bytes came from.
bool THttpGetThread::acceptUnsatisfiable(const QByteArray& version) {
    const QByteArray& own = validator.isEmpty() ? fileVersion : validator;
    const bool complete = GetBytes != 0 && got >= GetBytes;
    if (complete && !version.isEmpty() && version == own) return false;
    fileHandle.discardContent();
    got = 0;
    return false;
}

size_t THttpGetThread::onHeader(char* data, size_t size, size_t count, void* self) {
    auto* worker = static_cast<THttpGetThread*>(self);
    const size_t length = size * count;
    worker->lastActivity = platform::tickCount();
    worker->countReceived(length);
    if (worker->headAccepted) return length;
    worker->head.addLine(QByteArray(data, static_cast<qsizetype>(length)));
    if (!worker->head.complete) return length;
    // The size query and the positioning need only the header.
    if (!worker->bodyWanted || !worker->acceptResponse()) return 0;
    worker->headAccepted = true;
    return length;
}

size_t THttpGetThread::onBody(char* data, size_t size, size_t count, void* self) {
    auto* worker = static_cast<THttpGetThread*>(self);
    const size_t length = size * count;
    if (!worker->headAccepted || worker->stopRequested) return 0;
    worker->lastActivity = platform::tickCount();
    worker->countReceived(length);
    if (worker->belowLowestRate()) return 0;
    const size_t taken = worker->takeBody(data, length);
    worker->writeOutWhenDue();
    worker->reportWrittenReads();
    worker->flushEvents();
    return taken;
}

// Hands the data on in reads of at most readSize bytes, each reported once written,
// and ends the transfer once the part is complete.
size_t THttpGetThread::takeBody(const char* data, size_t length) {
    const auto skipped = static_cast<size_t>(std::min<qint64>(skip, static_cast<qint64>(length)));
    skip -= static_cast<qint64>(skipped);
    size_t offset = skipped;
    while (offset < length) {
        qint64 wanted = readSize;
        if (GetBytes != 0 && got + wanted > GetBytes) wanted = GetBytes - got;
        if (wanted <= 0) return 0;
        const qint64 take = std::min<qint64>(wanted, static_cast<qint64>(length - offset));
        if (!fileHandle.append(data + offset, take)) {
            refuse(fileHandle.writeFailure());
            return 0;
        }
        got += take;
        offset += static_cast<size_t>(take);
        unwrittenReads.push_back(got);
    }
    if (GetBytes != 0 && got >= GetBytes) return 0;
    return length;
}

void THttpGetThread::writeOutWhenDue() {
    const std::uint64_t now = platform::tickCount();
    if (now - lastWriteOut < writeOutIntervalMs) return;
    lastWriteOut = now;
    fileHandle.flush();
}

// One progress event for each read that is now in the part file.
void THttpGetThread::reportWrittenReads() {
    const qint64 written = fileHandle.bytesWritten();
    const auto unwritten = std::find_if(unwrittenReads.begin(), unwrittenReads.end(),
                                        [written](qint64 length) { return length > written; });
    for (auto read = unwrittenReads.begin(); read != unwritten; ++read) reportPosition(*read);
    unwrittenReads.erase(unwrittenReads.begin(), unwritten);
}

// A part begun again from its first byte stays silent until it passes what the page
// was shown: within one download a part's position never goes back, so the page's
// percentage never runs backwards. The next StartGet or RestartGet counts afresh.
void THttpGetThread::reportPosition(qint64 position) {
    if (position <= shownPosition) return;
    shownPosition = position;
    raise({WorkerEvent::Kind::Progress, Index, position, GetBytes, {}});
}

// Also ends a transfer that received nothing for the stall time-out once connected, or
// less than the lowest rate over its window.
int THttpGetThread::onTransferInfo(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* worker = static_cast<THttpGetThread*>(self);
    if (worker->stopRequested) return 1;
    curl_off_t connectTime = 0;
    curl_easy_getinfo(worker->session, CURLINFO_CONNECT_TIME_T, &connectTime);
    if (connectTime == 0) return 0;
    const auto silent = platform::tickCount() - worker->lastActivity;
    const bool stalled =
        silent > static_cast<std::uint64_t>(scaledMilliseconds(worker->clock, kStallTimeout));
    if (stalled) {
        worker->refuse(QStringLiteral("no byte within the stall time"));
        return 1;
    }
    return worker->belowLowestRate() ? 1 : 0;
}

// The window begins with the answer's first byte: the wait for it is the stall's to judge.
void THttpGetThread::countReceived(size_t length) {
    if (rateWindowStart == 0) rateWindowStart = platform::tickCount();
    rateWindowBytes += static_cast<qint64>(length);
}

// Judged window by window: each whole window must have brought the lowest rate's bytes.
bool THttpGetThread::belowLowestRate() {
    if (rateWindowStart == 0) return false;
    const std::uint64_t now = platform::tickCount();
    const auto window = static_cast<qint64>(scaledMilliseconds(clock, kLowestRateWindow));
    if (now - rateWindowStart < static_cast<std::uint64_t>(window)) return false;
    const bool slow = rateWindowBytes * 1000 < kLowestBytesPerSecond * window;
    rateWindowStart = now;
    rateWindowBytes = 0;
    if (slow) refuse(QStringLiteral("below the lowest rate"));
    return slow;
}
