#pragma once

#include <QList>
#include <QString>

// The processes whose executable lies in folder (a canonical path ending in '/').
//
// A scan of /proc is no snapshot: a program that starts another and ends at
// once (kestrup starting toolresart, toolresart starting kestrup) can be listed,
// then be gone when its executable is read, while its child began after the
// listing or, once process numbers wrap round, under a number the listing had
// already passed. Such a scan says nothing runs although a program always
// did; a scan that finds nothing is trusted only when no process was made
// while it ran.
QList<qint64> programsRunningFrom(const QString& folder);
