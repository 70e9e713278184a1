#pragma once

// Preparation of the flash library from Kestrup.ini and the unpacked package.
// Everything here runs on the preparation thread; message boxes go through
// session.dialogs (shown on the main thread), and the state lands in
// session.flash for the flash thread.
//
// The preparation thread calls, in this order, without looking at the results:
//   ReadFlashSettings(session);
//   LoadDownloadAgent(session, downloadAgentPath());
//   LoadPackageScatter(session);
//   AdjustFirstImage(session);
// and later, in its start check, CheckDownloadAgent(session).
// LoadScatterFile, BuildImageList and SetPacketLength are the steps the
// others take; they are callable on their own.

#include <QString>
#include <cstdint>

namespace shell {
class Session;
}

namespace flash {

// Creates the library's handles, reads every flash key of Kestrup.ini in the
// program folder (a missing file gives every default), loads the DA file and
// the authentication file it names, adds the read-back items, applies the
// packet length and builds the image list. Sets session.flash.currentNode.
void ReadFlashSettings(shell::Session& session);

// auth/MTK_AllInOne_DA.bin in the program folder.
QString downloadAgentPath();

// True when the library loaded the DA file.
bool LoadDownloadAgent(shell::Session& session, const QString& path);

// Loads the scatter file of the package in Temp/ of the program folder: the
// first entry beginning with "scat" (case-insensitive, in name order) whose
// name contains ".txt". False when there is none or it was not loaded.
bool LoadPackageScatter(shell::Session& session);

// True when the library loaded the scatter file; records the package's
// SECURE_RO, CUST_PARA and GPS extras in the node and rebuilds the image list.
bool LoadScatterFile(shell::Session& session, const QString& path);

// Rebuilds the image list from the library and keeps each extra enabled only
// where the image set allows it.
void BuildImageList(shell::Session& session);

// Tells the library about the first image row (NAND or NOR boot loader).
void AdjustFirstImage(shell::Session& session);

enum DownloadAgentCheck : int {
    kDownloadAgentReady = 0,
    kDownloadAgentDamaged = 1,       // reload refused the file; message shown
    kDownloadAgentReloadFailed = 2,  // message shown
    kDownloadAgentCheckFailed = 3,   // no message
};

// Asks the library whether the loaded DA file is current and reloads it when not.
DownloadAgentCheck CheckDownloadAgent(shell::Session& session);

// 256, 1024, 4096, 10240 and 20480 are kept, anything else becomes 1024;
// stored and applied to the download and read-back handles.
void SetPacketLength(shell::Session& session, std::uint16_t length);

// Hexadecimal settings text: an optional "0x", then hexadecimal digits;
// 0 when there are none, 0xFFFFFFFF when the value does not fit in 32 bits.
std::uint32_t parseHexWord(const QString& text);

}  // namespace flash
