#pragma once

#include <string>

namespace pemberix {

// The PostgreSQL driver sets the process's character-type locale from the
// environment when it connects, which is the host's to choose: for the life
// of the object the host's setting is kept, and put back if the driver
// changed it.
class HostLocaleKeeper {
  public:
    HostLocaleKeeper();
    ~HostLocaleKeeper();
    HostLocaleKeeper(const HostLocaleKeeper&) = delete;
    HostLocaleKeeper& operator=(const HostLocaleKeeper&) = delete;

  private:
    std::string kept_;
};

}  // namespace pemberix
