// Any response header block, line by line as the transfer delivers it.
#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdlib>

#include "net/download_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray block(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    download::ResponseHead head;
    for (const QByteArray& line : block.split('\n')) head.addLine(line + '\n');
    const qint64 start = head.bodyStart();
    if (start < -1) std::abort();
    head.validator();
    return 0;
}
