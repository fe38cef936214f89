/*
 * Builds a throwaway ODBC configuration tree in a fresh temporary directory and points the
 * environment at it, then restores the environment and deletes the tree on destruction. Ini files
 * are held as in-memory models keyed by path. addDriver and addDsn go through setKey, which edits
 * the model and then rewrites the whole file from it. So text put in a file directly with
 * writeFile is replaced on that file's next setKey. setEnv records each variable's earlier value
 * before overwriting it, and the destructor replays those records in reverse.
 */
#include "tests/support/OdbcSandbox.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {
fs::path makeTempDir() {
    // mkdtemp replaces the trailing XXXXXX in the buffer itself and creates the directory with
    // mode 0700, so pattern ends up naming the new directory.
    std::string pattern = (fs::temp_directory_path() / "morvanex-sandbox-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create sandbox directory");
    }
    return pattern;
}
}  // namespace

OdbcSandbox::OdbcSandbox() : root_(makeTempDir()) {
    for (const char* dir : {"user", "system", "home/.config", "home/.local/share", "xdg", "run"}) {
        fs::create_directories(root_ / dir);
    }
    // Owner-only access is what the XDG base directory rules require of XDG_RUNTIME_DIR.
    chmod((root_ / "run").c_str(), 0700);
    for (Scope scope : {Scope::User, Scope::System}) {
        // iODBC silently falls back to /etc when a named file is missing.
        writeFile(odbcIni(scope), "");
        writeFile(odbcinstIni(scope), "");
    }
    setEnv("HOME", home().string());
    setEnv("XDG_CONFIG_HOME", (home() / ".config").string());
    setEnv("XDG_DATA_HOME", (home() / ".local/share").string());
    setEnv("XDG_CONFIG_DIRS", (root_ / "xdg").string());
    setEnv("XDG_RUNTIME_DIR", (root_ / "run").string());
    setEnv("ODBCINI", odbcIni(Scope::User).string());
    setEnv("SYSODBCINI", odbcIni(Scope::System).string());
    setEnv("ODBCINSTINI", odbcinstIni(Scope::User).string());
    setEnv("SYSODBCINSTINI", odbcinstIni(Scope::System).string());
}

OdbcSandbox::~OdbcSandbox() {
    // Replaying newest first means a variable set twice ends at its value from before the first
    // set, because its earliest record is applied last.
    for (auto it = savedEnv_.rbegin(); it != savedEnv_.rend(); ++it) {
        if (it->second) {
            setenv(it->first.c_str(), it->second->c_str(), 1);
        } else {
            unsetenv(it->first.c_str());
        }
    }
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(root_, ignored);
}

fs::path OdbcSandbox::odbcIni(Scope scope) const {
    return root_ / (scope == Scope::User ? "user" : "system") / "odbc.ini";
}

fs::path OdbcSandbox::odbcinstIni(Scope scope) const {
    return root_ / (scope == Scope::User ? "user" : "system") / "odbcinst.ini";
}

void OdbcSandbox::addDriver(const std::string& name, const Keys& keys, Scope scope) {
    const fs::path file = odbcinstIni(scope);
    setKey(file, "ODBC Drivers", name, "Installed");
    for (const auto& [key, value] : keys) {
        setKey(file, name, key, value);
    }
}

void OdbcSandbox::addDsn(const std::string& name, const std::string& driver, const Keys& keys,
                         Scope scope) {
    const fs::path file = odbcIni(scope);
    setKey(file, "ODBC Data Sources", name, driver);
    setKey(file, name, "Driver", driver);
    for (const auto& [key, value] : keys) {
        setKey(file, name, key, value);
    }
}

void OdbcSandbox::setKey(const fs::path& file, const std::string& section, const std::string& key,
                         const std::string& value) {
    // operator[] starts a file's model empty on first use, even if the file already holds text.
    IniModel& model = files_[file.string()];
    auto sectionIt = model.begin();
    // A linear search keeps sections and keys in insertion order and updates a repeated key in
    // place. For example, setting A/k to 1 and then to 2 leaves the single line "k = 2".
    while (sectionIt != model.end() && sectionIt->first != section) {
        ++sectionIt;
    }
    if (sectionIt == model.end()) {
        model.emplace_back(section, Section{});
        sectionIt = std::prev(model.end());
    }
    Section& entries = sectionIt->second;
    auto keyIt = entries.begin();
    while (keyIt != entries.end() && keyIt->first != key) {
        ++keyIt;
    }
    if (keyIt == entries.end()) {
        entries.emplace_back(key, value);
    } else {
        keyIt->second = value;
    }
    // Rewriting the whole file on every call keeps it identical to the model.
    rewrite(file);
}

void OdbcSandbox::rewrite(const fs::path& file) {
    std::ostringstream text;
    for (const auto& [section, entries] : files_[file.string()]) {
        text << '[' << section << "]\n";
        for (const auto& [key, value] : entries) {
            text << key << " = " << value << '\n';
        }
        text << '\n';
    }
    writeFile(file, text.str());
}

std::string OdbcSandbox::manyEntries(const std::string& listing, const std::string& prefix,
                                     int count, const std::string& value,
                                     const std::string& driver) {
    std::string list = "[" + listing + "]\n";
    std::string sections;
    for (int i = 0; i < count; ++i) {
        list += numbered(prefix, i) + " = " + value + "\n";
        // Sections are gathered separately so every listing line comes before any section. With
        // count 0 only the listing header is returned.
        sections += "\n[" + numbered(prefix, i) + "]\nDriver = " + driver +
                    "\nDescription = " + numbered("d", i) + "\n";
    }
    return list + sections;
}

std::string OdbcSandbox::numbered(const std::string& prefix, int i) {
    const std::string digits = std::to_string(i);
    // numbered("p", 7) gets digits "7" and three zeros of padding, giving "p0007". For 12345 the
    // padding count is 0, giving "p12345".
    return prefix + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
}

void OdbcSandbox::writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Checking after the write makes both a failed open and a failed write throw.
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string OdbcSandbox::readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void OdbcSandbox::setEnv(const char* name, const std::string& value) {
    const char* previous = std::getenv(name);
    // An unset variable is recorded as nullopt, so the destructor unsets it rather than setting it
    // to an empty value.
    savedEnv_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
    setenv(name, value.c_str(), 1);
}
