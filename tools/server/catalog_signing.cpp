#include "catalog_signing.h"

#include <fstream>

#include "catalog.h"
#include "signing_key.h"

namespace upgrade_server {
namespace {

namespace fs = std::filesystem;

bool writeWhole(const fs::path& file, const std::string& bytes) {
    const fs::path part = file.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        if (!(out << bytes) || !out.flush()) return false;
    }
    std::error_code error;
    fs::rename(part, file, error);
    return !error;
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
        if (!signBeside(package.file, secretKey,
                        packageStatement(package.model, package.version), report))
            return report;
    if (const auto archive = Catalog(catalog).toolFile("tmp.rar"))
        signBeside(*archive, secretKey, {}, report);
    return report;
}

}  // namespace upgrade_server
