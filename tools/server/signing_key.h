#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace upgrade_server {

// The vendor signs with Ed25519ph (libsodium's crypto_sign_init/update/final), offline: a tool
// update over the whole file, a firmware package over a statement of its model and version
// followed by the whole file. The tool checks both the same way. A signing key file holds
// libsodium's 64-byte secret key: the seed, then the public key.

// Makes a key pair and writes its secret key to file (mode 0600, replacing the file). The
// public key (32 bytes), or nothing when the file cannot be written.
std::optional<std::string> makeSigningKey(const std::filesystem::path& file);

// The secret key in file; nothing unless it holds 64 bytes whose second half is the public
// key of the first.
std::optional<std::string> readSigningKey(const std::filesystem::path& file);

// The 64-byte detached signature of prefix followed by the file, read in chunks; nothing when
// it cannot be read.
std::optional<std::string> signFile(const std::filesystem::path& file, const std::string& secretKey,
                                    std::string_view prefix = {});

// What a firmware package's signature covers before the package's own bytes: a fixed tag, the
// model and the version, each ended by a NUL.
std::string packageStatement(std::string_view model, std::string_view version);

std::string toBase64(std::string_view bytes);

}  // namespace upgrade_server
