#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace upgrade_server {

// Tool updates are signed with Ed25519ph (libsodium's crypto_sign_init/update/final) over the
// whole file, which the tool checks the same way. A signing key file holds libsodium's 64-byte
// secret key: the seed, then the public key.

// Makes a key pair and writes its secret key to file (mode 0600, replacing the file). The
// public key (32 bytes), or nothing when the file cannot be written.
std::optional<std::string> makeSigningKey(const std::filesystem::path& file);

// The secret key in file; nothing unless it holds 64 bytes whose second half is the public
// key of the first.
std::optional<std::string> readSigningKey(const std::filesystem::path& file);

// The 64-byte detached signature of the file, read in chunks; nothing when it cannot be read.
std::optional<std::string> signFile(const std::filesystem::path& file,
                                    const std::string& secretKey);

std::string toBase64(std::string_view bytes);

}  // namespace upgrade_server
