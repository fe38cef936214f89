#include "admin/IniRepair.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <unordered_set>

#include "admin/IniAccess.h"
#include "platform/AsciiCase.h"
#include "platform/IniFile.h"
#include "platform/InstallerFacade.h"
#include "platform/LockedIniFile.h"

namespace {

constexpr const char* kTail = " User DSN's may not work correctly with all applications.";
// As long as any writer waits for an ini file.
constexpr std::chrono::seconds kLockWait{30};
// A legacy file set aside for a merge: its name, this mark, and the state
// of the user's file before the merge.
constexpr std::string_view kAsideMark = ".morvanex-merging-";

// The user's text: a change of owner, mode or links leaves it as it was.
std::string digestOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

// The first of each name counts, as for the driver manager's reader.
bool firstOfName(std::unordered_set<std::string>& seen, const std::string& name) {
    std::string folded = name;
    for (char& c : folded) {
        c = lowerAscii(c);
    }
    return seen.insert(std::move(folded)).second;
}

}  // namespace

IniRepair::IniRepair(std::filesystem::path legacy, std::filesystem::path target, Ui ui)
    : legacy_(std::move(legacy)), target_(std::move(target)), ui_(std::move(ui)) {}

IniRepair::Result IniRepair::fail(const std::string& message, const std::string& why) const {
    ui_.warn(kFailureTitle, IniAccess::withReason(message + kTail, why));
    return Result::Failed;
}

