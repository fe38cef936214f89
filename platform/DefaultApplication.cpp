#include "platform/DefaultApplication.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include <vector>

#include "platform/AllowedEnvironment.h"
#include "platform/SystemLog.h"
#include "platform/TrustedPath.h"

extern char** environ;

namespace {

// Root's own xdg-open, with none of the programs, browsers or folders an
// environment that may be another user's names.
pid_t spawnAsRoot(char** argv, int& spawned) {
    std::vector<std::string> entries = AllowedEnvironment::entries(environ);
    entries.emplace_back("PATH=/usr/bin:/bin");
    std::vector<char*> environment;
    for (std::string& entry : entries) {
        environment.push_back(entry.data());
    }
    environment.push_back(nullptr);
    pid_t child = -1;
    spawned = posix_spawn(&child, "/usr/bin/xdg-open", nullptr, nullptr, argv, environment.data());
    return child;
}

}  // namespace

int openWithDefaultApplication(const std::filesystem::path& file) {
    std::string program = "xdg-open";
    std::string argument = file.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = -1;
    int spawned = 0;
    if (TrustedPath::keepsRootRules()) {
        child = spawnAsRoot(argv, spawned);
    } else {
        spawned = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
    }
    if (spawned != 0) {
        SystemLog::error("cannot open " + argument + " with xdg-open: " + std::strerror(spawned));
        return spawned;
    }
    // xdg-open may wait for the application it starts; the caller does not.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}
