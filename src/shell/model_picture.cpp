#include "model_picture.h"

#include <QFileInfo>
#include <QPixmap>

#include "platform/file_ops.h"
#include "platform/ini_file.h"
#include "platform/program_folder.h"
#include "shell/imagemee.h"

namespace shell {

QString modelNameOf(const QString& modelCode) {
    if (modelCode.isEmpty()) return {};
    return platform::IniFile(platform::programFolder() + QStringLiteral("UI.ini"))
        .readString(QStringLiteral("UIMT"), modelCode, modelCode);
}

void showModelPicture(TImageMEE* phonePicture, const QString& modelName) {
    // The name comes from a settings file or a package: a plain name only, so
    // it never reaches outside UI/.
    if (!platform::isPlainName(modelName + QStringLiteral(".jpg"))) return;
    const QString path =
        platform::programFolder() + QStringLiteral("UI/") + modelName + QStringLiteral(".jpg");
    if (!QFileInfo(path).isFile()) return;
    const QPixmap picture(path);
    if (!picture.isNull()) phonePicture->setPictures(picture, picture);
}

}  // namespace shell
