#include "catalog_signing.h"

#include <fcntl.h>
#include <unistd.h>

#include "catalog.h"
#include "signing_key.h"

namespace upgrade_server {
namespace {

namespace fs = std::filesystem;

bool syncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

// Synced before the rename and its folder after: a power cut leaves the earlier signature or
// the whole new one, never an empty file under the signature's name.
bool writeWhole(const fs::path& file, const std::string& bytes) {
    const fs::path part = file.string() + ".part";
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
        ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) return false;
    std::error_code error;
    fs::rename(part, file, error);
    return !error && syncPath(file.parent_path(), O_RDONLY | O_DIRECTORY);
}

// Signs one file beside itself; false with the report's failure set.
bool signBeside(const fs::path& file, const std::string& secretKey, const std::string& prefix,
                SigningReport& report) {
    const fs::path signatureFile = file.string() + ".sig";
    const auto signature = signFile(file, secretKey, prefix);
    if (!signature) {
        report.failure = "cannot read " + file.string();
        return false;
    }
    if (!writeWhole(signatureFile, *signature)) {
        report.failure = "cannot write " + signatureFile.string();
        return false;
    }
    report.written.push_back(signatureFile);
    return true;
}

}  // namespace

SigningReport signCatalog(const fs::path& catalog, const std::string& secretKey) {
    SigningReport report;
    for (const CatalogPackage& package : Catalog(catalog).packages())
        if (!signBeside(package.file, secretKey, packageStatement(package.model, package.version),
                        report))
            return report;
    if (const auto archive = Catalog(catalog).toolFile("tmp.rar"))
        signBeside(*archive, secretKey, {}, report);
    return report;
}

}  // namespace upgrade_server
