#pragma once

#include <sys/types.h>

#include <QProcess>

// An ordinary user of the machine, as whom the suite (run as root) starts the
// programs an owner would start: `nobody` unless told otherwise.
struct OwnerAccount {
    uid_t uid = 65534;
    gid_t gid = 65534;

    // The process starts as this user, with no supplementary groups of root's.
    void runs(QProcess& process) const;
    // The file or folder belongs to this user; false when it could not be given.
    bool owns(const QString& path) const;
};
