/*
 * Reads the key that tool updates must be signed with and checks a detached Ed25519ph signature
 * against the whole archive. The result of updatePublicKey is the key argument signatureMatches
 * expects, and any key that is not exactly crypto_sign_PUBLICKEYBYTES long makes every check fail.
 * The archive goes through libsodium's multi-part signing state in fixed chunks.
 */
#include "update_signature.h"

#include <sodium.h>

#include <QFile>

#include "platform/ini_file.h"
#include "platform/program_folder.h"

namespace selfupdate {
namespace {

// Made once for this project; its private key was never kept, so installs that take tool
// updates set the key of their own update server.
constexpr char kDefaultPublicKey[] = "Nv2Jf7vevgBoy3fPP2ioy+x2EEQ7SH0FBhKhqzw8yDw=";

constexpr qint64 kChunkBytes = 64 * 1024;

}  // namespace

QByteArray updatePublicKey() {
    const QString setting =
        platform::IniFile(platform::programFolder() + QStringLiteral("Kestrup.ini"))
            .readString(QStringLiteral("UPDATE"), QStringLiteral("PublicKey"))
            .trimmed();
    if (setting.isEmpty()) return QByteArray::fromBase64(kDefaultPublicKey);
    const auto decoded =
        QByteArray::fromBase64Encoding(setting.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // AbortOnBase64DecodingErrors makes any stray character fail the decoding instead of being
    // skipped; valid base64 of the wrong length is refused too.
    if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES) return {};
    return decoded.decoded;
}

bool signatureMatches(const QString& archiveFile, const QString& signatureFile,
                      const QByteArray& publicKey) {
    if (sodium_init() < 0 || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    QFile signatureIn(signatureFile);
    if (!signatureIn.open(QIODevice::ReadOnly)) return false;
    // One byte more than a signature is asked for, so a file with trailing bytes reads 65 and is
    // refused like a short one.
    const QByteArray signature = signatureIn.read(crypto_sign_BYTES + 1);
    if (signature.size() != crypto_sign_BYTES) return false;

    QFile archiveIn(archiveFile);
    if (!archiveIn.open(QIODevice::ReadOnly)) return false;
    crypto_sign_state state;
    crypto_sign_init(&state);
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    qint64 got = 0;
    while ((got = archiveIn.read(chunk.data(), kChunkBytes)) > 0)
        crypto_sign_update(&state, reinterpret_cast<const unsigned char*>(chunk.constData()),
                           static_cast<unsigned long long>(got));
    // read() gives -1 on an error and 0 at the end; a failed read refuses the archive rather than
    // verifying part of it.
    if (got < 0) return false;
    return crypto_sign_final_verify(
               &state, reinterpret_cast<const unsigned char*>(signature.constData()),
               reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

}  // namespace selfupdate
