#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "platform/failure.h"

namespace platform {

// Records that must never be left half written (a full disk, a crash) are
// made under a prepared name beside their place, flushed to the disk and
// checked, and only then renamed into place.

// The hidden name beside path under which its new content is made; no name
// prefix that records are looked up by matches it. A trailing '/' is ignored.
QString preparedPathFor(const QString& path);

// Files and folders that go in place together, and only once every one of
// them is whole: a set that cannot be made whole leaves every earlier file
// and folder as it was. What is still prepared when the set goes is removed.
class WholeWrites {
  public:
    WholeWrites() = default;
    ~WholeWrites();
    WholeWrites(const WholeWrites&) = delete;
    WholeWrites& operator=(const WholeWrites&) = delete;

    // The prepared name that a writer such as a chip library fills for path:
    // a file created empty (its folder made when missing), or a fresh folder.
    QString preparedFile(const QString& path);
    QString preparedFolder(const QString& path);
    // Writes bytes under path's prepared name, flushed and read back; fails
    // when they are not all there.
    Status writeFile(const QString& path, const QByteArray& bytes);
    // The first preparation that failed (a folder or file not made), if any.
    Status prepared() const { return firstFailure_ ? Status(*firstFailure_) : Status(); }
    // Takes over what other has prepared, after what this set has.
    void adopt(WholeWrites& other);

    // Checks every prepared file flushed and not empty, every prepared folder
    // holding files, none of them empty, and what writeFile wrote unchanged;
    // only then puts each in place, in the order prepared. A folder is
    // swapped with the earlier one, which goes once the new one is in place;
    // a written file is read back in its place. Fails with the first step
    // that failed: a preparation or the check, nothing having been put in
    // place, or a step of the renames.
    Status putInPlace();

  private:
    enum class Kind { WriterFile, WriterFolder, Written };
    struct Entry {
        QString path;
        QString prepared;
        Kind kind;
        QByteArray bytes;  // what was written, for Written
    };
    static Status whole(const Entry& entry);
    static Status place(const Entry& entry);
    QString add(const QString& path, Kind kind, const QByteArray& bytes = {});
    void note(const Status& status);
    Status checkThenPlace() const;
    void discard();

    std::vector<Entry> entries_;
    std::optional<Failure> firstFailure_;  // of a preparation
};

// A single file written whole: written, flushed and read back under its
// prepared name, renamed into place and read back there. A failure before the
// rename leaves the earlier file as it was.
Status writeFileWhole(const QString& path, const QByteArray& bytes);

}  // namespace platform
