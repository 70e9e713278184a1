#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>

#include "owner_account.h"

// The release as scripts/package makes it from this build, and what a test asks of it.
namespace release {

struct Archives {
    QString owner;  // kestrup-<version>-linux-x86_64.tar.gz
    QString tools;  // kestrup-tools-<version>-linux-x86_64.tar.gz
};
// Packs this build's release into `folder`; nothing when scripts/package failed.
std::optional<Archives> package(const QString& folder);
// scripts/tool-update: the release's program folder one version later as the tool update
// of `catalog`; its archive, or nothing.
std::optional<QString> nextToolUpdate(const QString& catalog);

// The files an archive holds (no folders), sorted.
QStringList filesIn(const QString& archive);
bool unpack(const QString& archive, const QString& folder);

// Every way the files under `folder` name the build: a library path other than $ORIGIN
// in a program or library, or the checkout's or the build folder's path in any file.
QStringList buildTraces(const QString& folder);

struct Ran {
    int exitCode = -1;
    QString output;  // standard output and error, merged
};
// Runs a program as `owner` (or as the test itself without one) with only `environment`.
Ran run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment, const std::optional<OwnerAccount>& owner = {});

}  // namespace release
