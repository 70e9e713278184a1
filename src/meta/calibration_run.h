#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "chiplib/meta_api.h"
#include "platform/clock.h"
#include "platform/failure.h"
#include "shell/phone_record.h"

namespace meta {

// Status given to a step that the program itself refuses (a value out of its
// range, a file that cannot be written, a saved item that no longer fits).
inline constexpr ChipStatus kStepRefused = 1;

// One backup or restore on one phone record. Each step runs only while the
// last status is 0 and leaves its own status behind, so the first failure
// skips the rest of a sequence.
struct CalibrationRun {
    PhoneRecord& phone;
    MetaHandle h;
    const platform::Clock& clock;
    QString programFolder;  // ends with '/'
    std::uint32_t slot;
    // A file or folder of the backup could not be written whole: the backup
    // has failed, whatever a path saved. The first such failure.
    std::optional<platform::Failure> writeFailure = {};
    // Told of each restore step done, by name, so that a restore cut short
    // shows how far it came.
    std::function<void(const QString& step)> stepDone = {};

    bool ok() const { return phone.lastResult == 0; }
    bool writeFailed() const { return writeFailure.has_value(); }
    // The library's save of `what` into path failed: why, from the files
    // prepared for it when they know, else the library's status.
    void failedToWrite(const QString& what, const QString& path, const platform::Status& prepared);

    template <typename Call>
    bool step(Call&& call) {
        if (ok()) phone.lastResult = call();
        return ok();
    }

    void done(const QString& step) const {
        if (stepDone) stepDone(step);
    }

    // x * 500 ms on the session's clock.
    void wait(double x) const;
};

}  // namespace meta
