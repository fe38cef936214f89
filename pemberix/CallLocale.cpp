#include "pemberix/CallLocale.h"

namespace pemberix {

namespace {

// Made once and kept for the process: threads may be using it at exit.
locale_t utf8Locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    return locale;
}

}  // namespace

CallLocale::CallLocale() {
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
