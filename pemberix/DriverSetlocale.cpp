#include "pemberix/DriverSetlocale.h"

#include "pemberix/CallLocale.h"
#include "pemberix/Utf8Connect.h"

#include "platform/PreferredLanguages.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <locale.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <utility>

// Routed only where the relocation types below are known.
#if defined(__x86_64__) || defined(__aarch64__)
#define PEMBERIX_ROUTES_SETLOCALE
#endif

namespace pemberix {

#ifdef PEMBERIX_ROUTES_SETLOCALE
namespace {

// A name kept for the life of the process: the driver reads what setlocale
// answered after the call, and the names it asks for are few.
char* keptName(std::string name) {
    static std::mutex mutex;
    static std::set<std::string> names;
    const std::lock_guard lock(mutex);
    return const_cast<char*>(names.insert(std::move(name)).first->c_str());
}

// A query is the C library's; a change of the character type, the one the
// driver makes, is answered with the name it asked for and not made while
// the driver works for this layer. Other categories, and the host's own
// calls into the driver, pass through as they are.
char* driverSetlocale(int category, const char* locale) {
    if (locale == nullptr || (category != LC_CTYPE && category != LC_ALL) ||
        !CallLocale::active()) {
        return setlocale(category, locale);
    }
    if (*locale != '\0') {
        return keptName(locale);
    }
    if (Utf8Connect::active()) {
        return keptName("C.UTF-8");
    }
    const std::string named = ctypeLocaleName();
    return keptName(named.empty() ? "C" : named);
}

struct DynamicTables {
    const ElfW(Sym) * symbols = nullptr;
    const char* names = nullptr;
    const ElfW(Rela) * plt = nullptr;
    std::size_t pltBytes = 0;
    const ElfW(Rela) * rela = nullptr;
    std::size_t relaBytes = 0;
};

// The loader stores most dynamic addresses already relocated; where one is
// not, it is an offset from the library's base.
std::uintptr_t address(const link_map& map, ElfW(Addr) value) {
    return value < map.l_addr ? map.l_addr + value : value;
}

DynamicTables tablesOf(const link_map& map) {
    DynamicTables tables;
    for (const ElfW(Dyn)* entry = map.l_ld; entry->d_tag != DT_NULL; ++entry) {
        const std::uintptr_t at = address(map, entry->d_un.d_ptr);
        switch (entry->d_tag) {
            case DT_SYMTAB:
                tables.symbols = reinterpret_cast<const ElfW(Sym)*>(at);
                break;
            case DT_STRTAB:
                tables.names = reinterpret_cast<const char*>(at);
                break;
            case DT_JMPREL:
                tables.plt = reinterpret_cast<const ElfW(Rela)*>(at);
                break;
            case DT_PLTRELSZ:
                tables.pltBytes = entry->d_un.d_val;
                break;
            case DT_RELA:
                tables.rela = reinterpret_cast<const ElfW(Rela)*>(at);
                break;
            case DT_RELASZ:
                tables.relaBytes = entry->d_un.d_val;
                break;
            default:
                break;
        }
    }
    return tables;
}

// The library's range that the loader makes read-only once relocated.
struct ReadOnlyRange {
    std::uintptr_t base = 0;
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
};

int findReadOnly(dl_phdr_info* info, std::size_t, void* data) {
    auto* range = static_cast<ReadOnlyRange*>(data);
    if (info->dlpi_addr != range->base) {
        return 0;
    }
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type == PT_GNU_RELRO) {
            range->start = info->dlpi_addr + header.p_vaddr;
            range->end = range->start + header.p_memsz;
        }
    }
    return 1;
}

// Writes one slot of the library's import table; a slot in the read-only
// range is opened for the write alone.
void writeSlot(const link_map& map, std::uintptr_t slot, void* target) {
    ReadOnlyRange range{map.l_addr};
    dl_iterate_phdr(findReadOnly, &range);
    const bool readOnly = slot >= range.start && slot < range.end;
    // An aligned slot lies within one page.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    void* start = reinterpret_cast<void*>(slot & ~(page - 1));
    if (readOnly && mprotect(start, page, PROT_READ | PROT_WRITE) != 0) {
        return;
    }
    std::memcpy(reinterpret_cast<void*>(slot), &target, sizeof target);
    if (readOnly) {
        mprotect(start, page, PROT_READ);
    }
}

// The relocations that fill an import slot with a function's address.
#if defined(__x86_64__)
constexpr std::uint32_t kSlotTypes[] = {R_X86_64_JUMP_SLOT, R_X86_64_GLOB_DAT};
#else
constexpr std::uint32_t kSlotTypes[] = {R_AARCH64_JUMP_SLOT, R_AARCH64_GLOB_DAT};
#endif

bool fillsSlot(std::uint32_t type) {
    for (const std::uint32_t known : kSlotTypes) {
        if (type == known) {
            return true;
        }
    }
    return false;
}

void routeIn(const link_map& map, const DynamicTables& tables, const ElfW(Rela) * relocations,
             std::size_t bytes, const char* symbol, void* target) {
    if (relocations == nullptr || tables.symbols == nullptr || tables.names == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < bytes / sizeof(ElfW(Rela)); ++i) {
        const ElfW(Rela)& relocation = relocations[i];
        if (!fillsSlot(ELF64_R_TYPE(relocation.r_info))) {
            continue;
        }
        const ElfW(Sym)& entry = tables.symbols[ELF64_R_SYM(relocation.r_info)];
        if (std::strcmp(tables.names + entry.st_name, symbol) == 0) {
            writeSlot(map, map.l_addr + relocation.r_offset, target);
        }
    }
}

}  // namespace
#endif

bool routeDriverSetlocale(void* library) {
#ifdef PEMBERIX_ROUTES_SETLOCALE
    link_map* map = nullptr;
    if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return false;
    }
    const DynamicTables tables = tablesOf(*map);
    auto* target = reinterpret_cast<void*>(&driverSetlocale);
    routeIn(*map, tables, tables.plt, tables.pltBytes, "setlocale", target);
    routeIn(*map, tables, tables.rela, tables.relaBytes, "setlocale", target);
    return true;
#else
    (void)library;
    return false;
#endif
}

}  // namespace pemberix
