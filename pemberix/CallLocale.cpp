#include "pemberix/CallLocale.h"

#include "platform/TrustedPath.h"

#include <langinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace pemberix {

namespace {

// Read at every call: kept in the static TLS the loader reserves for such
// small blocks of dlopened libraries, not behind __tls_get_addr.
__attribute__((tls_model("initial-exec"))) thread_local int callDepth = 0;

// newlocale reads the files LOCPATH names: a process that may act as root
// never builds its locale from another user's choice (as root the driver
// is refused while it is set).
bool followsUserLocales() {
    const char* path = std::getenv("LOCPATH");
    return path != nullptr && *path != '\0' && (TrustedPath::keepsRootRules() || ::getuid() == 0);
}

// Made once and kept for the process: threads may be using it at exit. Its
// other categories are C's, whose numbers are what SQL text wants.
locale_t utf8Locale() {
    static std::atomic<locale_t> made{nullptr};
    static std::mutex making;
    if (const locale_t locale = made.load(std::memory_order_acquire)) {
        return locale;
    }
    const std::lock_guard lock(making);
    if (made.load(std::memory_order_relaxed) == nullptr && !followsUserLocales()) {
        made.store(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr), std::memory_order_release);
    }
    return made.load(std::memory_order_relaxed);
}

}  // namespace

CallLocale::CallLocale() {
    ++callDepth;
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
    --callDepth;
}

bool CallLocale::active() {
    return callDepth > 0;
}

}  // namespace pemberix
