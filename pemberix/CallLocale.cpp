#include "pemberix/CallLocale.h"

#include <langinfo.h>

#include <cstring>

namespace pemberix {

namespace {

// Made once and kept for the process: threads may be using it at exit. Its
// other categories are C's, whose numbers are what SQL text wants.
locale_t utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

}  // namespace

CallLocale::CallLocale() {
    // Most hosts convert as UTF-8 already, and keep their messages so.
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0) {
        return;
    }
    if (const locale_t locale = utf8Locale(); locale != nullptr) {
        previous_ = uselocale(locale);
    }
}

CallLocale::~CallLocale() {
    if (previous_ != nullptr) {
        uselocale(previous_);
    }
}

}  // namespace pemberix
