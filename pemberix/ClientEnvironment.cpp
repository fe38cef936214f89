#include "pemberix/ClientEnvironment.h"

#include "platform/TrustedPath.h"

#include <cstdlib>
#include <string_view>

namespace pemberix {
namespace {

enum class Names {
    Files,   // one file, or a list of them split by ":"
    Folder,  // modules or settings found by name in it: never taken
};

struct Row {
    const char* name;
    Names names;
};

// Read with getenv: the client library reads its own variables so even in
// a set-user-ID process.
constexpr Row kRows[] = {
    {"OPENSSL_CONF", Names::Files},
    {"OPENSSL_MODULES", Names::Folder},
    {"OPENSSL_ENGINES", Names::Folder},
    {"KRB5_CONFIG", Names::Files},
    {"KRB5_KDC_PROFILE", Names::Files},
    {"GSS_MECH_CONFIG", Names::Files},
    {"PGSSLKEY", Names::Files},  // "engine:..." loads an engine module
    // A service's settings may name such a key too.
    {"PGSERVICEFILE", Names::Files},
    {"PGSYSCONFDIR", Names::Folder},
};

// Why one of the files listed in `value` is not root's alone; empty when
// all are.
std::string untrustedFile(std::string_view value) {
    while (!value.empty()) {
        const std::size_t colon = value.find(':');
        const std::string file(value.substr(0, colon));
        value = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
        std::string problem;
        if (TrustedPath::check(file, problem, TrustedPath::Need::Setting) != 0) {
            return problem;
        }
    }
    return {};
}

}  // namespace

std::string ClientEnvironment::rootRefusal() {
    if (!TrustedPath::keepsRootRules()) {
        return {};
    }
    for (const Row& row : kRows) {
        const char* value = std::getenv(row.name);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        const std::string why = row.names == Names::Folder
                                    ? std::string("it names a folder to load from")
                                    : untrustedFile(value);
        if (!why.empty()) {
            return std::string("pemberix.so does not connect in a process running as root while ") +
                   row.name +
                   " is set to what others than root could change (the PostgreSQL client "
                   "library would load code by it as root): " +
                   why + ". Run the program with root's own environment (sudo without -E).";
        }
    }
    return {};
}

}  // namespace pemberix
