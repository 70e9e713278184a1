#pragma once

#include <QByteArray>
#include <QString>

// A fresh Ed25519 key pair for one test, signing files as tool updates are signed.
class SigningKey {
  public:
    SigningKey();

    QByteArray publicKey() const { return publicKey_; }  // the raw 32 bytes
    QByteArray publicKeyBase64() const { return publicKey_.toBase64(); }

    // The detached Ed25519ph signature of the file's bytes (64 bytes).
    QByteArray signatureOf(const QString& file) const;

  private:
    QByteArray publicKey_;
    QByteArray secretKey_;
};
