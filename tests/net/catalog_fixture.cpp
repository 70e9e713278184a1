#include "catalog_fixture.h"

// Byte i is (7i + i/251) & 0xFF, so the sequence shifts by one every 251 bytes; for example, i =
// 251 gives 1757 + 1 = 1758, which becomes 222.
QByteArray packageBytes() {
    QByteArray bytes(10000, '\0');
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Model A1 gets three version folders and B7 a list file with one version folder, and the tool
// folder gets a version text and an archive with its signature. Only V2_3 holds the generated
// package bytes.
void writeSmallCatalog(const TempFolder& folder) {
    folder.write("firmware/A1/V2_1/notes.html", "<html>V2_1</html>");
    folder.write("firmware/A1/V2_1/old.7z", "old");
    folder.write("firmware/A1/V2_3/notes.html", "<html>新版特性 V2_3</html>");
    folder.write("firmware/A1/V2_3/pkg.7z", packageBytes());
    folder.write("firmware/A1/V10_0/notes.html", "<html>V10_0</html>");
    folder.write("firmware/A1/V10_0/answer.txt", "3");
    folder.write("firmware/B7/list.txt", "lX1&X2&X3");
    folder.write("firmware/B7/X1/notes.html", "<html>X1</html>");
    folder.write("tool/version.txt", "v3.10\n");
    folder.write("tool/tmp.rar", "archive bytes");
    folder.write("tool/tmp.rar.sig", "signature bytes");
}
