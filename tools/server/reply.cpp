/*
 * Turns a Reply into an httplib response with the faults of its request applied: an HTML error
 * page in place of the reply, a filler header, a delay before the body, a cut after some bytes,
 * one byte per drip interval, or a rate limit. A text body that no fault touches is set as content
 * and sent joined to its header. Every other non-empty body goes through a content provider whose
 * lambda shares one BodyState across httplib's copies. For each piece the provider calls
 * writeChunk, which sizes it with chunkFor, waits in keepPace on the stop event, and then reads
 * the file with pread or slices the text.
 */
#include "reply.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "request_stream.h"

namespace upgrade_server {

namespace {

// Upper bound of one write and the size of the file read buffer, so chunkFor never asks for more
// than the buffer holds.
constexpr std::size_t kChunkBytes = 64 * 1024;

// Owns a read-only descriptor and closes it on destruction. fd() is negative when open failed,
// which sendReply turns into a 404. Copying is deleted so the descriptor is closed only once.
class FileHandle {
  public:
    explicit FileHandle(const std::filesystem::path& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// State of one body being sent; shared by the copies httplib makes of the provider.
struct BodyState {
    Reply reply;
    Faults faults;
    platform::ManualResetEvent* stop = nullptr;
    std::unique_ptr<FileHandle> file;
    std::vector<char> buffer;
    // Bytes handed to the sink so far; both the drop point and the pacing are measured against it.
    std::uint64_t sent = 0;
    // Set on the first writeChunk call, after delayBeforeBody has passed, so the rate limit counts
    // from when the body begins rather than from when the reply was built.
    bool started = false;
    std::chrono::steady_clock::time_point startTime;
};

// The piece is the smallest of the size asked for, kChunkBytes, the bytes left before the drop
// point, 1 while dripping, and a hundredth of the rate (at least 1). For example, with a rate of
// 5000 B/s, a drop at 300 with 200 sent, and 1000 asked: 1000, then 100 left gives 100, then the
// step of 50 gives 50.
std::size_t chunkFor(const BodyState& state, std::size_t wanted) {
    std::size_t chunk = std::min(wanted, kChunkBytes);
    if (state.faults.dropAfterBodyBytes) {
        // writeChunk returns before calling this once sent reaches the drop point, so the
        // subtraction cannot wrap.
        chunk = static_cast<std::size_t>(
            std::min<std::uint64_t>(chunk, *state.faults.dropAfterBodyBytes - state.sent));
    }
    if (state.faults.dripInterval.count() > 0) chunk = std::min<std::size_t>(chunk, 1);
    if (state.faults.rateLimitBytesPerSecond > 0) {
        // Small steps keep the pace even over short spans.
        const auto step = std::max<std::uint64_t>(1, state.faults.rateLimitBytesPerSecond / 100);
        chunk = static_cast<std::size_t>(std::min<std::uint64_t>(chunk, step));
    }
    return chunk;
}

// Waits until the bytes already sent are due at the limited rate, or the drip's next byte is.
bool keepPace(BodyState& state) {
    const auto drip = state.faults.dripInterval;
    if (drip.count() > 0 && state.sent > 0)
        return !state.stop->waitUntil(std::chrono::steady_clock::now() + drip);
    const std::uint64_t rate = state.faults.rateLimitBytesPerSecond;
    if (rate == 0) return true;
    const auto due = state.startTime + std::chrono::nanoseconds(static_cast<std::int64_t>(
                                           static_cast<double>(state.sent) * 1e9 / rate));
    return !state.stop->waitUntil(due);
}

// Returning false makes the provider fail, so the body stays shorter than the length given to
// set_content_provider. The drop, stop and read-error cases all end the body this way.
bool writeChunk(BodyState& state, std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    // The delay before the body runs only once, on the first call, because the state is shared by
    // every call.
    if (!state.started) {
        state.started = true;
        if (state.stop->waitUntil(std::chrono::steady_clock::now() +
                                    state.faults.delayBeforeBody)) {
            return false;
        }
        state.startTime = std::chrono::steady_clock::now();
    }
    if (state.faults.dropAfterBodyBytes && state.sent >= *state.faults.dropAfterBodyBytes) {
        return false;
    }
    const std::size_t chunk = chunkFor(state, length);
    // Pacing comes before the read so that each piece leaves at its due time.
    if (!keepPace(state)) return false;

    const char* data;
    if (state.file) {
        // offset is relative to the range, and reply.first moves it into the file; for example,
        // first 1000 and offset 64 read at 1064. Only the bytes actually read are written and
        // counted, so a short read gives a smaller piece.
        const ssize_t got = ::pread(state.file->fd(), state.buffer.data(), chunk,
                                    static_cast<off_t>(state.reply.first + offset));
        // End of file or a read error ends the body.
        if (got <= 0) return false;
        data = state.buffer.data();
        if (!sink.write(data, static_cast<std::size_t>(got))) return false;
        state.sent += static_cast<std::uint64_t>(got);
        return true;
    }
    // For a range, fileReply has already cut the text down to the range, so offset indexes the
    // text directly.
    data = state.reply.text.data() + offset;
    if (!sink.write(data, chunk)) return false;
    state.sent += chunk;
    return true;
}

// A text no fault delays, cuts or spreads out is written whole, right after its header.
bool goesOutAtOnce(const Faults& faults, std::uint64_t length) {
    const std::uint64_t rate = faults.rateLimitBytesPerSecond;
    return faults.delayBeforeBody.count() == 0 && !faults.dropAfterBodyBytes &&
           faults.dripInterval.count() == 0 &&
           (rate == 0 || length <= std::max<std::uint64_t>(1, rate / 100));
}

}  // namespace

Reply Reply::plain(std::string text) {
    Reply reply;
    reply.text = std::move(text);
    return reply;
}

Reply Reply::html(std::string text) {
    Reply reply = plain(std::move(text));
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

// The error page's status is set with it, so replacing a reply with this page also replaces the
// status.
Reply Reply::errorPage(int status) {
    const std::string code = std::to_string(status);
    Reply reply =
        html("<html><head><title>" + code + " Error</title></head>\r\n<body><h1>HTTP Error " +
             code + "</h1><p>The page cannot be displayed.</p></body></html>\r\n");
    reply.status = status;
    return reply;
}

void sendReply(httplib::Response& response, Reply reply, const Faults& faults, platform::ManualResetEvent& stop) {
    // The HTML error fault replaces the whole reply, file or text.
    if (faults.htmlErrorStatus != 0) reply = Reply::errorPage(faults.htmlErrorStatus);

    auto state = std::make_shared<BodyState>();
    // The file is opened before the header is set, so a file that cannot be opened still becomes a
    // 404 with its own status and page.
    if (reply.file) {
        state->file = std::make_unique<FileHandle>(*reply.file);
        if (state->file->fd() < 0) {
            state->file.reset();
            reply = Reply::errorPage(404);
        }
    }
    // A text body takes its length from the text; a file body keeps the length fileReply chose.
    if (!reply.file) reply.length = reply.text.size();

    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    if (faults.oversizedHeaderBytes > 0) {
        response.set_header("X-Filler", std::string(faults.oversizedHeaderBytes, 'x'));
    }
    // An empty body, such as a 416, is set directly with no provider, so none of the body faults
    // apply to it.
    if (reply.length == 0) {
        response.set_content(std::string(), reply.contentType);
        return;
    }
    // joinHeaderToBody makes the stream hold the header back and send it together with this body.
    if (!state->file && goesOutAtOnce(faults, reply.length)) {
        response.set_content(reply.text, reply.contentType);
        RequestStream::joinHeaderToBody();
        return;
    }
    // The content type and length are copied before reply is moved into the state.
    const std::string contentType = reply.contentType;
    const std::uint64_t length = reply.length;
    state->reply = std::move(reply);
    state->faults = faults;
    state->stop = &stop;
    if (state->file) state->buffer.resize(kChunkBytes);
    response.set_content_provider(
        static_cast<std::size_t>(length), contentType,
        [state](std::size_t offset, std::size_t size, httplib::DataSink& sink) {
            return writeChunk(*state, offset, size, sink);
        });
}

}  // namespace upgrade_server
