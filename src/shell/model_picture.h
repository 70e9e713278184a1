#pragma once

#include <QString>

class TImageMEE;

namespace shell {

// The model name shown for a model code: its value in section UIMT of UI.ini
// in the program folder, or the code itself when there is none.
QString modelNameOf(const QString& modelCode);

// Shows UI/<model name>.jpg of the program folder as all pictures of a phone
// picture control; the built-in picture stays when there is no such file.
void showModelPicture(TImageMEE* phonePicture, const QString& modelName);

}  // namespace shell
