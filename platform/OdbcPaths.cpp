/*
 * Builds the ODBC ini paths from environment variables and the password database. homeOf looks up
 * a uid's home; forHome fills the two user paths from a home and the two system paths from this
 * process's variables. current builds on the effective user's home, lets ODBCINI and ODBCINSTINI
 * replace the user files, and caches the result under a mutex, keyed by five variables and the
 * effective uid. odbcinstIniCandidates lists files in installer order, reading its variables with
 * plain getenv. unreadable words why a path is too long for the driver manager.
 */
#include "platform/OdbcPaths.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kUserOdbcIniName = ".odbc.ini";
constexpr const char* kUserOdbcinstIniName = ".odbcinst.ini";
constexpr const char* kSystemOdbcIni = "/etc/odbc.ini";
constexpr const char* kSystemOdbcinstIni = "/etc/odbcinst.ini";
constexpr const char* kDriverFolder = "/usr/lib/x86_64-linux-gnu/odbc";
constexpr size_t kLongestReadablePath = 1023;

// An unset or empty variable counts as absent, as it does for iODBC. Its
// installer library reads them with getenv, even in a set-user-ID process.
enum class Read { Secure, AsInstaller };
std::optional<fs::path> variable(const char* name, Read read = Read::Secure) {
    // secure_getenv yields nothing in a set-user-ID process, so there a variable counts as absent
    // unless read AsInstaller.
    const char* value = read == Read::Secure ? ::secure_getenv(name) : std::getenv(name);
    if (value == nullptr || value[0] == '\0') {
        return std::nullopt;
    }
    return fs::path(value);
}

}  // namespace

fs::path OdbcPaths::homeOf(uid_t uid) {
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it suggests no size; the lookup then starts with 16384 bytes.
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int status = getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit: the buffer doubles (16384, 32768, … up to 1 MiB) and
        // the lookup is retried. At 1 MiB a further ERANGE falls through to the empty result.
        if (status == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // No entry, a failed lookup or an empty home all give an empty path, which forUser turns
        // into nothing.
        if (status != 0 || found == nullptr || found->pw_dir == nullptr ||
            found->pw_dir[0] == '\0') {
            return {};
        }
        return found->pw_dir;
    }
}

fs::path OdbcPaths::currentHome() {
    // HOME wins over the password database; when it is unset, empty or hidden by secure_getenv,
    // the effective uid's entry is used.
    if (std::optional<fs::path> home = variable("HOME")) {
        return *home;
    }
    return homeOf(geteuid());
}

OdbcPaths OdbcPaths::forHome(const fs::path& home) {
    OdbcPaths paths;
    paths.userOdbcIni_ = home / kUserOdbcIniName;
    paths.userOdbcinstIni_ = home / kUserOdbcinstIniName;
    // The system files come from this process's variables even when `home` is another account's.
    paths.systemOdbcIni_ = variable("SYSODBCINI").value_or(kSystemOdbcIni);
    paths.systemOdbcinstIni_ = variable("SYSODBCINSTINI").value_or(kSystemOdbcinstIni);
    return paths;
}

std::optional<OdbcPaths> OdbcPaths::forUser(uid_t uid) {
    const fs::path home = homeOf(uid);
    if (home.empty()) {
        return std::nullopt;
    }
    return forHome(home);
}

