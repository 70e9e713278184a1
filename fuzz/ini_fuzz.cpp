// Any settings file: reads never fail, and a write changes only what it writes.
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "platform/ini_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The folder is static, so every input rewrites the same file in one folder made once per run.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Kestrup.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    file.close();

    platform::IniFile ini(path);
    const QStringList keys = ini.keys(QStringLiteral("A"));
    QStringList before;
    for (const QString& key : keys) before << ini.readString(QStringLiteral("A"), key);
    // Its result is ignored: the read runs only to show that any file can be read.
    ini.readInt(QStringLiteral("FORM"), QStringLiteral("bin"), 7);

    if (!ini.writeString(QStringLiteral("FUZZ"), QStringLiteral("Key"), QStringLiteral("value")))
        return 0;
    // The read uses other letter case than the write, so this check passes only if sections and
    // keys are matched without regard to case.
    if (ini.readString(QStringLiteral("fuzz"), QStringLiteral("KEY")) != QStringLiteral("value"))
        std::abort();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (ini.readString(QStringLiteral("A"), keys[i]) != before[i]) std::abort();
    }
    return 0;
}
