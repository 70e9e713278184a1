/*
 * Serves version lists, package and tool answers, release notes, an add-log and file downloads
 * over httplib, with the faults given to setFaults applied to the next requests. RecordingServer
 * swaps httplib's connection handling for a RequestStream, so each header is recorded as received,
 * the target the client sent is kept, and ranges are left to fileReply. start binds and runs
 * listen on its own thread; stop sets the event that ends every wait, stops httplib and joins that
 * thread. One mutex guards the faults, the log paths and the recorded requests, which handlers on
 * worker threads touch.
 */
#include "upgrade_server.h"

#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "byte_range.h"
#include "catalog.h"
#include "gzip_body.h"
#include "reply.h"
#include "request_line.h"
#include "request_stream.h"
#include "platform/manual_reset_event.h"

namespace upgrade_server {

namespace fs = std::filesystem;

namespace {

// Each wait on a client's socket ends after this long, and the stop event ends it sooner.
constexpr std::chrono::seconds kIoTimeout{60};
// Size of the pool httplib runs connections on, set in route.
constexpr int kWorkerThreads = 16;

// httplib's server with its connection handling replaced: the request header is read (and
// recorded) before httplib parses it, the target keeps the bytes the client sent, and the Range
// header is left to our own handlers, which must be able to ignore it or judge If-Range.
class RecordingServer : public httplib::Server {
  public:
    std::function<void(const std::string&)> onRequestBytes;
    platform::ManualResetEvent* stopping = nullptr;

  private:
    // Reads the header first and records any bytes that came, even an incomplete header. Only a
    // complete header, while not stopping, is handed to httplib. The request line is rewritten
    // with forParser so the parser accepts it, and the setup callback then puts the raw target
    // back. Each connection serves one request and is then closed.
    bool process_and_close_socket(socket_t sock) override {
        bool served = false;
        {
            RequestStream stream(sock, kIoTimeout, *stopping);
            std::string header;
            const bool complete = stream.readHeader(header);
            if (!header.empty()) onRequestBytes(header);
            if (complete && !stopping->isSet()) {
                const std::optional<RequestLine> line = requestLineOf(header);
                if (line) stream.replaceRequestLine(line->forParser());
                bool closed = false;
                served = process_request(stream, true, closed, [&line](httplib::Request& request) {
                    // Clearing ranges keeps httplib from cutting the body itself; fileReply reads
                    // the Range header on its own.
                    request.ranges.clear();
                    if (line) request.target = line->target;
                });
                // A header held back for a body that never came is sent here.
                stream.sendHeld();
            }
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return served;
    }
};

// Everything after the first "?" of the raw target, not decoded; empty when there is none. For
// example, "/port/addlog.asp?a=1&b=2" gives "a=1&b=2".
std::string queryOf(const httplib::Request& request) {
    const std::size_t mark = request.target.find('?');
    return mark == std::string::npos ? std::string() : request.target.substr(mark + 1);
}

// The host the client asked for, without a port, for addresses handed back to it.
std::string requestedHost(const httplib::Request& request) {
    // For example, "example:8080" becomes "example". An empty or missing Host falls back to the
    // local address.
    std::string host = request.get_header_value("Host");
    const std::size_t colon = host.find(':');
    if (colon != std::string::npos) host.resize(colon);
    return host.empty() ? request.local_addr : host;
}

}  // namespace

struct UpgradeServer::Impl {
    explicit Impl(fs::path folder)
        : catalog(std::move(folder)), addlog(catalog.root() / "addlog.txt") {}

    Catalog catalog;
    RecordingServer http;
    platform::ManualResetEvent stopping;
    std::thread thread;
    // Lets start stop waiting when listen returns without ever running.
    std::atomic<bool> listenEnded{false};
    int port = 0;

    mutable std::mutex mutex;  // guards everything below
    Faults faults;
    fs::path addlog;
    fs::path requestLog;
    std::vector<std::string> requests;

    // Each call counts as one request: it returns the current faults and counts down, clearing the
    // faults when the count reaches 0. With forRequests 2, the first and second calls get the
    // faults and the third gets none.
    Faults takeFaults() {
        std::lock_guard lock(mutex);
        const Faults current = faults;
        if (faults.forRequests > 0 && --faults.forRequests == 0) faults = Faults{};
        return current;
    }

    // requests keeps every header in memory until clearRequests. The log file is appended under
    // the mutex, so headers from different threads do not interleave.
    void record(const std::string& header) {
        std::lock_guard lock(mutex);
        requests.push_back(header);
        if (!requestLog.empty()) {
            std::ofstream(requestLog, std::ios::binary | std::ios::app) << header;
        }
    }

