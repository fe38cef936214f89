#pragma once

#include <locale.h>

namespace pemberix {

// For the life of the object the calling thread converts text as UTF-8,
// which is what the PostgreSQL driver's wide text conversions expect, where
// the host's locale does not already; the host's own locale, the
// process's, is never changed. The object also marks the thread as inside
// a call of this layer.
class CallLocale {
  public:
    CallLocale();
    ~CallLocale();
    // Whether the calling thread is inside a call of this layer.
    static bool active();

    CallLocale(const CallLocale&) = delete;
    CallLocale& operator=(const CallLocale&) = delete;

  private:
    locale_t previous_ = nullptr;
};

}  // namespace pemberix
