#pragma once

// Pairs of version texts in the order people read them: runs of digits by value, everything
// else byte by byte. The server and the tool must both order them so.
struct VersionOrder {
    const char* a;
    const char* b;
    int order;  // of a against b: -1, 0 or 1
};

inline constexpr VersionOrder kVersionOrders[] = {
    {"V2", "V10", -1},      {"v3.09", "v3.10", -1},  {"V2_3", "V2_3", 0},  {"V2_03", "V2_3", 0},
    {"V2_3u", "V2_3", 1},   {"V2", "W1", -1},        {"", "V1", -1},       {"V0_10", "V0_9", 1},
    {"V1.0", "V1.0.1", -1}, {"版本2", "版本10", -1}, {"V9", "v1", -1},
};