IniRepair::Result IniRepair::run() const {
    if (const std::optional<std::filesystem::path> aside = setAside()) {
        return finish(*aside);
    }
    struct stat info {};
    std::error_code error;
    if (lstat(legacy_.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        std::filesystem::equivalent(legacy_, target_, error)) {
        return Result::NothingToDo;
    }
    if (!ui_.askFix(kAskTitle, kAskMessage)) {
        return Result::Cancelled;
    }
    const std::string moveFailed = "Failed to move invisible " + legacy_.string() + " file.";
    const std::filesystem::path folder = target_.parent_path();
    const bool merging = std::filesystem::exists(target_, error);
    // Locked from its reading until it is gone: a writer of the legacy
    // file waits, and then finds it gone.
    std::string why;
    bool missing = false;
    const std::unique_ptr<LockedIniFile> legacy =
        LockedIniFile::open(legacy_, false, descriptor_io::deadlineAfter(kLockWait), why, missing);
    if (!legacy) {
        // Another repair took it meanwhile.
        if (missing) {
            return Result::NothingToDo;
        }
        return fail(merging ? mergeFailed(1) : moveFailed, why);
    }
    if (merging) {
        return merge(*legacy);
    }
    if (!std::filesystem::is_directory(folder, error) && mkdir(folder.c_str(), 0775) != 0) {
        return fail("Failed to create " + folder.string() + " folder.");
    }
    // Never over a file a writer made meanwhile: that one is merged into.
    if (renameat2(AT_FDCWD, legacy_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
        return errno == EEXIST ? merge(*legacy) : fail(moveFailed);
    }
    return Result::Moved;
}

std::string IniRepair::mergeFailed(int step) const {
    return "Failed to merge invisible " + legacy_.string() + " file(" + std::to_string(step) + ").";
}

// The first section and key of each name, as the driver manager reads them.
IniRepair::Entries IniRepair::legacyEntries(const IniFile& legacy) {
    Entries entries;
    std::unordered_set<std::string> sections;
    for (const std::string& section : legacy.sections()) {
        if (!firstOfName(sections, section)) {
            continue;
        }
        std::unordered_set<std::string> keys;
        for (auto& [key, value] : legacy.entries(section)) {
            if (!key.empty() && firstOfName(keys, key)) {
                entries.push_back({section, std::move(key), std::move(value)});
            }
        }
    }
    return entries;
}

// One replacement of the user's file, under its lock; nothing when any
// entry cannot be written.
bool IniRepair::writeEntries(const Entries& entries, const std::function<bool()>& beforeInstall,
                             std::string& why) const {
    const IniAccess user(IniAccess::User);
    InstallerFacade::Transaction action;
    for (const auto& [section, key, value] : entries) {
        if (!user.write(section, key, value, "odbc.ini")) {
            why = action.failure();
            return false;
        }
    }
    const bool committed = action.commit(beforeInstall);
    why = action.failure();
    return committed;
}

// A legacy file a merge set aside and did not remove.
std::optional<std::filesystem::path> IniRepair::setAside() const {
    const std::string prefix = legacy_.filename().string() + std::string(kAsideMark);
    std::error_code error;
    for (std::filesystem::directory_iterator entry(legacy_.parent_path(), error), end;
         !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().starts_with(prefix) &&
            entry->is_regular_file(error) && !entry->is_symlink(error)) {
            return entry->path();
        }
    }
    return std::nullopt;
}

// The merge the user asked for was cut short after its legacy file was set
// aside. Where the user's file still holds the text the merge found, it
// never went in and is made now; where it holds every entry, it is in.
// Otherwise the user changed the file since: nothing of the merge goes
// over those edits, and the legacy file's text stays where it is.
IniRepair::Result IniRepair::finish(const std::filesystem::path& aside) const {
    const std::string recorded =
        aside.filename().string().substr(legacy_.filename().string().size() + kAsideMark.size());
    IniFile text;
    std::string why;
    if (IniFile::load(aside, text, why) == IniFile::LoadResult::Refused) {
        return fail(mergeFailed(1), why);
    }
    bool changedSince = false;
    // Under the user's file's lock, right before it is replaced.
    const auto unmerged = [&] {
        changedSince = digestOf(target_) != recorded;
        return !changedSince;
    };
    if (!writeEntries(legacyEntries(text), unmerged, why)) {
        return changedSince
                   ? fail("Could not tell whether invisible " + legacy_.string() +
                          " file was merged: " + target_.string() +
                          " changed since. Its entries are kept in " + aside.string() + ".")
                   : fail(mergeFailed(2), why);
    }
    return removeAside(aside);
}

IniRepair::Result IniRepair::removeAside(const std::filesystem::path& aside) const {
    if (unlink(aside.c_str()) != 0 && errno != ENOENT) {
        return fail("Failed to remove invisible " + legacy_.string() + " file.",
                    aside.string() + ": " + std::strerror(errno));
    }
    return Result::Merged;
}

// The legacy file's entries win over the user's own; it goes only once
// they are in the user's file, and only as it was read.
IniRepair::Result IniRepair::merge(LockedIniFile& legacy) const {
    std::string why;
    std::string asideWhy;
    std::optional<std::filesystem::path> aside;
    // Under the user's file's lock, right before it is replaced.
    const auto moveAside = [&] {
        const std::string name =
            legacy_.filename().string() + std::string(kAsideMark) + digestOf(target_);
        if (!legacy.moveAside(name, asideWhy)) {
            return false;
        }
        aside = legacy_.parent_path() / name;
        return true;
    };
    if (!writeEntries(legacyEntries(legacy.document()), moveAside, why)) {
        if (!asideWhy.empty()) {
            why = asideWhy;
        }
        // Both files as they were; else the next start finds it set aside.
        if (aside &&
            renameat2(AT_FDCWD, aside->c_str(), AT_FDCWD, legacy_.c_str(), RENAME_NOREPLACE) != 0) {
            why += "; " + legacy_.string() + " stays set aside as " + aside->string() + ": " +
                   std::strerror(errno);
        }
        return fail(mergeFailed(2), why);
    }
    if (aside) {
        return removeAside(*aside);
    }
    // The user's file held every entry already and was not replaced.
    if (!legacy.remove(why)) {
        return fail("Failed to remove invisible " + legacy_.string() + " file.", why);
    }
    return Result::Merged;
}
