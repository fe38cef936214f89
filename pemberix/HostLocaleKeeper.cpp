#include "pemberix/HostLocaleKeeper.h"

#include <langinfo.h>
#include <locale.h>

namespace pemberix {

namespace {

// The name of the process's character-type locale, read from a copy made
// under the C library's lock: the string setlocale answers can be freed by
// another thread's setlocale while it is read.
std::string globalCtypeName() {
    const locale_t copy = duplocale(LC_GLOBAL_LOCALE);
    if (copy == nullptr) {
        return {};
    }
    std::string name = nl_langinfo_l(_NL_LOCALE_NAME(LC_CTYPE), copy);
    freelocale(copy);
    return name;
}

}  // namespace

HostLocaleKeeper::HostLocaleKeeper() : kept_(globalCtypeName()) {}

HostLocaleKeeper::~HostLocaleKeeper() {
    if (!kept_.empty() && globalCtypeName() != kept_) {
        setlocale(LC_CTYPE, kept_.c_str());
    }
}

}  // namespace pemberix
