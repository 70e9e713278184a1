/*
 * Lets a child process run as the account's uid and gid, and hands paths to that account with
 * chown.
 */
#include "owner_account.h"

#include <grp.h>
#include <unistd.h>

#include <QFile>

void OwnerAccount::runs(QProcess& process) const {
    const uid_t user = uid;
    const gid_t group = gid;
    process.setChildProcessModifier([user, group] {
        // Groups and gid are dropped first, while still root; any failure ends the child with 126
        // before the program runs.
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0)
            ::_exit(126);
    });
}

bool OwnerAccount::owns(const QString& path) const {
    return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}
