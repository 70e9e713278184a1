/*
 * Checks detached libsodium multi-part (Ed25519ph) signatures of files on disk. vendorPublicKey
 * supplies the raw key, from the settings file or the built-in one. Callers pass it to
 * checkUpdateSignature or checkPackageSignature, and both end in checkSignature. That function
 * checks the key and signature sizes, feeds an optional prefix and then the file in 64 KiB chunks
 * into one verify state, and turns each failure into a Failure naming the file and a reason. The
 * package path differs only in its prefix, packageStatement, which ties the signature to one model
 * and version.
 */
#include "vendor_signature.h"

#include <sodium.h>

#include <QFile>

#include "platform/ini_file.h"
#include "platform/program_folder.h"

namespace signing {
namespace {

// Made once for this project; its private key was never kept, so installs set the key of
// their own vendor.
constexpr char kDefaultPublicKey[] = "Nv2Jf7vevgBoy3fPP2ioy+x2EEQ7SH0FBhKhqzw8yDw=";

// The first bytes of every package statement. A package signature made over other bytes cannot
// verify as a package.
constexpr char kPackageTag[] = "kestrup firmware package 1";
// The file is read in blocks of this size, so memory use stays fixed whatever the size of the
// archive.
constexpr qint64 kChunkBytes = 64 * 1024;

// libsodium takes unsigned char pointers, and this views the QByteArray's bytes as those without
// copying.
const auto* bytesOf(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

// Every refusal shares one verb, so each message names the action, the file and the reason.
platform::Status refused(const QString& file, const QString& reason) {
    return platform::Failure(QStringLiteral("check the signature of"), file, reason);
}

// The signed bytes: the prefix, then the file in chunks.
platform::Status checkSignature(const QString& file, const QString& signatureFile,
                                const QByteArray& publicKey, const QByteArray& prefix) {
    // sodium_init returns 0 on first success and 1 when already started; only a negative value is
    // a failure, so calling it on every check is harmless.
    if (sodium_init() < 0) return refused(file, QStringLiteral("libsodium cannot start"));
    // An empty key from vendorPublicKey (a malformed setting) stops here, before any file is
    // opened.
    if (publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return refused(file, QStringLiteral("no valid public key is set"));
    QFile signatureIn(signatureFile);
    if (!signatureIn.open(QIODevice::ReadOnly))
        return refused(file, QStringLiteral("no signature (%1)").arg(signatureFile));
    // Reads one byte more than a signature so that an overlong file shows up. A 64-byte file gives
    // 64 and passes; a 70-byte file gives 65 and is refused.
    const QByteArray signature = signatureIn.read(crypto_sign_BYTES + 1);
    if (signature.size() != crypto_sign_BYTES)
        return refused(file, QStringLiteral("a signature is %1 bytes, not %2")
                                 .arg(crypto_sign_BYTES)
                                 .arg(signature.size()));

    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return refused(file, in.errorString());
    // The prefix must go into the state before the file, the same order the signer used; otherwise
    // the digest differs and verification fails.
    crypto_sign_state state;
    crypto_sign_init(&state);
    crypto_sign_update(&state, bytesOf(prefix), static_cast<unsigned long long>(prefix.size()));
    // One buffer is reused for every chunk. Only the first got bytes of it are hashed, so stale
    // tail bytes from a longer earlier read never count.
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    qint64 got = 0;
    // read returns 0 at end of file and -1 on error; either one ends the loop.
    while ((got = in.read(chunk.data(), kChunkBytes)) > 0)
        crypto_sign_update(&state, bytesOf(chunk), static_cast<unsigned long long>(got));
    // A read error mid-file is reported as such rather than as a signature mismatch.
    if (got < 0) return refused(file, in.errorString());
    if (crypto_sign_final_verify(&state, bytesOf(signature), bytesOf(publicKey)) != 0)
        return refused(file, QStringLiteral("the signature does not match the vendor's key"));
    // An empty Status means success.
    return {};
}

}  // namespace

// The [UPDATE] PublicKey setting wins over the built-in key whenever it holds anything but
// whitespace.
QByteArray vendorPublicKey() {
    const QString setting =
        platform::IniFile(platform::programFolder() + QStringLiteral("Kestrup.ini"))
            .readString(QStringLiteral("UPDATE"), QStringLiteral("PublicKey"))
            .trimmed();
    // A missing or blank setting falls back to the built-in key.
    if (setting.isEmpty()) return QByteArray::fromBase64(kDefaultPublicKey);
    const auto decoded =
        QByteArray::fromBase64Encoding(setting.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Strict decoding rejects stray characters instead of skipping them. Text that decodes to a
    // length other than the public-key size also yields an empty key, which checkSignature then
    // refuses.
    if (!decoded || decoded.decoded.size() != crypto_sign_PUBLICKEYBYTES) return {};
    return decoded.decoded;
}

// Builds the signed prefix. For model "A1" and version "V2_5" it gives the tag, NUL, "A1", NUL,
// "V2_5", NUL.
QByteArray packageStatement(const PackageLabel& label) {
    const QByteArray model = label.model.toUtf8();
    const QByteArray version = label.version.toUtf8();
    // The NULs are separators. A name holding one could shift where model ends and version begins,
    // giving two labels the same bytes, so such names yield an empty statement.
    if (model.contains('\0') || version.contains('\0')) return {};
    return QByteArray(kPackageTag) + '\0' + model + '\0' + version + '\0';
}

platform::Status checkUpdateSignature(const QString& archiveFile, const QString& signatureFile,
                                      const QByteArray& publicKey) {
    // Update archives are signed with no prefix, so the hash starts at the archive's first byte.
    return checkSignature(archiveFile, signatureFile, publicKey, {});
}

platform::Status checkPackageSignature(const QString& packageFile, const QString& signatureFile,
                                       const QByteArray& publicKey, const PackageLabel& label) {
    const QByteArray statement = packageStatement(label);
    // The only empty statement is the NUL case, because a valid one always holds the tag.
    if (statement.isEmpty())
        return refused(packageFile, QStringLiteral("the model or version holds a NUL"));
    return checkSignature(packageFile, signatureFile, publicKey, statement);
}

}  // namespace signing
