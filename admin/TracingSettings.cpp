/*
 * Reads and writes the Trace, TraceFile and TraceLibrary keys of [ODBC] in the user's odbc.ini.
 * load reads through the cached listing reader, and apply writes all three within one installer
 * transaction that it commits at the end.
 */
#include "admin/TracingSettings.h"

#include <sys/stat.h>

#include <filesystem>

#include "admin/IniAccess.h"
#include "admin/OdbcListing.h"
#include "platform/AsciiCase.h"
#include "platform/InstallerFacade.h"
#include "platform/OdbcPaths.h"

namespace {
constexpr const char* kSection = "ODBC";
constexpr const char* kFile = "odbc.ini";
}  // namespace

bool TracingSettings::isOn(const std::string& value) {
    // "1", "10", "on" and "On" count as on; "0", "" and "yes" count as off.
    return (!value.empty() && value[0] == '1') || equalsIgnoringAsciiCase(value, "ON");
}

// From the file the user's pane lists, read once.
TracingSettings TracingSettings::load() {
    std::string why;
    const auto file = odbc_listing::odbcIni(OdbcPaths::Scope::User, why);
    const auto value = [&file](const char* key) {
        return file ? file->value(kSection, key).value_or("") : std::string();
    };
    TracingSettings settings;
    settings.enabled = isOn(value("Trace"));
    settings.traceFile = value("TraceFile");
    settings.traceLibrary = value("TraceLibrary");
    return settings;
}

void TracingSettings::apply() const {
    const IniAccess user(IniAccess::User);
    // The three keys in one replacement of the file.
    InstallerFacade::Transaction action;
    const std::filesystem::path folder = OdbcPaths::current().odbcIniFolder(OdbcPaths::Scope::User);
    std::error_code error;
    // Trace is written only when the folder exists or mkdir creates it, and off is written as "".
    if (std::filesystem::is_directory(folder, error) || mkdir(folder.c_str(), 0775) == 0) {
        user.write(kSection, "Trace", enabled ? "1" : "", kFile);
    }
    user.write(kSection, "TraceFile", traceFile, kFile);
    user.write(kSection, "TraceLibrary", traceLibrary, kFile);
    action.commit();
}