OdbcPaths OdbcPaths::current() {
    // Asked before every profile read: built again only when what it is
    // built from changed.
    struct Inputs {
        std::array<std::string, 5> values;
        uid_t user;
        bool operator==(const Inputs&) const = default;
    };
    constexpr const char* kNames[] = {"HOME", "ODBCINI", "ODBCINSTINI", "SYSODBCINI",
                                      "SYSODBCINSTINI"};
    // The five values in kNames order, plus the effective uid; an unset variable is stored as
    // empty, so unset and empty compare equal, as variable treats both as absent.
    Inputs inputs{{}, geteuid()};
    for (std::size_t at = 0; at < inputs.values.size(); ++at) {
        const char* value = ::secure_getenv(kNames[at]);
        inputs.values[at] = value != nullptr ? value : "";
    }
    // Shared by every thread of the process; the mutex covers both the comparison and the update
    // of the cached pair.
    static std::mutex mutex;
    static std::optional<std::pair<Inputs, OdbcPaths>> last;
    const std::lock_guard lock(mutex);
    if (last && last->first == inputs) {
        return last->second;
    }
    // Rebuilt: the home's files first, then a non-empty ODBCINI or ODBCINSTINI replaces the user
    // file and marks it named, so isDefaultUserFile stops matching it.
    OdbcPaths paths = forHome(currentHome());
    if (std::optional<fs::path> ini = variable("ODBCINI")) {
        paths.nameOdbcIni(Scope::User, *ini);
    }
    if (std::optional<fs::path> ini = variable("ODBCINSTINI")) {
        paths.nameOdbcinstIni(Scope::User, *ini);
    }
    // Kept only once built, so the next call with the same inputs skips the password lookup.
    last.emplace(std::move(inputs), paths);
    return paths;
}

void OdbcPaths::nameOdbcIni(Scope scope, const fs::path& path) {
    (scope == Scope::User ? userOdbcIni_ : systemOdbcIni_) = path;
    // Once a User file is named the flag stays set; naming a System file leaves it as it was.
    userOdbcIniNamed_ = userOdbcIniNamed_ || scope == Scope::User;
}

void OdbcPaths::nameOdbcinstIni(Scope scope, const fs::path& path) {
    (scope == Scope::User ? userOdbcinstIni_ : systemOdbcinstIni_) = path;
    userOdbcinstIniNamed_ = userOdbcinstIniNamed_ || scope == Scope::User;
}

fs::path OdbcPaths::odbcIni(Scope scope) const {
    return scope == Scope::User ? userOdbcIni_ : systemOdbcIni_;
}

fs::path OdbcPaths::odbcinstIni(Scope scope) const {
    return scope == Scope::User ? userOdbcinstIni_ : systemOdbcinstIni_;
}

fs::path OdbcPaths::odbcIniFolder(Scope scope) const {
    return odbcIni(scope).parent_path();
}

fs::path OdbcPaths::odbcinstIniFolder(Scope scope) const {
    return odbcinstIni(scope).parent_path();
}

bool OdbcPaths::isDefaultUserFile(const fs::path& path) const {
    // Only a user file whose place came from the home folder matches; a path equal to a system
    // file, or to a named user file, gives false.
    return (!userOdbcIniNamed_ && path == userOdbcIni_) ||
           (!userOdbcinstIniNamed_ && path == userOdbcinstIni_);
}

std::vector<fs::path> OdbcPaths::odbcinstIniCandidates() {
    std::vector<fs::path> files;
    // AsInstaller reads with getenv, so these variables count even in a set-user-ID process.
    if (std::optional<fs::path> named = variable("ODBCINSTINI", Read::AsInstaller)) {
        files.push_back(*named);
    }
    const std::optional<fs::path> home = variable("HOME", Read::AsInstaller);
    // Without HOME the real uid's home is used, not the effective one's; when that lookup fails
    // too, the candidate is the bare relative name.
    files.push_back(home.value_or(homeOf(getuid())) / kUserOdbcinstIniName);
    if (std::optional<fs::path> named = variable("SYSODBCINSTINI", Read::AsInstaller)) {
        files.push_back(*named);
    }
    files.emplace_back(kSystemOdbcinstIni);
    return files;
}

std::string OdbcPaths::unreadable(const fs::path& path) {
    const size_t length = path.native().size();
    // 1023 bytes plus the NUL fill the 1024-byte buffer: a path of 1023 bytes is read, one of 1024
    // is not.
    if (length <= kLongestReadablePath) {
        return {};
    }
    // Only the first 48 bytes are quoted, so a long path does not swamp the message.
    return "the path " + path.native().substr(0, 48) + "... is " + std::to_string(length) +
           " bytes long: the driver manager reads no ini file whose path is longer than " +
           std::to_string(kLongestReadablePath) + " bytes";
}

fs::path OdbcPaths::driverFolder() {
    return kDriverFolder;
}
