#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "chipdefs/status_codes.h"
#include "platform/shared_library.h"

namespace chiplib {

// Returned by a wrapper whose library was never bound (a program that skipped
// bindChipLibraries); the libraries themselves never return it.
inline constexpr ChipStatus kNotBound = -1;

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

// Calls the table row Row (a type made by KESTRUP_ORDINAL_ROW) with the row's
// signature, or gives kNotBound.
template <typename Row, typename... Args>
ChipStatus callOrdinal(const OrdinalLibrary& library, Args... args) {
    const auto function = reinterpret_cast<typename Row::Signature*>(library.entry(Row::number));
    return function ? function(args...) : kNotBound;
}

// A table row's wrapper: a callable named as the row and typed by its signature that calls
// the row's ordinal in the library Library gives. A call whose arguments disagree with the
// row does not compile.
template <typename Row, OrdinalLibrary& (*Library)(), typename Signature = typename Row::Signature>
struct Forwarder;

template <typename Row, OrdinalLibrary& (*Library)(), typename... Args>
struct Forwarder<Row, Library, ChipStatus(Args...)> {
    ChipStatus operator()(Args... args) const { return callOrdinal<Row>(Library(), args...); }
};

}  // namespace chiplib

// Expanders of the ordinal tables in chipdefs/, whose rows are
// X(ordinal, name, signature).

// The row's ordinal, for the bind list of an OrdinalLibrary.
#define KESTRUP_ORDINAL_NUMBER(ordinal, name, signature) ordinal,

// The row as a type, the key of callOrdinal.
#define KESTRUP_ORDINAL_ROW(ordinal, name, signature) \
    struct name {                                     \
        static constexpr int number = ordinal;        \
        using Signature = signature;                  \
    };

// The row's wrapper, for a table whose rows are the types in Rows and whose
// library Library gives.
#define KESTRUP_ORDINAL_FORWARDER(Rows, Library, name) \
    inline constexpr chiplib::Forwarder<Rows::name, Library> name{};
