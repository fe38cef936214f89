#include "admin/SetupProbe.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "admin/IniAccess.h"
#include "admin/OdbcListing.h"
#include "platform/LogText.h"
#include "platform/OdbcPaths.h"
#include "platform/SystemLog.h"
#include "platform/TrustedPath.h"

namespace fs = std::filesystem;

namespace {

// Every opening of a library by the probe. Where root's rules hold, only a
// library root alone can change, loaded as it was checked.
void* openLibrary(const std::string& library) {
    void* handle = nullptr;
    std::string problem;
    TrustedPath::loadLibrary(library, RTLD_NOW | RTLD_LOCAL, handle, problem);
    return handle;
}

bool exportsConfigDsn(const std::string& library) {
    if (library.empty()) {
        return false;
    }
    void* handle = openLibrary(library);
    if (handle == nullptr) {
        return false;
    }
    const bool found = dlsym(handle, "ConfigDSNW") != nullptr;
    dlclose(handle);
    return found;
}

// What iODBC may open, in turn, looking for a driver's setup entry: a
// driver name that is a path, the Setup and Driver of the driver's section
// and of [Default], in the user's odbcinst.ini and then in the system's.
std::vector<std::string> librariesTried(const std::string& driver) {
    std::vector<std::string> libraries;
    if (driver.find('/') != std::string::npos) {
        libraries.push_back(driver);
    }
    for (const IniAccess::Mode mode : {IniAccess::User, IniAccess::System}) {
        for (const std::string& section : {driver, std::string("Default")}) {
            for (const char* key : {"Setup", "Driver"}) {
                std::string library = IniAccess(mode).valueOr(section, key, "odbcinst.ini");
                if (!library.empty()) {
                    libraries.push_back(std::move(library));
                }
            }
        }
    }
    return libraries;
}

// Why root may not hand a driver's setup to iODBC, which reads the
// odbcinst.ini files again as it opens the library: each it may read must
// be root's alone, and so must every library it may open on the way.
std::string rootRefusal(const std::string& driver) {
    std::string problem;
    for (const fs::path& file : OdbcPaths::odbcinstIniCandidates()) {
        if (TrustedPath::check(file, problem, TrustedPath::Need::Setting) != 0) {
            return LogText::escaped(file.string()) + ": " + problem;
        }
    }
    for (const std::string& library : librariesTried(driver)) {
        if (TrustedPath::check(library, problem) != 0) {
            return LogText::escaped(library) + ": " + problem;
        }
    }
    return {};
}

}  // namespace

bool hasSetupEntry(const std::string& driver) {
    if (TrustedPath::keepsRootRules()) {
        if (const std::string refusal = rootRefusal(driver); !refusal.empty()) {
            SystemLog::notice("Setup entry of " + LogText::escaped(driver) +
                              " not used as root: " + refusal);
            return false;
        }
    }
    const IniAccess both(IniAccess::Both);
    std::string unread;
    const auto listed = odbc_listing::drivers(unread);
    if (std::any_of(listed.begin(), listed.end(),
                    [&driver](const auto& entry) { return entry.name == driver; }) &&
        exportsConfigDsn(both.valueOr(driver, "Driver", "odbcinst.ini"))) {
        return true;
    }
    return exportsConfigDsn(both.valueOr(driver, "Setup", "odbcinst.ini"));
}
