#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class IniFile;
class LockedIniFile;

// Moves a per-user odbc.ini left at a legacy location into the driver
// manager's user file, merging it into an existing one: the legacy file is
// locked as every writer locks it and read, and its entries go into the
// user's file through the locked writer in one replacement, the user's
// file never renamed or truncated. Every section and key of both survives,
// the legacy file's values winning. Right before the user's file is
// replaced, the legacy file is moved aside under a marked name that records
// a digest of the user's file's text as it was; it is removed once the merge
// is in. A repair cut short between the two finds the marked file later:
// where the user's file still holds that text the merge never happened and
// is done then; where it holds every entry of the legacy file the merge is
// in; otherwise the user changed it since, nothing is merged over those
// edits and the marked file is kept, the warning saying where. A failure
// leaves both files as they were (or says where the legacy file stays), as
// does a legacy file that changed since it was read (by a program that does
// not lock it).
class IniRepair {
  public:
    enum class Result { NothingToDo, Cancelled, Moved, Merged, Failed };

    struct Ui {
        // Informational question; true for "Fix".
        std::function<bool(const std::string& title, const std::string& message)> askFix;
        std::function<void(const std::string& title, const std::string& message)> warn;
    };

    static constexpr const char* kAskTitle = "Invisible ~/.odbc.ini file detected";
    static constexpr const char* kAskMessage =
        "An ODBC file in a non-standard location can cause problems with some applications.";
    static constexpr const char* kFailureTitle = "Unable to fix incompatible ODBC file";

    // `target` must be the file the driver manager reads as the user's
    // odbc.ini: the merge writes it as that.
    IniRepair(std::filesystem::path legacy, std::filesystem::path target, Ui ui);

    Result run() const;

  private:
    using Entries = std::vector<std::array<std::string, 3>>;  // section, key, value

    Result fail(const std::string& message, const std::string& why = {}) const;
    std::string mergeFailed(int step) const;
    Result merge(LockedIniFile& legacy) const;
    std::optional<std::filesystem::path> setAside() const;
    Result finish(const std::filesystem::path& aside) const;
    Result removeAside(const std::filesystem::path& aside) const;
    static Entries legacyEntries(const IniFile& legacy);
    bool writeEntries(const Entries& entries, const std::function<bool()>& beforeInstall,
                      std::string& why) const;

    std::filesystem::path legacy_;
    std::filesystem::path target_;
    Ui ui_;
};
