#pragma once

namespace pemberix {

// The PostgreSQL driver sets the process's character-type locale from the
// environment on every connect and reads the name it gets back while other
// threads' connects free it. The host's locale is the host's: the driver's
// calls to setlocale are routed to an answer that changes nothing and that
// nobody frees. Called once, right after the driver loads.
void routeDriverSetlocale(void* library);

}  // namespace pemberix
