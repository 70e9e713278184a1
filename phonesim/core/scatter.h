#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// The scatter file of a package: which images the flash writes, where.
//
//   # comment
//   PROJECT A1
//   STORAGE NOR | NAND
//   OPTIONS SECURE_RO CUST_PARA      (what the image set allows; optional)
//   IMAGE <name> <hex address> <file beside the scatter file>
//
// On NAND the image named BOOTLOADER is the NAND boot loader; on NOR it is an
// ordinary image of the table.
namespace phonesim {

struct ScatterImage {
    QString name;
    std::uint32_t address = 0;
    QString file;  // full path
};

struct Scatter {
    QString path;
    QString project;
    bool nand = false;
    bool secureRoAllowed = false;
    bool custParaAllowed = false;
    std::vector<ScatterImage> images;

    bool hasBootLoader() const;
    // The images of the library's table: all but the NAND boot loader.
    std::vector<ScatterImage> tableImages() const;
    const ScatterImage* bootLoader() const;
};

inline constexpr int kMaxImages = 20;

// 0 and the scatter, or the flash library's status for what is wrong.
std::int32_t readScatter(const QString& path, Scatter* scatter);

QString scatterText(const Scatter& scatter);

}  // namespace phonesim
