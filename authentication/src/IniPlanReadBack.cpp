/*
 * Checks, after an IniPlan has run, whether the files hold what its steps should have left. fold
 * turns each step into expectations on the odbc.ini or odbcinst.ini of the plan's scope, where a
 * later expectation replaces an earlier one on the same name. inFiles reads each file once and
 * records, per expectation, whether holds finds it there. Found counts the results, and heldSince
 * compares them with an earlier read-back.
 */
#include "authentication/src/IniPlanReadBack.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "platform/IniFile.h"
#include "platform/IniSyntax.h"
#include "platform/IniWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kDataSources = "ODBC Data Sources";
constexpr const char* kDrivers = "ODBC Drivers";

// One thing the plan leaves in a file.
struct Expectation {
    enum class Kind { Value, AnyValue, NoKey, NoSection };
    Kind kind;
    fs::path file;
    std::string section;
    std::string key;  // not for NoSection
    std::string value;

    // File paths must match exactly, while section names are compared with sameName.
    bool about(const fs::path& otherFile, const std::string& otherSection) const {
        return file == otherFile && IniSyntax::sameName(section, otherSection);
    }
};

using Kind = Expectation::Kind;

// The plan's steps folded in order: a later step on a name replaces what
// an earlier one left there, as the writer's edits do.
class Expectations {
  public:
    void key(const fs::path& file, const std::string& section, const std::string& key, Kind kind,
             const std::string& value = {}) {
        // A key written into a removed section brings the section back;
        // one removed from it leaves the section gone.
        std::erase_if(list_, [&](const Expectation& earlier) {
            return earlier.about(file, section) &&
                   (earlier.kind == Kind::NoSection ? kind != Kind::NoKey
                                                    : IniSyntax::sameName(earlier.key, key));
        });
        list_.push_back({kind, file, section, key, value});
    }
    // The section begins anew (a DSN registered again) or goes.
    void forgetSection(const fs::path& file, const std::string& section) {
        std::erase_if(list_, [&](const Expectation& e) { return e.about(file, section); });
    }
    void noSection(const fs::path& file, const std::string& section) {
        forgetSection(file, section);
        list_.push_back({Kind::NoSection, file, section, {}, {}});
    }
    const std::vector<Expectation>& list() const { return list_; }

  private:
    std::vector<Expectation> list_;
};

void fold(const IniStep& step, const IniWriter& files, IniPlan::Scope scope, Expectations& out) {
    const OdbcPaths::Scope where =
        scope == IniPlan::Scope::User ? OdbcPaths::Scope::User : OdbcPaths::Scope::System;
    const fs::path odbcIni = files.pathFor("odbc.ini", where).value_or(fs::path());
    const fs::path odbcinstIni = files.pathFor("odbcinst.ini", where).value_or(fs::path());
    switch (step.kind) {
        case IniStep::Kind::RegisterDsn:
            // Without a driver named, the DSN keeps the one it was listed with.
            out.key(odbcIni, kDataSources, step.section,
                    step.driver.empty() ? Kind::AnyValue : Kind::Value, step.driver);
            // This comes after the listing key, which lives in [ODBC Data Sources] and is not
            // touched, and before the Driver key, which then starts the section anew.
            out.forgetSection(odbcIni, step.section);
            out.key(odbcIni, step.section, "Driver",
                    step.library.empty() ? Kind::AnyValue : Kind::Value, step.library);
            return;
        case IniStep::Kind::WriteValue:
            // A step without a value removes the key, so it expects NoKey.
            out.key(files.pathFor(step.file.c_str(), where).value_or(fs::path()), step.section,
                    step.key, step.value ? Kind::Value : Kind::NoKey, step.value.value_or(""));
            return;
        case IniStep::Kind::RemoveDsn:
            // Removing a DSN expects both its listing entry and its section to be gone.
            out.key(odbcIni, kDataSources, step.section, Kind::NoKey);
            out.noSection(odbcIni, step.section);
            return;
        case IniStep::Kind::RemoveDriver:
            out.key(odbcinstIni, kDrivers, step.section, Kind::NoKey);
            out.noSection(odbcinstIni, step.section);
            return;
    }
}

bool holds(const IniFile& ini, const Expectation& expected) {
    if (expected.kind == Kind::NoSection) {
        return !ini.hasSection(expected.section);
    }
    const std::optional<std::string> value = ini.value(expected.section, expected.key);
    switch (expected.kind) {
        case Kind::Value:
            // An absent key fails here, because an empty optional never equals a string.
            return value == expected.value;
        case Kind::AnyValue:
            return value && !value->empty();
        default:
            // NoKey holds only when the key is absent.
            return !value;
    }
}

}  // namespace

size_t IniPlanReadBack::Found::present() const {
    return static_cast<size_t>(std::count(held.begin(), held.end(), true));
}

IniPlanReadBack::Held IniPlanReadBack::Found::heldSince(const Found& before) const {
    // All requires every planned entry present and no file refused.
    if (present() == planned() && unreadable == 0) {
        return Held::All;
    }
    for (size_t entry = 0; entry < held.size(); ++entry) {
        // Part results when any entry holds now that did not hold before, or lies beyond the
        // earlier list. For example, before {true, false} and now {true, true} gives Part (when
        // not All), while now {true, false} gives None.
        if (held[entry] && !(entry < before.held.size() && before.held[entry])) {
            return Held::Part;
        }
    }
    return Held::None;
}

std::string IniPlanReadBack::Found::describe() const {
    return std::to_string(present()) + " of " + std::to_string(planned()) +
           " planned entries in the files, " + std::to_string(unreadable) + " unreadable";
}

IniPlanReadBack::Found IniPlanReadBack::inFiles(const IniPlan& plan, const OdbcPaths& paths) {
    const IniWriter files(ODBC_BOTH_DSN, paths);
    Expectations expectations;
    for (const IniStep& step : plan.steps) {
        fold(step, files, plan.scope, expectations);
    }
    Found found;
    // Each path is read once. A refused file stays empty, so every expectation on it counts as not
    // held, but it is counted as unreadable only once.
    std::map<fs::path, std::optional<IniFile>> read;
    for (const Expectation& expected : expectations.list()) {
        auto [file, first] = read.try_emplace(expected.file);
        IniFile ini;
        std::string why;
        // Only Refused counts as unreadable; a missing file is still used as read.
        if (first && IniFile::load(expected.file, ini, why) != IniFile::LoadResult::Refused) {
            file->second = std::move(ini);
        } else if (first) {
            ++found.unreadable;
        }
        found.held.push_back(file->second && holds(*file->second, expected));
    }
    return found;
}

// No step leaves more than two entries (a name's list entry and its
// section); later steps only replace earlier ones.
size_t IniPlanReadBack::mostPlanned(const IniPlan& plan) {
    // Three steps bound the list at six entries.
    return 2 * plan.steps.size();
}
