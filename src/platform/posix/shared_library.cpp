/*
 * Loads a shared library with dlopen and looks symbols up in it. load keeps the first handle it
 * gets and records the dlerror text on failure, and the destructor releases the handle.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace platform {

QString libraryFileName(const QString& name) {
    return QStringLiteral("lib") + name + QStringLiteral(".so");
}

QByteArray ordinalSymbolName(int ordinal) { return "ordinal_" + QByteArray::number(ordinal); }

SharedLibrary::~SharedLibrary() {
    if (handle_) dlclose(handle_);
}

bool SharedLibrary::load(const QString& path) {
    if (handle_) return true;
    handle_ = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) errorText_ = QString::fromLocal8Bit(dlerror());
    return handle_ != nullptr;
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ ? dlsym(handle_, name) : nullptr;
}

}  // namespace platform
