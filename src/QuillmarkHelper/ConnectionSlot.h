#pragma once

#include <optional>
#include <string>

#include "platform/UniqueFd.h"

// One place of a set (a user's connections, the connections that wait on
// an authentication), held while this process serves a connection. Under
// the socket unit every connection is a helper of its own, and systemd 252
// counts no source for local sockets: the caps across them are these
// locks, one byte of a root-owned file per place, shared by every instance
// and let go by the kernel when a process ends.
class ConnectionSlot {
  public:
    // A free place among `slots` of the file `name` in `folder` (made 0700
    // when missing; refused unless it is the process owner's and nobody else
    // may write it). Nothing, with the reason in `why`, when all are held or
    // the files are not fit.
    static std::optional<ConnectionSlot> take(const std::string& folder, const std::string& name,
                                              size_t slots, std::string& why);

  private:
    explicit ConnectionSlot(UniqueFd file) : file_(std::move(file)) {}

    UniqueFd file_;
};
