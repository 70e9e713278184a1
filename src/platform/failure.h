#pragma once

#include <QString>
#include <optional>
#include <utility>

namespace platform {

// Why an outside step failed: the step, the file or item it worked on and the
// system's own reason. Each layer above puts what it was doing in front, so the
// log shows the whole chain in one line: "backup: create /x/CalData/.a.part:
// Permission denied".
class Failure {
  public:
    Failure(const QString& step, const QString& item, const QString& reason)
        : text_(step + ' ' + item + QStringLiteral(": ") + reason) {}
    // The reason is errno's text, read at once.
    static Failure ofErrno(const QString& step, const QString& item);

    Failure within(const QString& doing) const {
        Failure outer = *this;
        outer.text_ = doing + QStringLiteral(": ") + text_;
        return outer;
    }
    const QString& text() const { return text_; }

  private:
    QString text_;
};

// A step's result: done, or the failure that stopped it.
class [[nodiscard]] Status {
  public:
    Status() = default;
    // Implicit, so that a step returns its failure as it is.
    Status(Failure failure) : failure_(std::move(failure)) {}
    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }
    const Failure& failure() const { return *failure_; }
    Status within(const QString& doing) const {
        return ok() ? Status() : Status(failure_->within(doing));
    }

  private:
    std::optional<Failure> failure_;
};

}  // namespace platform
