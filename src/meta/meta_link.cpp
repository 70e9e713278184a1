/*
 * Opens and closes a META-mode session with the phone. connectInMetaMode fills a connect request
 * whose boot-stage callback, writeMetaBootWords, writes fixed words while the phone boots.
 * endMetaMode powers the phone off and drops the connection.
 */
#include "meta_link.h"

#include "chiplib/brom_api.h"

namespace meta {

ChipStatus writeMetaBootWords(std::uintptr_t link, std::uintptr_t target, void*) {
    struct Word {
        std::uint32_t offset;
        std::uint16_t value;
    };
    // Each entry is written as one 16-bit word at the base address plus its offset, in this order;
    // a non-zero status ends the loop and goes back to the connect.
    static constexpr Word kWords[] = {
        {0x58, 0x0002}, {0x5C, 0x0080}, {0x00, 0x430E}, {0x08, 0x0000}, {0x10, 0x0000}};
    for (const Word& word : kWords)
        if (const ChipStatus result =
                brom::bromWriteWords(link, target, 0x810C0000 + word.offset, &word.value, 1))
            return result;
    return 0;
}

ChipStatus connectInMetaMode(const MetaLink& link, std::uint32_t port, std::uint32_t* chipType) {
    MetaConnectRequest request;
    request.comPort = port;
    request.bootStageCallback = writeMetaBootWords;
    request.authHandle = link.sla.handle();
    request.challengeEntry1 = challengeEntry1();
    request.challengeEntry2 = challengeEntry2();
    // Held at zero for the whole connect, so the connect is never asked to stop.
    std::int32_t neverStop = 0;
    MetaConnectReport report;
    const ChipStatus result =
        metaConnectWithUsbPort(link.metaHandle.handle(), &request, &neverStop, &report);
    // Written only on success; after a failure the caller's value stays as it was.
    if (result == 0) *chipType = report.chipType;
    return result;
}

void endMetaMode(MetaHandle h) {
    const std::uint32_t powerOffMs = 3000;
    // The power-off delay is passed by pointer; the statuses of all three calls are dropped.
    metaEndMetaMode(h, 2000, &powerOffMs);
    metaDisconnect(h);
    appClose(h);
}

}  // namespace meta
