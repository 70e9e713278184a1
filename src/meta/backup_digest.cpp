/*
 * Computes a SHA-256 digest over a backup folder's files and the saved items text. backupIsWhole
 * compares it with the digest stored in a failure record, so a repair can tell whether the folder
 * and the items still belong to one backup.
 */
#include "backup_digest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include "meta/calibration_files.h"
#include "platform/file_ops.h"

namespace meta {
namespace {

bool addFile(QCryptographicHash& hash, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Each file's size goes in before its contents, and each name is followed by a NUL, so bytes
    // cannot shift between neighbouring entries.
    hash.addData(QByteArray::number(file.size()));
    return hash.addData(&file);
}

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

QString backupDigest(const QString& folder, const QByteArray& itemsText) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& name : platform::filesBelow(folder)) {
        hash.addData(name.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
        // An unreadable file makes the digest empty, and an empty digest never equals a non-empty
        // stored one.
        if (!addFile(hash, folder + '/' + name)) return {};
    }
    hash.addData(QByteArrayView("\0", 1));
    hash.addData(itemsText);
    return QString::fromLatin1(hash.result().toHex());
}

bool backupIsWhole(const QString& programFolder, const FailureRecord& record) {
    PhoneRecord phone;
    takeImei(record, phone);
    const auto folder = backupFolderPath(programFolder, phone);
    const auto items = savedItemsPath(programFolder, phone);
    if (!folder || !items) return false;
    if (platform::filesBelow(*folder).isEmpty()) return false;
    if (record.backupDigest.isEmpty()) return true;
    return backupDigest(*folder, fileText(*items)) == record.backupDigest;
}

}  // namespace meta
