#include "page_registry.h"

#include <array>

namespace shell {
namespace {

std::array<QWidget*, 7>& pages() {
    static std::array<QWidget*, 7> registered{};
    return registered;
}

}  // namespace

void registerPage(PageId id, QWidget* page) { pages()[static_cast<size_t>(id)] = page; }

void unregisterPages() { pages().fill(nullptr); }

QWidget* page(PageId id) { return pages()[static_cast<size_t>(id)]; }

}  // namespace shell
