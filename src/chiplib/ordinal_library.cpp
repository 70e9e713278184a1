/*
 * Loads a shared library by path and resolves each listed ordinal through the platform's ordinal
 * symbol name. It keeps the handle and the ordinal-to-address map only when every ordinal
 * resolves.
 */
#include "ordinal_library.h"

#include <utility>

namespace chiplib {

OrdinalLibrary::OrdinalLibrary(QString fileName, std::vector<int> ordinals)
    : fileName_(std::move(fileName)), ordinals_(std::move(ordinals)) {}

bool OrdinalLibrary::bind(const QString& folder, QString* problem) {
    // isBound tests the entry map, so a library with an empty ordinal list never counts as bound
    // and loads again on each bind.
    if (isBound()) return true;
    auto library = std::make_unique<platform::SharedLibrary>();
    if (!library->load(folder + fileName_)) {
        *problem = QStringLiteral("%1: %2").arg(fileName_, library->errorText());
        return false;
    }
    std::map<int, void*> entries;
    for (const int ordinal : ordinals_) {
        void* address = library->symbol(platform::ordinalSymbolName(ordinal).constData());
        if (!address) {
            *problem = QStringLiteral("%1: ordinal %2 is missing").arg(fileName_).arg(ordinal);
            return false;
        }
        entries[ordinal] = address;
    }
    // State is kept only after all ordinals resolve; an early return destroys the local library.
    library_ = std::move(library);
    entries_ = std::move(entries);
    return true;
}

void OrdinalLibrary::unbind() {
    entries_.clear();
    library_.reset();
}

void* OrdinalLibrary::entry(int ordinal) const {
    const auto found = entries_.find(ordinal);
    return found == entries_.end() ? nullptr : found->second;
}

}  // namespace chiplib