    // Uses the bound port, not the port in Host, and leaves out port 80.
    std::string baseUrlFor(const httplib::Request& request) const {
        std::string url = "http://" + requestedHost(request);
        if (port != 80) url += ":" + std::to_string(port);
        return url;
    }

    void answer(httplib::Response& response, Reply reply) {
        sendReply(response, std::move(reply), takeFaults(), stopping);
    }

    // Faults are taken once and passed to both fileReply and sendReply, so both see the same set,
    // and one request uses up only one count.
    void answerFile(const httplib::Request& request, httplib::Response& response,
                    const std::optional<fs::path>& file) {
        const Faults current = takeFaults();
        sendReply(response, file ? fileReply(request, *file, current) : Reply::errorPage(404),
                  current, stopping);
    }

    // No size or no validators gives a 404. Range handling is done by chooseRange against the
    // validators, and its result sets the status, first and length.
    static Reply fileReply(const httplib::Request& request, const fs::path& file,
                           const Faults& current) {
        std::error_code error;
        std::uint64_t size = fs::file_size(file, error);
        const auto validators = validatorsOf(file);
        if (error || !validators) return Reply::errorPage(404);

        Reply reply;
        reply.contentType = "application/octet-stream";
        reply.file = file;
        reply.headers = {{"Accept-Ranges", "bytes"},
                         {"ETag", validators->etag},
                         {"Last-Modified", validators->lastModified}};
        // The whole file is compressed into memory, and size becomes the compressed length, so any
        // range applies to the compressed bytes.
        if (current.gzipBody) {
            std::optional<std::string> coded = gzipOf(file);
            if (!coded) return Reply::errorPage(404);
            reply.file.reset();
            reply.text = std::move(*coded);
            size = reply.text.size();
            reply.headers.emplace_back("Content-Encoding", "gzip");
        }
        const std::string rangeHeader =
            current.ignoreRange ? std::string() : request.get_header_value("Range");
        const ByteRange range =
            chooseRange(rangeHeader, request.get_header_value("If-Range"), size, *validators);
        switch (range.kind) {
            case ByteRange::Kind::Whole:
                reply.length = size;
                break;
            case ByteRange::Kind::Partial:
                reply.status = 206;
                // With wrongRange, the body and Content-Range start at 0 but keep the asked
                // length; for example, a request for bytes 100-199 gets bytes 0-99, labelled as
                // such.
                reply.first = current.wrongRange ? 0 : range.first;
                reply.length = range.length;
                reply.headers.emplace_back(
                    "Content-Range", contentRange({range.kind, reply.first, range.length}, size));
                // A body held in memory is sent whole: it becomes the range itself.
                if (!reply.file) reply.text = reply.text.substr(reply.first, reply.length);
                break;
            case ByteRange::Kind::Unsatisfiable:
                // The 416 body is empty, so sendReply sets it without a provider, and the headers
                // are replaced outright.
                reply = Reply::plain(std::string());
                reply.status = 416;
                // The validators let a client tell whether its complete copy is still current.
                reply.headers = {{"ETag", validators->etag},
                                 {"Last-Modified", validators->lastModified},
                                 {"Content-Range", contentRange(range, size)}};
                break;
        }
        return reply;
    }

    // The t parameter picks the answer, and any other value gives a 404. Each path takes faults
    // exactly once.
    void updateFiles(const httplib::Request& request, httplib::Response& response) {
        const std::string kind = request.get_param_value("t");
        const std::string model = request.get_param_value("model");
        const std::string vnum = request.get_param_value("vnum");
        const std::string upvnum = request.get_param_value("upvnum");
        if (kind == "list") return answer(response, Reply::plain(catalog.versionList(model, vnum)));
        if (kind == "file") {
            return answer(response,
                          Reply::plain(catalog.packageAnswer(model, upvnum, baseUrlFor(request))));
        }
        if (kind == "upinfo") {
            // Release notes are read whole into memory. A notesBytesPerSecond fault, when set,
            // replaces the rate limit for this answer only.
            const auto notes = catalog.notesFile(model, upvnum);
            if (!notes) return answer(response, Reply::errorPage(404));
            std::ifstream in(*notes, std::ios::binary);
            Faults current = takeFaults();
            if (current.notesBytesPerSecond > 0)
                current.rateLimitBytesPerSecond = current.notesBytesPerSecond;
            return sendReply(response,
                             Reply::html(std::string(std::istreambuf_iterator<char>(in),
                                                     std::istreambuf_iterator<char>())),
                             current, stopping);
        }
        answer(response, Reply::errorPage(404));
    }

