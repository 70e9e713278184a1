/*
 * Tests checkUpdateSignature and vendorPublicKey. The first test signs a large archive with a test
 * key. It then runs a table of cases, rewriting the .sig file in each round, and expects a pass
 * only for the exact archive, the exact signature and the matching public key. The second test
 * points KESTRUP_HOME at temporary folders holding different Kestrup.ini texts. It checks which
 * key is chosen: the built-in one, a base64 key from the ini, or an empty array when the ini key
 * is malformed.
 */
#include "signing/vendor_signature.h"

#include <gtest/gtest.h>

#include <QFile>

#include "signing_key.h"
#include "support/temp_folder.h"

namespace {


// An archive longer than one read, so that a change far into it must be seen too.
QByteArray archiveBytes() {
    QByteArray bytes;
    // The numbers from 10000 to 49999 alone take 6 bytes each with their space, 40000 × 6 = 240000
    // bytes, well above the 204800 asserted below.
    for (int i = 0; i < 50000; ++i) bytes += QByteArray::number(i) + ' ';
    return bytes;
}

TEST(VendorSignature, AnUpdateMatchesOnlyTheSignedArchiveUnderItsKey) {
    TempFolder folder;
    const SigningKey key;
    const SigningKey otherKey;
    const QByteArray archive = archiveBytes();
    // Guards the premise of the near-end case: a shorter archive would no longer prove that the
    // whole file is read.
    ASSERT_GT(archive.size(), 200 * 1024);
    folder.write("tmp.rar", archive);
    const QByteArray signature = key.signatureOf(folder.file("tmp.rar"));
    QByteArray changed = archive;
    // The changed byte sits ten bytes before the end, so a check that read only a leading part
    // would still report a match.
    changed[archive.size() - 10] = 'x';
    folder.write("changed.rar", changed);

    const struct {
        const char* what;
        QString archive;
        QByteArray signature;  // written as the signature file unless null
        QByteArray publicKey;
        bool matches;
    } cases[] = {
        {"signed archive", "tmp.rar", signature, key.publicKey(), true},
        {"byte changed near the end", "changed.rar", signature, key.publicKey(), false},
        {"signed by another key", "tmp.rar", otherKey.signatureOf(folder.file("tmp.rar")),
         key.publicKey(), false},
        {"checked with another key", "tmp.rar", signature, otherKey.publicKey(), false},
        {"no signature file", "tmp.rar", QByteArray(), key.publicKey(), false},
        {"signature cut short", "tmp.rar", signature.left(63), key.publicKey(), false},
        {"signature with a byte more", "tmp.rar", signature + 'x', key.publicKey(), false},
        {"no archive", "missing.rar", signature, key.publicKey(), false},
        {"no key", "tmp.rar", signature, QByteArray(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first, so that a case with a null signature really has no .sig file and does not
        // see the previous round's.
        QFile::remove(folder.file("tmp.rar.sig"));
        // QByteArray() is null, but signature.left(63) is not, so a cut-short signature is still
        // written as a file.
        if (!c.signature.isNull()) folder.write("tmp.rar.sig", c.signature);
        EXPECT_EQ(signing::checkUpdateSignature(folder.file(c.archive), folder.file("tmp.rar.sig"),
                                                c.publicKey)
                      .ok(),
                  c.matches);
    }
}

TEST(VendorSignature, PublicKeyComesFromKestrupIniElseTheBuiltInOne) {
    // With KESTRUP_HOME on an empty folder no Kestrup.ini exists, so this result is the key
    // compiled into the program.
    const QByteArray builtIn = [] {
        TempFolder empty;
        qputenv("KESTRUP_HOME", empty.path().toUtf8());
        return signing::vendorPublicKey();
    }();
    // Ed25519 public keys are 32 bytes, so the built-in key must be one.
    ASSERT_EQ(builtIn.size(), 32);
    const SigningKey key;
    const struct {
        const char* what;
        QByteArray ini;
        QByteArray publicKey;
    } cases[] = {
        {"no key", "[SERVER]\nList=1.2.3.4\n", builtIn},
        {"empty key", "[UPDATE]\nPublicKey=\n", builtIn},
        {"a key", "[update]\npublickey=" + key.publicKeyBase64() + "\n", key.publicKey()},
        {"not base64", "[UPDATE]\nPublicKey=not a key!\n", QByteArray()},
        {"too short", "[UPDATE]\nPublicKey=" + key.publicKey().left(31).toBase64() + "\n",
         QByteArray()},
    };
    // Each case gets a fresh home with its own ini. Section and key names are expected to match
    // regardless of case ("[update]", "publickey"). A present but unusable key must give an empty
    // array, not the built-in one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder home;
        home.write("Kestrup.ini", c.ini);
        qputenv("KESTRUP_HOME", home.path().toUtf8());
        EXPECT_EQ(signing::vendorPublicKey(), c.publicKey);
    }
    // Unset so that later tests in the same process do not read the last case's folder.
    qunsetenv("KESTRUP_HOME");
}

}  // namespace
