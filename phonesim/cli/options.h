#pragma once

#include <QStringList>

// The arguments of one command: positional arguments, "--name value"
// options and bare flags, each checked against what the command takes.
namespace phonesim::cli {

class Options {
  public:
    Options(QStringList args, QStringList valued, QStringList flags);

    // What is wrong with the arguments (an unknown option, a missing value);
    // empty when nothing is.
    QString problem() const;

    QString positional(int index) const;
    bool flag(const QString& name) const;
    QString value(const QString& name, const QString& fallback = {}) const;

  private:
    bool takesValue(const QString& option) const;

    QStringList args_;
    QStringList valued_;
    QStringList flags_;
};

}  // namespace phonesim::cli
