#pragma once

#include <string>

#include "platform/DescriptorIo.h"
#include "src/QuillmarkHelper/Caller.h"

// Whether a caller may change the ODBC files: root, or whom polkit
// authorises for the helper's action (an administrator who authenticates,
// or whose authentication polkit keeps; group membership alone is not
// enough). pkcheck runs with posix_spawn, no shell, an empty environment,
// in a process group of its own, which is killed at its bound or as soon as
// the caller hangs up.
class Authorisation {
  public:
    static constexpr const char* kAction = "com.vorlanworks.quillmark.helper.write";

    // pkcheck's exit statuses (pkcheck(1)); Failed also when it gave none.
    // CallerLeft: the caller hung up before polkit answered.
    enum class Answer {
        Authorised = 0,
        NotAuthorised = 1,
        Challenge = 2,
        Dismissed = 3,
        Failed = 4,
        CallerLeft = 5
    };
    // Whether polkit may ask a person (an agent) or answers from what it
    // has (an authorisation it keeps), at once.
    enum class Interaction { Allowed, None };

    explicit Authorisation(std::string pkcheck) : pkcheck_(std::move(pkcheck)) {}

    // Asks polkit for every caller but root; waits until `deadline` at most
    // (a user typing a password is waited for, a silent one is not) and no
    // longer than the caller stays connected on `client`.
    Answer ask(const Caller& caller, Interaction interaction, int client,
               descriptor_io::Clock::time_point deadline) const;
    // For the log.
    static const char* describe(Answer answer);

  private:
    std::string pkcheck_;
};
