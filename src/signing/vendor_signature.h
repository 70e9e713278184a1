#pragma once

#include <QByteArray>
#include <QString>

#include "platform/failure.h"

namespace signing {

// What the vendor signs, offline, with one key pair: the 64 bytes of an Ed25519ph signature
// (libsodium's crypto_sign_init/update/final), so that neither side needs the file in memory.
//
// - A tool update: the whole archive.
// - A firmware package: a statement naming the model and version it is for, then the whole
//   package (packageStatement), so that a genuine package of another model or version served
//   in its place does not match.

inline constexpr qint64 kSignatureBytes = 64;

// The key the vendor signs with: [UPDATE] PublicKey of Kestrup.ini in the program folder
// (base64 of the 32-byte Ed25519 public key), else the built-in default. A key that is set but
// is no such text gives an empty key, which matches no signature.
QByteArray vendorPublicKey();

// What a firmware package is for, as the server names it (model code and version).
struct PackageLabel {
    QString model;
    QString version;
};

// The bytes signed before a package's own: a fixed tag, the model and the version, each ended
// by a NUL. Empty when a name holds a NUL itself, which no catalog can name.
QByteArray packageStatement(const PackageLabel& label);

// Done when signatureFile holds a valid detached signature of the whole archiveFile under
// publicKey (raw 32 bytes); otherwise why not. Streams the file; never throws.
platform::Status checkUpdateSignature(const QString& archiveFile, const QString& signatureFile,
                                      const QByteArray& publicKey);

// The same for a firmware package signed for this label.
platform::Status checkPackageSignature(const QString& packageFile, const QString& signatureFile,
                                       const QByteArray& publicKey, const PackageLabel& label);

}  // namespace signing
