#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/IniFile.h"
#include "platform/OdbcPaths.h"

// What Quillmark lists: the DSNs and drivers of the ini files the driver
// manager reads, each file read once with our own reader (the driver
// manager's listings stop after some 4 KiB of names), one row a name
// (compared ignoring ASCII case; the first one counts), in the driver
// manager's order: the names upper-cased.
namespace odbc_listing {

struct DataSourceEntry {
    std::string name;
    std::string description;
    std::string driver;
};

struct DriverEntry {
    std::string name;
    std::string library;  // its "Driver" value
};

// The scope's odbc.ini as our reader reads it, or nothing with the reason
// in `why` when the driver manager would not read it (a missing file is
// empty). A text read again unchanged is not parsed again: the actions on
// a listed row parse no large file a second time.
std::shared_ptr<const IniFile> odbcIni(OdbcPaths::Scope scope, std::string& why);

// The key lines of a DSN's section in the scope's odbc.ini, each with its
// value as the reader finds it (the first line of a key counts); none
// when the file cannot be read or the section holds no keys.
std::vector<std::pair<std::string, std::string>> entries(OdbcPaths::Scope scope,
                                                         const std::string& dsn);

// The names of [ODBC Data Sources] with the driver each names, up to an
// empty key where the driver manager's list ends, and the sections
// holding keys that it does not name (the driver manager connects to them
// all the same).
std::vector<DataSourceEntry> dataSources(const IniFile& odbcIni);
// The drivers "Installed" under [ODBC Drivers] and the sections naming a
// library without that line (the driver manager's loader takes them all
// the same), of the user's file and then the system's: a user's driver
// shadows the system's of the same name.
std::vector<DriverEntry> drivers(const std::vector<const IniFile*>& odbcinstFiles);
// From both odbcinst.ini; `why` says why one could not be read.
std::vector<DriverEntry> drivers(std::string& why);

}  // namespace odbc_listing
