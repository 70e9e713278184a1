#pragma once

#include <QString>
#include <QWidget>

namespace shell {

// Saves a picture of a page as PNG at path, replacing what is there. Written
// aside and renamed, so a watcher never sees half a picture.
bool savePagePicture(QWidget* page, const QString& path);

}  // namespace shell
