#include "page_picture.h"

#include <filesystem>
#include <system_error>

namespace shell {

bool savePagePicture(QWidget* page, const QString& path) {
    const QString partial = path + QStringLiteral(".part.png");
    if (!page->grab().save(partial, "PNG")) return false;
    std::error_code error;
    std::filesystem::rename(partial.toStdString(), path.toStdString(), error);
    return !error;
}

}  // namespace shell
