#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// The file name of the shared library called name on this system ("lib<name>.so").
QString libraryFileName(const QString& name);

// The exported name under which a library of the chip makers' kind offers the entry of
// this ordinal (libraries here export by name only).
QByteArray ordinalSymbolName(int ordinal);

// A shared library loaded at run time; unloaded when the object goes away.
class SharedLibrary {
  public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // False when the file cannot be loaded; errorText() then says why.
    bool load(const QString& path);
    bool isLoaded() const { return handle_ != nullptr; }

    // Entry address of an exported symbol, or null.
    void* symbol(const char* name) const;

    // The module handle, for libraries that hook another library's reads.
    void* handle() const { return handle_; }
    const QString& errorText() const { return errorText_; }

  private:
    void* handle_ = nullptr;
    QString errorText_;
};

}  // namespace platform
