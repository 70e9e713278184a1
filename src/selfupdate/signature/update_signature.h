#pragma once

#include <QByteArray>
#include <QString>

namespace selfupdate {

// A tool update is the archive Tool_Temp/tmp.rar with its signature Tool_Temp/tmp.rar.sig:
// the 64 bytes of an Ed25519ph signature (libsodium's crypto_sign_init/update/final) of the
// whole archive, so that neither side needs the archive in memory.

// The key tool updates must be signed with: [UPDATE] PublicKey of Kestrup.ini in the
// program folder (base64 of the 32-byte Ed25519 public key), else the built-in default.
// A key that is set but is no such text gives an empty key, which matches no signature.
QByteArray updatePublicKey();

// True when signatureFile holds a valid detached Ed25519 signature of the whole
// archiveFile under publicKey (raw 32 bytes). Streams the file; never throws.
bool signatureMatches(const QString& archiveFile, const QString& signatureFile,
                      const QByteArray& publicKey);

}  // namespace selfupdate
