// kestrup-server: the reference upgrade server on the command line, for the demo and the
// benchmarks. Tests embed UpgradeServer directly.

#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "catalog_signing.h"
#include "signing_key.h"
#include "upgrade_server.h"

namespace {

constexpr int kDefaultPort = 8790;

// Printed to stderr whenever parseOptions rejects the command line, with exit status 2.
const char kUsage[] =
    "usage: kestrup-server CATALOG [options]\n"
    "       kestrup-server --make-signing-key FILE\n"
    "       kestrup-server --sign CATALOG --signing-key FILE\n"
    "  --make-signing-key FILE write a new secret key to FILE, print its public key (base64)\n"
    "  --sign CATALOG          sign every package and the tool update of CATALOG with the\n"
    "                          secret key in --signing-key FILE (offline), then exit\n"
    "  --host ADDRESS          address to listen on (default 127.0.0.1)\n"
    "  --port N                port to listen on, 0 = any free port (default 8790)\n"
    "  --addlog FILE           where addlog.asp records go (default CATALOG/addlog.txt)\n"
    "  --request-log FILE      append the raw bytes of every request to FILE\n"
    "  --delay-body MS         wait MS milliseconds between header and body\n"
    "  --drop-after BYTES      close the connection after BYTES bytes of body\n"
    "  --ignore-range          answer every request for a file with the whole file\n"
    "  --wrong-range           answer a range request with a range starting at byte 0\n"
    "  --html-error STATUS     answer every request with an HTML error page of STATUS\n"
    "  --big-header BYTES      pad every response header with BYTES bytes\n"
    "  --rate BYTES_PER_S      limit each connection to BYTES_PER_S bytes per second\n"
    "  --notes-rate BYTES_PER_S  send the release notes alone at BYTES_PER_S bytes per second\n"
    "  --gzip-body             serve files gzip-coded, lengths and ranges counting coded bytes\n"
    "  --drip-ms MS            send every body one byte at a time, MS milliseconds apart\n"
    "  --fault-requests N      misbehave for the first N requests only\n";

// After parseOptions, exactly one of catalog, makeSigningKey and sign is set, and signingKey is
// set exactly when sign is.
struct Options {
    std::string catalog;
    std::string host = "127.0.0.1";
    int port = kDefaultPort;
    std::string addlog;
    std::string requestLog;
    std::string signingKey;
    std::string makeSigningKey;
    std::string sign;
    upgrade_server::Faults faults;
};

// Succeeds only when all of text parses as Number: empty text, trailing bytes, a value out of
// range, or a '-' for an unsigned Number all fail.
template <typename Number>
bool parseNumber(const char* text, Number& value) {
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc() && stop == end;
}

// Flags may come in any order, and a repeated flag overwrites the earlier value. A flag that needs
// a value fails when there is no next argument or when that value does not parse. The first
// argument not starting with "--" is the catalog; a second one fails, as does an unknown flag. One
// failure rejects the whole command line.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // The next argument is taken as the value even if it looks like a flag: "--host --port"
        // sets host to "--port".
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Skips the value argument only when apply accepts it, so i stays on the flag when parsing
        // fails.
        const auto takesValue = [&](auto&& apply) {
            if (!value || !apply(value)) return false;
            ++i;
            return true;
        };
        bool ok = true;
        if (arg == "--ignore-range") {
            options.faults.ignoreRange = true;
        } else if (arg == "--wrong-range") {
            options.faults.wrongRange = true;
        } else if (arg == "--gzip-body") {
            options.faults.gzipBody = true;
        } else if (arg == "--host") {
            // The comma expression stores the text and then yields true, since any text is an
            // accepted address.
            ok = takesValue([&](const char* v) { return (options.host = v), true; });
        } else if (arg == "--port") {
            ok = takesValue([&](const char* v) { return parseNumber(v, options.port); });
        } else if (arg == "--addlog") {
            ok = takesValue([&](const char* v) { return (options.addlog = v), true; });
        } else if (arg == "--signing-key") {
            ok = takesValue([&](const char* v) { return (options.signingKey = v), true; });
        } else if (arg == "--sign") {
            ok = takesValue([&](const char* v) { return (options.sign = v), true; });
        } else if (arg == "--make-signing-key") {
            ok = takesValue([&](const char* v) { return (options.makeSigningKey = v), true; });
        } else if (arg == "--request-log") {
            ok = takesValue([&](const char* v) { return (options.requestLog = v), true; });
        } else if (arg == "--delay-body") {
            ok = takesValue([&](const char* v) {
                long ms = 0;
                if (!parseNumber(v, ms)) return false;
                options.faults.delayBeforeBody = std::chrono::milliseconds(ms);
                return true;
            });
        } else if (arg == "--drip-ms") {
            ok = takesValue([&](const char* v) {
                long ms = 0;
                // A drip interval must be positive, while --delay-body accepts zero.
                if (!parseNumber(v, ms) || ms <= 0) return false;
                options.faults.dripInterval = std::chrono::milliseconds(ms);
                return true;
            });
        } else if (arg == "--drop-after") {
            ok = takesValue([&](const char* v) {
                std::uint64_t bytes = 0;
                // The comma expression stores the count only after a successful parse.
                return parseNumber(v, bytes) && (options.faults.dropAfterBodyBytes = bytes, true);
            });
        } else if (arg == "--html-error") {
            ok = takesValue(
                [&](const char* v) { return parseNumber(v, options.faults.htmlErrorStatus); });
        } else if (arg == "--big-header") {
            ok = takesValue(
                [&](const char* v) { return parseNumber(v, options.faults.oversizedHeaderBytes); });
        } else if (arg == "--rate") {
            ok = takesValue([&](const char* v) {
                return parseNumber(v, options.faults.rateLimitBytesPerSecond);
            });
        } else if (arg == "--notes-rate") {
            ok = takesValue(
                [&](const char* v) { return parseNumber(v, options.faults.notesBytesPerSecond); });
        } else if (arg == "--fault-requests") {
            ok = takesValue(
                [&](const char* v) { return parseNumber(v, options.faults.forRequests); });
        } else if (!arg.starts_with("--") && options.catalog.empty()) {
            options.catalog = arg;
        } else {
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    // Making a key and signing are tasks of their own; the serving server holds no key.
    const int tasks = !options.catalog.empty() + !options.makeSigningKey.empty() +
                      !options.sign.empty();
    // The comparison rejects both --sign without --signing-key and --signing-key without --sign.
    if (tasks != 1 || options.sign.empty() == !options.signingKey.empty()) return std::nullopt;
    return options;
}

// Prints only the public key, as base64 on stdout, so a script can capture it; the secret key
// stays in file.
int makeSigningKey(const std::string& file) {
    const auto publicKey = upgrade_server::makeSigningKey(file);
    if (!publicKey) {
        std::fprintf(stderr, "kestrup-server: cannot write %s\n", file.c_str());
        return 1;
    }
    std::printf("%s\n", upgrade_server::toBase64(*publicKey).c_str());
    return 0;
}

// The signatures already written are listed even when a later file failed; the failure message
// goes to stderr, with exit status 1.
int signCatalog(const std::string& catalog, const std::string& keyFile) {
    const auto secretKey = upgrade_server::readSigningKey(keyFile);
    if (!secretKey) {
        std::fprintf(stderr, "kestrup-server: %s holds no signing key\n", keyFile.c_str());
        return 1;
    }
    const upgrade_server::SigningReport report = upgrade_server::signCatalog(catalog, *secretKey);
    for (const auto& written : report.written) std::printf("signed %s\n", written.c_str());
    if (!report.failure.empty()) {
        std::fprintf(stderr, "kestrup-server: %s\n", report.failure.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

// Exits with 2 for bad usage, 1 when a task or the listen fails, and 0 after a clean stop.
int main(int argc, char** argv) {
    const auto options = parseOptions(argc, argv);
    if (!options) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // The two offline tasks return before any signal setup, and no server is started for them.
    if (!options->makeSigningKey.empty()) return makeSigningKey(options->makeSigningKey);
    if (!options->sign.empty()) return signCatalog(options->sign, options->signingKey);

    // Block the stop signals before any thread starts, so that only sigwait below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads created later inherit this mask, so no server thread can take the default action of
    // SIGINT or SIGTERM, which is to end the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // Ignoring SIGPIPE makes a write to a socket the client has closed fail with an error instead
    // of ending the process.
    signal(SIGPIPE, SIG_IGN);

    // Log files and faults are set before start so that every request sees them.
    upgrade_server::UpgradeServer server(options->catalog);
    if (!options->addlog.empty()) server.setAddlogFile(options->addlog);
    if (!options->requestLog.empty()) server.setRequestLogFile(options->requestLog);
    server.setFaults(options->faults);
    if (!server.start(options->host, options->port)) {
        std::fprintf(stderr, "kestrup-server: cannot listen on %s:%d\n", options->host.c_str(),
                     options->port);
        return 1;
    }
    // server.port() gives the port actually bound, which the user only learns here when --port 0
    // is given.
    std::printf("kestrup-server: listening on %s:%d, catalog %s\n", options->host.c_str(),
                server.port(), options->catalog.c_str());
    // stdout is fully buffered when it is a pipe, so without the flush a script waiting for this
    // line would not see it.
    std::fflush(stdout);

    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives; the server is then stopped before main returns.
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
