/*
 * Makes, reads and uses Ed25519 signing keys with libsodium. A key file holds the 64-byte secret
 * key and is written with mode 0600. Reading a key file checks that its public half matches the
 * one derived from its seed. signFile feeds a prefix and then the file through libsodium's
 * multi-part signing calls, packageStatement builds the prefix for packages, and toBase64 encodes
 * bytes as text.
 */
#include "signing_key.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

namespace upgrade_server {
namespace {

// The file is read in pieces of this size, so memory use stays fixed whatever the file's size.
constexpr std::size_t kSigningChunkBytes = 64 * 1024;

const unsigned char* bytesOf(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

// True only if fchmod, a single write of all bytes, and close all succeed; a short write counts as
// failure. close runs even after an earlier failure.
bool writePrivately(const std::filesystem::path& file, const std::string& bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A file that was there keeps its mode through O_CREAT.
    bool written = ::fchmod(fd, 0600) == 0 &&
                   ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    written = ::close(fd) == 0 && written;
    return written;
}

}  // namespace

std::optional<std::string> makeSigningKey(const std::filesystem::path& file) {
    // A negative result from sodium_init means libsodium could not start, and no key is made.
    if (sodium_init() < 0) return std::nullopt;
    std::string publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    std::string secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    const bool written = writePrivately(file, secretKey);
    // The secret key is wiped from memory whether or not it was written.
    sodium_memzero(secretKey.data(), secretKey.size());
    if (!written) return std::nullopt;
    return publicKey;
}

std::optional<std::string> readSigningKey(const std::filesystem::path& file) {
    if (sodium_init() < 0) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    // One byte more than a key is read, so a longer file shows as the wrong size; for example, a
    // 65-byte file gives 65 and is rejected.
    std::string secretKey(crypto_sign_SECRETKEYBYTES + 1, '\0');
    in.read(secretKey.data(), static_cast<std::streamsize>(secretKey.size()));
    secretKey.resize(static_cast<std::size_t>(in.gcount()));
    if (secretKey.size() != crypto_sign_SECRETKEYBYTES) return std::nullopt;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretAgain[crypto_sign_SECRETKEYBYTES];
    // The key pair is derived again from the seed, which is the first crypto_sign_SEEDBYTES bytes,
    // and the derived public key must equal the rest of the file.
    crypto_sign_seed_keypair(publicKey, secretAgain, bytesOf(secretKey));
    sodium_memzero(secretAgain, sizeof secretAgain);
    if (sodium_memcmp(publicKey, bytesOf(secretKey) + crypto_sign_SEEDBYTES, sizeof publicKey) != 0)
        return std::nullopt;
    return secretKey;
}

std::optional<std::string> signFile(const std::filesystem::path& file, const std::string& secretKey,
                                    std::string_view prefix) {
    if (sodium_init() < 0 || secretKey.size() != crypto_sign_SECRETKEYBYTES) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(prefix.data()),
                       prefix.size());
    std::vector<char> chunk(kSigningChunkBytes);
    // The loop also runs for the final partial read, where read reports failure but gcount is
    // above zero.
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(chunk.data()),
                           static_cast<unsigned long long>(in.gcount()));
    }
    // Stopping anywhere other than at end of file means a read error, so no signature is made.
    if (!in.eof()) return std::nullopt;
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             bytesOf(secretKey));
    return signature;
}

std::string packageStatement(std::string_view model, std::string_view version) {
    std::string statement = "kestrup firmware package 1";
    // A NUL ends each field, so model "ab" with version "c" and model "a" with version "bc" give
    // different statements.
    statement += '\0';
    statement += model;
    statement += '\0';
    statement += version;
    statement += '\0';
    return statement;
}

std::string toBase64(std::string_view bytes) {
    // The encoded length includes a terminating NUL, which is dropped once the encoding is done.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating zero
    return text;
}

}  // namespace upgrade_server
