#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "phone.h"

// State that the stand-in libraries of one process share (they all link this
// library once), and the trace every call leaves in its phone's folder.
namespace phonesim {

// One lock for every stand-in call: the tool's threads take turns on the
// phone anyway, and the phone folder is not safe for concurrent writers.
std::recursive_mutex& libraryLock();

// The two values the boot callbacks receive and hand on to the word write.
inline constexpr std::uintptr_t kBootLink = 0x5053494D;

struct PhoneFile {
    int port = 0;
    QString phonePath;
    QByteArray data;
    bool sent = false;
};

struct MetaSession {
    int nextHandle = 1;
    std::set<int> handles;
    std::map<int, int> connections;    // META handle -> port
    std::map<int, QString> appLayers;  // META handle -> open database file
    std::map<int, QString> announcedFolders;
    std::map<int, QString> savedFolders;
    int nextPhoneFile = 1;
    std::map<int, PhoneFile> phoneFiles;
    int lastPort = 0;  // phone of the handle-less item queries
};
MetaSession& metaSession();

// Authentication handles the flash library created and has not destroyed;
// the META connect accepts only these.
std::set<std::int32_t>& authHandles();

// "meta_dll 722 port=3 -> 0": library, ordinal or function, details, status.
QString traceLine(const QString& library, const QString& call, const QString& details,
                  std::int32_t status);
// Appends to the phone's trace, or to every plugged phone's trace when the
// call concerns no phone in particular.
void trace(const Phone* phone, const QString& library, const QString& call, const QString& details,
           std::int32_t status);

// The [faults] unplug_at step "<library>:<call>[:<n>]": true (and the phone
// is gone from the bus) when this is the n-th such call on the phone.
bool unplugsHere(Phone& phone, const QString& library, const QString& call);
// Counts the call like unplugsHere; true when the phone is to leave at this
// call, which then unplugs it itself at the moment it chooses.
bool unplugDue(Phone& phone, const QString& library, const QString& call);

// A call on the phone that META handle h is connected to: checks the
// connection and the unplug fault, runs body and traces the outcome.
using PhoneBody = std::function<std::int32_t(Phone& phone, QString& details)>;
std::int32_t onConnection(int handle, const QString& library, int ordinal, QString details,
                          const PhoneBody& body);

// A call without a handle on the phone of the last META connection.
std::int32_t onLastPhone(const QString& library, int ordinal, QString details,
                         const PhoneBody& body);
// Traces to the phone of the last META connection, else to every plugged phone.
void traceHandleless(const QString& library, int ordinal, const QString& details,
                     std::int32_t status);

// A call that concerns no phone in particular: traced to every plugged phone.
std::int32_t withoutPhone(const QString& library, int ordinal, QString details,
                          const std::function<std::int32_t(QString& details)>& body);

// A local path given by the program; backslashes count as separators.
QString localPath(const char* path);
QString text(const char* value);

}  // namespace phonesim
