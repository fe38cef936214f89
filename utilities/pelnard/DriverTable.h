#pragma once

#include <optional>
#include <string>
#include <string_view>

// The drivers pelnard knows, searched by exact, case-sensitive short name.
struct DriverTableRow {
    const char* shortName;
    const char* displayName;  // the odbcinst.ini section and [ODBC Drivers] entry
};

std::optional<DriverTableRow> findDriver(std::string_view shortName);

// Every driver lives in a bundle of the same shape under the install
// prefix: <prefix>/lib/<short>/<short>.bundle/Contents/MacOS/<short>.so.
std::string driverLibraryPath(std::string_view prefix, const DriverTableRow& row);

// Whether that library is there, a regular file.
bool driverInstalled(const std::string& libraryPath);

// The short names of the drivers installed under `prefix`, in table order,
// separated by ", ".
std::string installedDriverNames(std::string_view prefix);
