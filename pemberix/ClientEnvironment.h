#pragma once

#include <string>

namespace pemberix {

// The variables by which the PostgreSQL client library, and the TLS and
// Kerberos libraries it starts, load code or a key engine while the
// driver connects. In a process keeping root's rules the environment may
// be another user's (sudo -E, su -m): each file such a variable names must
// be root's alone, and a folder of modules is not taken at all.
class ClientEnvironment {
  public:
    // Why this process must not connect with its environment; empty when
    // it may.
    static std::string rootRefusal();
};

}  // namespace pemberix
