#pragma once

namespace pemberix {

// The PostgreSQL driver sets the process's character-type locale from the
// environment on every connect and reads the name it gets back while other
// threads' connects free it. The host's locale is the host's: the driver's
// calls to setlocale, while it works for this layer, are routed to an
// answer that changes nothing and that nobody frees; the host's own calls
// into the driver reach the C library's. Called once, right after the
// driver loads; false where the import slots of this architecture are not
// known, and nothing was routed. The routing points into this library,
// which is never unloaded (-z nodelete).
bool routeDriverSetlocale(void* library);

}  // namespace pemberix
