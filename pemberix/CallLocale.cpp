#include "pemberix/CallLocale.h"

#include <langinfo.h>

#include <cstring>

namespace pemberix {

CallLocale::CallLocale() {
    // Most hosts convert as UTF-8 already.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
        return;
    }
    const locale_t host = duplocale(LC_GLOBAL_LOCALE);
    if (host == nullptr) {
        return;
    }
    // On success the new object takes the copy over.
    own_ = newlocale(LC_CTYPE_MASK, "C.UTF-8", host);
    if (own_ == nullptr) {
        freelocale(host);
        return;
    }
    previous_ = uselocale(own_);
}

CallLocale::~CallLocale() {
    if (own_ != nullptr) {
        uselocale(previous_);
        freelocale(own_);
    }
}

}  // namespace pemberix
