#pragma once

#include <sys/auxv.h>
#include <unistd.h>

// Whether the kernel started this process with privileges its caller may
// lack: a set-user-ID or set-group-ID program, or one with file
// capabilities, also after it switched its ids. Header only: the dialog
// module, which links no platform library, asks too.
class ProcessPrivileges {
  public:
    static bool raised() {
        return getauxval(AT_SECURE) != 0 || getuid() != geteuid() || getgid() != getegid();
    }
};