    void addlogRecord(const httplib::Request& request, httplib::Response& response) {
        {
            std::lock_guard lock(mutex);
            // The path is read and the file appended under the mutex, so setAddlogFile and other
            // threads cannot change either halfway through.
            std::ofstream(addlog, std::ios::binary | std::ios::app) << queryOf(request) << "\n";
        }
        answer(response, Reply::plain("ok"));
    }

    // Handlers are matched in the order they are added, so the catch-all ".*" comes last and
    // answers 404 with faults applied.
    void route() {
        http.onRequestBytes = [this](const std::string& header) { record(header); };
        http.stopping = &stopping;
        http.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
        http.Get(R"(/port/UpdateFiles/?)",
                 [this](const auto& request, auto& response) { updateFiles(request, response); });
        http.Get(R"(/port/UpgradeTools/?)", [this](const auto& request, auto& response) {
            answer(response, Reply::plain(catalog.toolAnswer(request.get_param_value("vnum"))));
        });
        http.Get(R"(/port/addlog\.asp)",
                 [this](const auto& request, auto& response) { addlogRecord(request, response); });
        // matches[1] is one path segment: any characters except "/".
        http.Get(R"(/upload/UpgradeTools/([^/]+))", [this](const auto& request, auto& response) {
            answerFile(request, response, catalog.toolFile(request.matches[1]));
        });
        http.Get(R"(/packages/([^/]+)/([^/]+)/([^/]+))",
                 [this](const auto& request, auto& response) {
                     answerFile(request, response,
                                catalog.versionFile(request.matches[1], request.matches[2],
                                                    request.matches[3]));
                 });
        http.Get(R"(.*)",
                 [this](const auto&, auto& response) { answer(response, Reply::errorPage(404)); });
    }
};

UpgradeServer::UpgradeServer(fs::path catalogFolder)
    : impl_(std::make_unique<Impl>(std::move(catalogFolder))) {
    impl_->route();
}

// stop returns at once when the server never started.
UpgradeServer::~UpgradeServer() { stop(); }

// Returns false when a thread is already running or binding fails. Port 0 binds any free port,
// which port() then reports. It then waits in 1 ms steps until httplib runs or listen has ended,
// so a true result means the server is running.
bool UpgradeServer::start(const std::string& host, int port) {
    if (impl_->thread.joinable()) return false;
    // Clearing the event lets a restart after stop wait normally instead of ending every wait at
    // once.
    impl_->stopping.reset();
    if (port == 0) {
        port = impl_->http.bind_to_any_port(host);
        if (port < 0) return false;
    } else if (!impl_->http.bind_to_port(host, port)) {
        return false;
    }
    impl_->port = port;
    impl_->listenEnded = false;
    impl_->thread = std::thread([impl = impl_.get()] {
        impl->http.listen_after_bind();
        impl->listenEnded = true;
    });
    while (!impl_->http.is_running() && !impl_->listenEnded) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return impl_->http.is_running();
}

void UpgradeServer::stop() {
    if (!impl_->thread.joinable()) return;
    // The event is set first so that waits in RequestStream and in body pacing end and worker
    // threads finish; http.stop then ends listen.
    impl_->stopping.set();
    impl_->http.stop();
    impl_->thread.join();
}

int UpgradeServer::port() const { return impl_->port; }

std::string UpgradeServer::baseUrl() const {
    // Always the loopback address, whatever host was bound.
    return "http://127.0.0.1:" + std::to_string(impl_->port);
}

void UpgradeServer::setFaults(const Faults& faults) {
    std::lock_guard lock(impl_->mutex);
    // Faults for no request at all are no faults; takeFaults counts down only from 1 or more.
    impl_->faults = faults.forRequests == 0 ? Faults{} : faults;
}

void UpgradeServer::setAddlogFile(fs::path file) {
    std::lock_guard lock(impl_->mutex);
    impl_->addlog = std::move(file);
}

fs::path UpgradeServer::addlogFile() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->addlog;
}

void UpgradeServer::setRequestLogFile(fs::path file) {
    std::lock_guard lock(impl_->mutex);
    impl_->requestLog = std::move(file);
}

// Returns a copy taken under the mutex, so the caller can read it while requests keep coming.
std::vector<std::string> UpgradeServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

void UpgradeServer::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
}

}  // namespace upgrade_server
