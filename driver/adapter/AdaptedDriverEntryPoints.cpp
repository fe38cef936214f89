/*
 * Expands the entry-point list into rows that each store or test one typed slot, then fills a
 * table per library handle by looking up every row's name with dlsym. Tables are cached by handle
 * under a mutex, so each handle is resolved once and later callers get a copy.
 */
#include "driver/adapter/AdaptedDriverEntryPoints.h"

#include <dlfcn.h>

#include <iterator>
#include <map>
#include <mutex>

namespace {

// dlsym hands back an object pointer; the entry is a function pointer.
template <typename Function>
Function asFunction(void* symbol) {
    return reinterpret_cast<Function>(symbol);
}

constexpr AdaptedEntryPointRow kRows[] = {
#define MORVANEX_ENTRY_POINT_ROW(name, group, prototype)        \
    {#name, EntryPointGroup::group,                             \
     [](AdaptedDriverEntryPoints& table, void* symbol) {        \
         table.name = asFunction<decltype(table.name)>(symbol); \
     },                                                         \
     [](const AdaptedDriverEntryPoints& table) { return table.name != nullptr; }},
    MORVANEX_ADAPTED_ENTRY_POINTS(MORVANEX_ENTRY_POINT_ROW)
#undef MORVANEX_ENTRY_POINT_ROW
};

// Ties the row count to the list, so adding or removing an entry without changing this number
// stops the build.
static_assert(std::size(kRows) == 102, "the adapted driver has 102 entry points");

}  // namespace

std::span<const AdaptedEntryPointRow> adaptedEntryPointRows() {
    return kRows;
}

AdaptedDriverEntryPoints adaptedEntryPointsOf(void* library) {
    static std::mutex mutex;
    static std::map<void*, AdaptedDriverEntryPoints> known;
    const std::lock_guard lock(mutex);
    // Only a handle's first call fills its table; a null handle gets a table whose every slot is
    // null.
    const auto [at, added] = known.try_emplace(library);
    if (added) {
        for (const AdaptedEntryPointRow& row : kRows) {
            row.store(at->second, library != nullptr ? dlsym(library, row.name) : nullptr);
        }
    }
    return at->second;
}
