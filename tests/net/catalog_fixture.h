#pragma once

#include <QByteArray>

#include "support/temp_folder.h"

// A small catalog: model A1 with versions V2_1, V2_3 (package pkg.7z, 10000 bytes) and V10_0
// (fixed package answer "3"), model B7 with a fixed list answer, and a tool folder offering
// v3.10 with its archive and signature.
void writeSmallCatalog(const TempFolder& folder);

// The 10000 bytes of A1/V2_3/pkg.7z: no byte repeats at a short distance, so a wrong offset
// shows.
QByteArray packageBytes();
