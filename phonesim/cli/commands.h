#pragma once

#include <QStringList>
#include <QTextStream>

// The phonesim commands; each returns the process exit code.
namespace phonesim::cli {

int create(const QStringList& args, QTextStream& out);
int plug(const QStringList& args, QTextStream& out);
int unplug(const QStringList& args, QTextStream& out);
int state(const QStringList& args, QTextStream& out);
int fault(const QStringList& args, QTextStream& out);
int trace(const QStringList& args, QTextStream& out);
int package(const QStringList& args, QTextStream& out);

}  // namespace phonesim::cli
