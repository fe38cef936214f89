/*
 * Builds the data source and driver listings from parsed ini files, and loads those files the way
 * the driver manager would read them. Sections indexes a file's sections under ASCII-folded names
 * so that the first section of each name wins. valueOf and listed read keys and listing sections
 * through that index. dataSources and drivers gather rows, drop repeated names by their folded
 * form, and order the result with sortByName. loaded keeps one parse per path under a mutex and
 * parses again only when the text read differs; odbcIni, entries and drivers(why) all go through
 * it.
 */
#include "admin/OdbcListing.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/AsciiCase.h"
#include "platform/IniSyntax.h"

namespace odbc_listing {
namespace {

using Entries = std::vector<std::pair<std::string_view, std::string_view>>;

// This is the key of every name map and set below: "MyDSN" and "mydsn" both fold to "mydsn", so
// they count as one name.
std::string folded(std::string_view name) {
    std::string text(name);
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return lowerAscii(c); });
    return text;
}

// A file's sections by name: the first of a name is the one the reader
// takes. Views into the file, which outlives it.
class Sections {
  public:
    explicit Sections(const IniFile& file) : all_(file.allSections()) {
        first_.reserve(all_.size());
        for (const IniFile::Section& section : all_) {
            // try_emplace keeps the first pointer for a folded name, so a later "[mydsn]" after
            // "[MyDSN]" is never stored. The pointers point into all_, which is filled once here
            // and not changed afterwards.
            first_.try_emplace(folded(section.name), &section);
        }
    }
    size_t size() const { return all_.size(); }
    // A null result stands for an absent section; valueOf and listed both take it as having no
    // entries.
    const Entries* find(std::string_view name) const {
        const auto found = first_.find(folded(name));
        return found == first_.end() ? nullptr : &found->second->entries;
    }
    // Each name once, in file order, with its entries.
    template <typename Visit>
    void forEachFirst(Visit visit) const {
        for (const IniFile::Section& section : all_) {
            // Only the section that first_ kept for its name has these entries' address. With [A]
            // then [a], the visit happens once, for [A].
            if (find(section.name) == &section.entries) {
                visit(section.name, section.entries);
            }
        }
    }

  private:
    std::vector<IniFile::Section> all_;
    std::unordered_map<std::string, const IniFile::Section*> first_;
};

// A key's value as the reader matches keys; nothing when absent.
std::optional<std::string_view> valueOf(const Entries* entries, std::string_view key) {
    if (entries != nullptr) {
        for (const auto& [name, value] : *entries) {
            // A line for which matchedKey gives nothing is skipped. The loop stops at the first
            // match, so a repeated key yields the value of its first line.
            const std::string_view matched = IniSyntax::matchedKey(name);
            if (!matched.empty() && IniSyntax::sameName(matched, key)) {
                return value;
            }
        }
    }
    return std::nullopt;
}

std::string valueOr(const Entries* entries, std::string_view key) {
    // An absent key and a key present with an empty value both give "".
    return std::string(valueOf(entries, key).value_or(""));
}

// The entries of a listing section as the driver manager lists them: its
// list of names ends at an empty one.
Entries listed(const Entries* entries) {
    Entries names;
    // Either branch gives a vector that stays alive for the whole loop, so a missing section
    // simply lists nothing.
    for (const auto& entry : entries != nullptr ? *entries : Entries{}) {
        // Entries after the first empty key are dropped: names "A", "", "B" list only "A".
        if (entry.first.empty()) {
            break;
        }
        names.push_back(entry);
    }
    return names;
}

// Comparing upper-cased bytes puts "AB" before "A_B", because 'B' (0x42) is below '_' (0x5F). A
// lower-cased compare would order them the other way, since '_' is below 'b' (0x62).
bool listedBefore(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return upperAscii(x) < upperAscii(y);
    });
}

template <typename Row>
void sortByName(std::vector<Row>& rows) {
    const auto before = [](const Row& a, const Row& b) { return listedBefore(a.name, b.name); };
    // An already ordered list is left untouched. stable_sort keeps names that tie ignoring case in
    // the order they were added.
    if (std::is_sorted(rows.begin(), rows.end(), before)) {
        return;
    }
    std::stable_sort(rows.begin(), rows.end(), before);
}

// `path` as the driver manager would read it: nothing when it would not,
// with the reason in `why` where there is one. The text is read each time
// (a file is changed in place within the same clock tick, keeping its size
// and times), and parsed only when it differs from the last one.
std::shared_ptr<const IniFile> loaded(const std::filesystem::path& path, std::string& why) {
    struct Parsed {
        std::string text;
        std::shared_ptr<const IniFile> file;
    };
    static std::mutex mutex;
    static std::map<std::filesystem::path, Parsed> parsed;
    // A non-empty reason from OdbcPaths::unreadable refuses the path before any read.
    if (why = OdbcPaths::unreadable(path); !why.empty()) {
        return nullptr;
    }
    std::string text;
    switch (IniFile::loadText(path, text, why)) {
        case IniFile::LoadResult::Refused:
            return nullptr;
        // A missing file yields a new empty IniFile that is not cached.
        case IniFile::LoadResult::Missing:
            return std::make_shared<const IniFile>();
        case IniFile::LoadResult::Loaded:
            break;
    }
    // The text is read outside the lock; only the cache itself is guarded.
    const std::lock_guard lock(mutex);
    Parsed& last = parsed[path];
    // The whole text is compared, not its size or times. An unchanged text returns the same shared
    // file, and callers holding an older one keep it alive.
    if (!last.file || last.text != text) {
        last.file = std::make_shared<const IniFile>(IniFile::parse(text));
        last.text = std::move(text);
    }
    return last.file;
}

}  // namespace

