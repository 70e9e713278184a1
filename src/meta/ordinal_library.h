#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "chipdefs/status_codes.h"
#include "platform/shared_library.h"

namespace chiplib {

// Returned by a wrapper whose library was never bound (a program that skipped
// bindChipLibraries); the libraries themselves never return it.
inline constexpr ChipStatus kNotBound = -1;

// The exported symbol under which a stand-in library offers ordinal n.
QByteArray ordinalSymbol(int ordinal);

// A library imported by ordinal: loaded from a folder and every ordinal the
// program uses resolved up front, as a system loader refuses a program whose
// imports are missing.
class OrdinalLibrary {
  public:
    OrdinalLibrary(QString fileName, std::vector<int> ordinals);

    // False, with the reason in *problem, when the file cannot be loaded or
    // lacks one of the ordinals; the library then stays unbound.
    bool bind(const QString& folder, QString* problem);
    bool isBound() const { return !entries_.empty(); }
    void unbind();

    const QString& fileName() const { return fileName_; }
    void* entry(int ordinal) const;
    void* moduleHandle() const { return library_ ? library_->handle() : nullptr; }

  private:
    QString fileName_;
    std::vector<int> ordinals_;
    std::unique_ptr<platform::SharedLibrary> library_;
    std::map<int, void*> entries_;
};

template <typename Signature>
struct OrdinalCall;

// Calls ordinal n with the given C signature, or gives kNotBound.
template <typename... Params>
struct OrdinalCall<ChipStatus(Params...)> {
    static ChipStatus call(const OrdinalLibrary& library, int ordinal, Params... params) {
        using Function = ChipStatus (*)(Params...);
        const auto function = reinterpret_cast<Function>(library.entry(ordinal));
        return function ? function(params...) : kNotBound;
    }
};

}  // namespace chiplib
