#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace upgrade_server {

// A name taken from a request that may become one path segment inside the catalog:
// not empty, not "." or "..", and without '/', '\\' or NUL.
bool isSafeName(std::string_view name);

// Orders version texts the way people read them: runs of digits compare by value,
// everything else byte by byte ("V2" < "V10", "v3.09" < "v3.10").
int compareVersions(std::string_view a, std::string_view b);

// One firmware package of the catalog, with the model and version it is offered for.
struct CatalogPackage {
    std::string model;
    std::string version;
    std::filesystem::path file;
};

// The answers the upgrade server gives, read from a catalog folder (layout in docs/server.md).
// Every call reads the folder afresh, so tests and demos may change it while the server runs.
class Catalog {
  public:
    explicit Catalog(std::filesystem::path root);

    const std::filesystem::path& root() const { return root_; }

    // Answer to t=list: "l" + each newer version followed by "&" (newest first), "n" when none
    // is newer, "e" for a model the catalog does not know; list.txt of the model overrides it.
    std::string versionList(const std::string& model, const std::string& vnum) const;

    // Every file the catalog may serve as a package (an answer.txt may name any of its
    // version folder), each under the model and version that name it.
    std::vector<CatalogPackage> packages() const;

    // Release notes of one version (t=upinfo).
    std::optional<std::filesystem::path> notesFile(const std::string& model,
                                                   const std::string& version) const;

    // Answer to t=file: the package address under baseUrl, "3" when the version has no
    // package; answer.txt of the version overrides it.
    std::string packageAnswer(const std::string& model, const std::string& version,
                              const std::string& baseUrl) const;

    // A file of a version folder, as addressed by the package address.
    std::optional<std::filesystem::path> versionFile(const std::string& model,
                                                     const std::string& version,
                                                     const std::string& name) const;

    // Answer to the tool version question: "9" when tool/version.txt names a newer tool than
    // vnum, "5" when no vnum was sent, otherwise "3".
    std::string toolAnswer(const std::string& vnum) const;

    // A file of the tool folder (the update archive and its signature).
    std::optional<std::filesystem::path> toolFile(const std::string& name) const;

  private:
    std::optional<std::filesystem::path> modelFolder(const std::string& model) const;
    std::optional<std::filesystem::path> versionFolder(const std::string& model,
                                                       const std::string& version) const;

    std::filesystem::path root_;
};

// Percent-encodes everything but unreserved characters, for one URL path segment.
std::string encodePathSegment(std::string_view segment);

}  // namespace upgrade_server