std::vector<DataSourceEntry> dataSources(const IniFile& odbcIni) {
    const Sections sections(odbcIni);
    std::vector<DataSourceEntry> rows;
    std::unordered_set<std::string> seen;
    seen.reserve(sections.size() * 2);
    // Rows come first from the listing, in file order. Each takes its driver from the listing
    // value and its description from the section of the same name.
    for (const auto& [name, driver] : listed(sections.find("ODBC Data Sources"))) {
        // A name listed twice keeps its first row.
        if (seen.insert(folded(name)).second) {
            rows.push_back({std::string(name), valueOr(sections.find(name), "Description"),
                            std::string(driver)});
        }
    }
    // Sections with keys that the listing did not name come next, each taking its driver from its
    // own Driver key.
    sections.forEachFirst([&](std::string_view name, const Entries& entries) {
        if (!entries.empty() && !IniSyntax::isReservedSection(name) &&
            seen.insert(folded(name)).second) {
            rows.push_back(
                {std::string(name), valueOr(&entries, "Description"), valueOr(&entries, "Driver")});
        }
    });
    sortByName(rows);
    return rows;
}

std::shared_ptr<const IniFile> odbcIni(OdbcPaths::Scope scope, std::string& why) {
    return loaded(OdbcPaths::current().odbcIni(scope), why);
}

std::vector<std::pair<std::string, std::string>> entries(OdbcPaths::Scope scope,
                                                         const std::string& dsn) {
    std::string why;
    const std::shared_ptr<const IniFile> file = odbcIni(scope, why);
    std::vector<std::pair<std::string, std::string>> found;
    // Without a file, the loop runs over an empty vector.
    for (auto& [key, value] : file ? file->entries(dsn) : decltype(found){}) {
        if (!key.empty()) {
            // Every line with a key gives a row, so a key on two lines gives two rows, both
            // holding what file->value returns for that key.
            found.emplace_back(key, file->value(dsn, key).value_or(value));
        }
    }
    return found;
}

std::vector<DriverEntry> drivers(const std::vector<const IniFile*>& odbcinstFiles) {
    std::vector<Sections> files;
    for (const IniFile* file : odbcinstFiles) {
        files.emplace_back(*file);
    }
    std::vector<DriverEntry> rows;
    std::unordered_set<std::string> seen;
    const auto add = [&](std::string_view name) {
        if (!seen.insert(folded(name)).second) {
            return;
        }
        std::optional<std::string_view> library;
        // The first file in the given order that has a Driver for the name supplies it, so an
        // earlier file shadows a later one.
        for (auto file = files.begin(); !library && file != files.end(); ++file) {
            library = valueOf(file->find(name), "Driver");
        }
        // A name with no Driver in any file still gets a row, with an empty library.
        rows.push_back({std::string(name), std::string(library.value_or(""))});
    };
    for (const Sections& file : files) {
        for (const auto& [name, state] : listed(file.find("ODBC Drivers"))) {
            // Only the state "Installed", in any ASCII case, adds a listed name.
            if (equalsIgnoringAsciiCase(state, "Installed")) {
                add(name);
            }
        }
    }
    // Sections from every file with a non-empty Driver come after all installed names; names
    // already added are skipped by add.
    for (const Sections& file : files) {
        file.forEachFirst([&](std::string_view name, const Entries& entries) {
            if (!IniSyntax::isReservedSection(name) && !valueOr(&entries, "Driver").empty()) {
                add(name);
            }
        });
    }
    sortByName(rows);
    return rows;
}

std::vector<DriverEntry> drivers(std::string& why) {
    const OdbcPaths paths = OdbcPaths::current();
    std::vector<std::shared_ptr<const IniFile>> kept;
    std::vector<const IniFile*> files;
    // A file the driver manager cannot read adds nothing; the other still
    // counts.
    for (const OdbcPaths::Scope scope : {OdbcPaths::Scope::User, OdbcPaths::Scope::System}) {
        std::string problem;
        if (auto file = loaded(paths.odbcinstIni(scope), problem)) {
            files.push_back(file.get());
            // kept owns the files, so the raw pointers stay valid until drivers returns.
            kept.push_back(std::move(file));
        } else if (why.empty()) {
            why = problem;
        }
    }
    return drivers(files);
}

}  // namespace odbc_listing
