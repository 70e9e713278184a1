#include "backup_digest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "meta/calibration_files.h"

namespace meta {
namespace {

QStringList filesBelow(const QString& folder) {
    QStringList names;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) names << QDir(folder).relativeFilePath(files.next());
    names.sort();
    return names;
}

bool addFile(QCryptographicHash& hash, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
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
    for (const QString& name : filesBelow(folder)) {
        hash.addData(name.toUtf8());
        hash.addData(QByteArrayView("\0", 1));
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
    if (filesBelow(*folder).isEmpty()) return false;
    if (record.backupDigest.isEmpty()) return true;
    return backupDigest(*folder, fileText(*items)) == record.backupDigest;
}

}  // namespace meta
