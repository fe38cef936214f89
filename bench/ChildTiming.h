#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// The benchmarks' measurements, each in a fresh program (this one again,
// not a fork, whose freed memory the child would first have to copy): the
// child times its work and sends the timing back on a pipe.
namespace child_timing {

struct Timing {
    double wallMs = 0;
    double cpuMs = 0;
};

inline double nowMs(clockid_t clock) {
    timespec at{};
    ::clock_gettime(clock, &at);
    return static_cast<double>(at.tv_sec) * 1e3 + static_cast<double>(at.tv_nsec) / 1e6;
}

// Started where the measured work starts.
class Clock {
  public:
    Clock() { restart(); }
    void restart() {
        wall_ = nowMs(CLOCK_MONOTONIC);
        cpu_ = nowMs(CLOCK_PROCESS_CPUTIME_ID);
    }
    Timing elapsed() const {
        return {nowMs(CLOCK_MONOTONIC) - wall_, nowMs(CLOCK_PROCESS_CPUTIME_ID) - cpu_};
    }

  private:
    double wall_ = 0;
    double cpu_ = 0;
};

// The child's side: its timing on the descriptor it was given.
inline bool send(int out, const Timing& timing) {
    return ::write(out, &timing, sizeof timing) == sizeof timing;
}

struct Outcome {
    std::optional<Timing> timing;  // a child that exited 0 and sent one
    bool crashed = false;          // it died of a signal
};

// Runs this program with `args` and the pipe's descriptor after them;
// `quiet` sends the child's standard error to /dev/null.
inline Outcome run(std::vector<std::string> args, bool quiet) {
    int channel[2] = {-1, -1};
    if (::pipe(channel) != 0) {
        return {};
    }
    args.push_back(std::to_string(channel[1]));
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (quiet) {
            const int none = ::open("/dev/null", O_WRONLY);
            ::dup2(none, 2);
        }
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    ::close(channel[1]);
    Timing timing;
    const bool got = child > 0 && ::read(channel[0], &timing, sizeof timing) == sizeof timing;
    ::close(channel[0]);
    int status = 0;
    if (child > 0) {
        ::waitpid(child, &status, 0);
    }
    if (WIFSIGNALED(status)) {
        return {std::nullopt, true};
    }
    const bool ok = got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return {ok ? std::optional<Timing>(timing) : std::nullopt, false};
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace child_timing
