/*
 * Asks polkit, through pkcheck, whether a caller may use the helper's action, and names each
 * answer for the log. ask spawns pkcheck with fixed arguments and no environment into a process
 * group of its own. waitForAnswer then waits on the child's pidfd and the client socket together
 * until the deadline. Only an exit status from 0 to 4 becomes an Answer; any other ending kills
 * the group.
 */
#include "src/QuillmarkHelper/Authorisation.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "platform/UniqueFd.h"

namespace {

using Answer = Authorisation::Answer;
using descriptor_io::Result;

constexpr struct {
    Answer answer;
    const char* text;
} kAnswers[] = {
    {Answer::Authorised, "authorised"},
    {Answer::NotAuthorised, "not authorised"},
    {Answer::Challenge, "no authentication agent"},
    {Answer::Dismissed, "authentication dismissed"},
    {Answer::Failed, "polkit could not tell"},
    {Answer::CallerLeft, "the caller left during authentication"},
};

// Ends pkcheck with whatever it started.
int endGroup(pid_t child) {
    // The child leads its own group, so its pid is also the group id and the kill reaches whatever
    // it started; the wait then reaps it.
    killpg(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return -1;
}

// pkcheck's exit status, in the order of the answers, once it exits by
// itself; -1 when it did not before the deadline, CallerLeft when the
// client hung up first (its socket reports a hang-up however much of the
// caller's request waits unread).
int waitForAnswer(pid_t child, int client, descriptor_io::Clock::time_point deadline) {
    // glibc 2.36 declares pidfd_open without C linkage: the call itself.
    const UniqueFd exited(static_cast<int>(syscall(SYS_pidfd_open, child, 0)));
    // The client is polled for no events; poll still reports hang-up and error on it, so only the
    // caller leaving or pkcheck exiting ends the wait early.
    pollfd watched[] = {{exited.get(), POLLIN, 0}, {client, 0, 0}};
    if (!exited.valid() ||
        descriptor_io::waitForAny(watched, std::size(watched), deadline) != Result::Ok) {
        return endGroup(child);
    }
    // No event on the pidfd means the client's socket woke the poll: the caller left before
    // pkcheck exited.
    if (watched[0].revents == 0) {
        endGroup(child);
        return static_cast<int>(Answer::CallerLeft);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // CallerLeft (5) is never taken from pkcheck: an exit status of 5 or more, or a death by
    // signal, gives -1.
    return WIFEXITED(status) && WEXITSTATUS(status) <= static_cast<int>(Answer::Failed)
               ? WEXITSTATUS(status)
               : -1;
}

}  // namespace

const char* Authorisation::describe(Answer answer) {
    for (const auto& row : kAnswers) {
        if (row.answer == answer) {
            return row.text;
        }
    }
    return "";
}

Authorisation::Answer Authorisation::ask(const Caller& caller, Interaction interaction, int client,
                                         descriptor_io::Clock::time_point deadline) const {
    // Root is authorised without running pkcheck.
    if (caller.uid == 0) {
        return Answer::Authorised;
    }
    const std::string subject = caller.processSubject();
    if (subject.empty() || pkcheck_.empty()) {
        return Answer::Failed;
    }
    // posix_spawn takes non-const char* arguments, so each is copied into a writable string.
    std::string program = pkcheck_;
    std::string actionFlag = "--action-id";
    std::string action = kAction;
    std::string processFlag = "--process";
    std::string processValue = subject;
    std::string interactionFlag = "--allow-user-interaction";
    char* argv[] = {program.data(),      actionFlag.data(),      action.data(), processFlag.data(),
                    processValue.data(), interactionFlag.data(), nullptr};
    // Ending the list at its sixth entry drops --allow-user-interaction, so polkit answers from
    // what it already holds.
    if (interaction == Interaction::None) {
        argv[5] = nullptr;
    }
    char* emptyEnvironment[] = {nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null",
                                         fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child leader of a new group, which endGroup kills whole.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t child = -1;
    const int spawned =
        posix_spawn(&child, program.c_str(), &actions, &attributes, argv, emptyEnvironment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return Answer::Failed;
    }
    const int status = waitForAnswer(child, client, deadline);
    // A negative status, from a timeout, a kill or an unknown exit, becomes Failed.
    return status >= 0 ? static_cast<Answer>(status) : Answer::Failed;
}
