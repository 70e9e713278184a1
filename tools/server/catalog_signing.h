#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace upgrade_server {

// What signing a catalog did: the signature files written, or the first file it could not sign.
struct SigningReport {
    std::vector<std::filesystem::path> written;
    std::string failure;  // empty when every file was signed
};

// Signs, offline, every package of the catalog for the model and version that offer it, and the
// tool update archive: each signature goes beside its file as <file>.sig, written whole (a
// stopped run leaves the earlier signature or none, never half of one). The serving server
// then needs no secret key; it serves these files as they are.
SigningReport signCatalog(const std::filesystem::path& catalog, const std::string& secretKey);

}  // namespace upgrade_server
