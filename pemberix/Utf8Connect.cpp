/*
 * Raises a per-thread flag for the lifetime of each Utf8Connect; destruction restores the earlier
 * value, so nesting unwinds correctly.
 */
#include "pemberix/Utf8Connect.h"

namespace pemberix {

namespace {

thread_local bool inUtf8Connect = false;

}  // namespace

Utf8Connect::Utf8Connect(bool asked) : previous_(inUtf8Connect) {
    inUtf8Connect = previous_ || asked;
}

Utf8Connect::~Utf8Connect() {
    inUtf8Connect = previous_;
}

bool Utf8Connect::active() {
    return inUtf8Connect;
}

}  // namespace pemberix
