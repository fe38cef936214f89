/*
 * Reads and writes on a descriptor, each bounded by one deadline fixed by the caller, so retries
 * use up the time left instead of starting it again. Before each read or socket write, waitForAny
 * polls until the descriptor is ready, working out the time left on every pass. readSome and
 * writeSome each make a single system call, and readExactly, readToEnd and writeAll loop over
 * them. writeToFile and linkUnnamed never poll.
 */
#include "platform/DescriptorIo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace descriptor_io {

namespace {

Result waitFor(int fd, short events, Clock::time_point deadline) {
    pollfd waiting{fd, events, 0};
    return waitForAny(&waiting, 1, deadline);
}

// One read once the descriptor is readable: the count, 0 at the end, -1 on error.
ssize_t readSome(int fd, char* buffer, size_t size, Clock::time_point deadline, Result& wait) {
    // On -1, `wait` tells why: TimedOut or Failed from the poll, or Failed from the read itself.
    wait = waitFor(fd, POLLIN, deadline);
    if (wait != Result::Ok) {
        return -1;
    }
    ssize_t got;
    do {
        got = read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        wait = Result::Failed;
    }
    return got;
}

ssize_t writeSome(int fd, const char* bytes, size_t size) {
    // MSG_NOSIGNAL keeps a socket whose peer has gone from raising SIGPIPE. A pipe makes send fail
    // with ENOTSOCK, so it falls back to write.
    ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == ENOTSOCK) {
        sent = write(fd, bytes, size);
    }
    return sent;
}

}  // namespace

Result waitForAny(pollfd* watched, size_t count, Clock::time_point deadline) {
    for (;;) {
        // The cast truncates: a deadline 0.9 ms away counts as 0 and returns TimedOut without
        // polling.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return Result::TimedOut;
        }
        // One poll waits at most 60000 ms, so the value fits poll's int. A poll that times out at
        // that cap returns 0 and the loop polls again.
        const int ready =
            poll(watched, count, static_cast<int>(std::min<long long>(left.count(), 60000)));
        if (ready > 0) {
            return Result::Ok;
        }
        if (ready < 0 && errno != EINTR) {
            return Result::Failed;
        }
    }
}

Clock::time_point deadlineAfter(std::chrono::milliseconds timeout) {
    return Clock::now() + timeout;
}

Result readExactly(int fd, char* buffer, size_t size, Clock::time_point deadline) {
    size_t done = 0;
    while (done < size) {
        Result wait = Result::Ok;
        const ssize_t got = readSome(fd, buffer + done, size - done, deadline, wait);
        if (got < 0) {
            return wait;
        }
        if (got == 0) {
            // Asking for 8 bytes and getting 3 before the end gives Failed.
            return done == 0 ? Result::Closed : Result::Failed;
        }
        done += static_cast<size_t>(got);
    }
    return Result::Ok;
}

Result readToEnd(int fd, size_t maxBytes, Clock::time_point deadline, std::string& out) {
    out.clear();
    char buffer[4096];
    for (;;) {
        Result wait = Result::Ok;
        const ssize_t got = readSome(fd, buffer, sizeof buffer, deadline, wait);
        if (got < 0) {
            return wait;
        }
        if (got == 0) {
            return Result::Ok;
        }
        // Checked before appending, so `out` never grows past maxBytes. With maxBytes 10 and 8
        // bytes held, a 4-byte read returns TooLong.
        if (out.size() + static_cast<size_t>(got) > maxBytes) {
            return Result::TooLong;
        }
        out.append(buffer, static_cast<size_t>(got));
    }
}

bool writeToFile(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes 0 bytes counts as a file that takes no more.
        if (written <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

bool linkUnnamed(int fd, int folder, const char* name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // The path through /proc/self/fd comes first. If it fails with EEXIST, the name is taken and
    // the AT_EMPTY_PATH call is skipped, so errno stays EEXIST.
    return linkat(AT_FDCWD, self.c_str(), folder, name, AT_SYMLINK_FOLLOW) == 0 ||
           (errno != EEXIST && linkat(fd, "", folder, name, AT_EMPTY_PATH) == 0);
}

Result writeAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        if (const Result wait = waitFor(fd, POLLOUT, deadline); wait != Result::Ok) {
            return wait;
        }
        const ssize_t sent = writeSome(fd, bytes.data(), bytes.size());
        // Even after poll reports the descriptor writable, the write may take nothing (EAGAIN), so
        // the loop waits again.
        if (sent < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (sent <= 0) {
            return Result::Failed;
        }
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return Result::Ok;
}

}  // namespace descriptor_io
