/*
 * Keeps a fixed table of known drivers and answers lookups by exact short name, builds each
 * driver's bundle library path under an install prefix, and checks that path is a regular file;
 * installedDriverNames combines the last two over the table, in table order.
 */
#include "utilities/pelnard/DriverTable.h"

#include <filesystem>
#include <system_error>

namespace {

constexpr DriverTableRow kDrivers[] = {
    {"quendrol", "Vorlan Quendrol"}, {"haldune", "Vorlan Haldune"},
    {"pemberix", "Vorlan Pemberix"}, {"tolvaris", "Tolvaris Connect"},
    {"wendiro", "Vorlan Wendiro"},   {"fyndale", "Vorlan Fyndale"},
    {"grasmoth", "Grasmoth ODBC"},   {"lirren", "Lirren ODBC"},
    {"morvanex", "Vorlan Tarvex"},   {"sevrin", "Vorlan Sevrin"},
};

}  // namespace

std::optional<DriverTableRow> findDriver(std::string_view shortName) {
    for (const DriverTableRow& row : kDrivers) {
        if (shortName == row.shortName) {
            return row;
        }
    }
    return std::nullopt;
}

std::string driverLibraryPath(std::string_view prefix, const DriverTableRow& row) {
    std::string path(prefix);
    // Trailing slashes are trimmed but a lone "/" is kept, so "/opt/p//" yields "/opt/p/lib/...".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    const std::string name = row.shortName;
    return path + "/lib/" + name + "/" + name + ".bundle/Contents/MacOS/" + name + ".so";
}

bool driverInstalled(const std::string& libraryPath) {
    std::error_code error;
    // The error_code overload makes a failed status check count as not installed instead of
    // throwing.
    return std::filesystem::is_regular_file(libraryPath, error);
}

std::string installedDriverNames(std::string_view prefix) {
    std::string names;
    for (const DriverTableRow& row : kDrivers) {
        if (driverInstalled(driverLibraryPath(prefix, row))) {
            // A separator goes only before the second and later names.
            names += names.empty() ? "" : ", ";
            names += row.shortName;
        }
    }
    return names;
}
