#pragma once

#include <QString>
#include <vector>

// The faults a virtual phone can carry: their keys, what values they take and
// what they do, for the command line, its usage text and the checks.
namespace phonesim {

class Phone;

struct FaultKey {
    const char* key;
    const char* value;   // what the value is, as the usage text shows it
    const char* effect;  // one line for the usage text
};
const std::vector<FaultKey>& faultKeys();
bool isFaultKey(const QString& key);

// Why value is not understood for key; empty when it is.
QString faultValueError(const QString& key, const QString& value);

// Sets the fault and arms it anew: faults that answer once answer again, and
// faults that depend on the phone's history count from now on.
void armFault(Phone& phone, const QString& key, const QString& value);
void clearAllFaults(Phone& phone);

// Faults that depend on the phone's history apply only after what happened
// since they were set: a META session that ended, a flash that succeeded.
bool sessionEndedSinceArmed(const Phone& phone, const QString& key);
bool flashedSinceArmed(const Phone& phone, const QString& key);

}  // namespace phonesim
