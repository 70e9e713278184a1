/*
 * Makes a fresh libsodium Ed25519 key pair for each object and signs a file's whole contents with
 * the multi-part crypto_sign_init/update/final_create calls, which give an Ed25519ph (prehashed)
 * signature rather than a plain Ed25519 one.
 */
#include "signing_key.h"

#include <sodium.h>

#include <QFile>

SigningKey::SigningKey()
    : publicKey_(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized),
      secretKey_(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized) {
    // Key generation needs libsodium started first; calling sodium_init again for each new key is
    // harmless because it returns 1 once the library is already set up.
    if (sodium_init() < 0) qFatal("libsodium cannot start");
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey_.data()),
                        reinterpret_cast<unsigned char*>(secretKey_.data()));
}

QByteArray SigningKey::signatureOf(const QString& file) const {
    QFile in(file);
    // A file that cannot be opened gives an empty array, not a signature.
    if (!in.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = in.readAll();
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_final_create(&state, reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(secretKey_.constData()));
    return signature;
}
