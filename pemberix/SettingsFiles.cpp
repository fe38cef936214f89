/*
 * Finds the odbcinst.ini files that the installer library behind a given profile reader would
 * read, and checks each one with TrustedPath for use now. For unixODBC the library itself names
 * each file's folder and name; for iODBC the paths come from OdbcPaths. When the library is
 * neither, or any part cannot be learned, the answer is a message that the files are unknown.
 * Otherwise the first file that fails the check is named with its problem; the answer is empty
 * when all pass.
 */
#include "pemberix/SettingsFiles.h"

#include "platform/LogText.h"
#include "platform/OdbcPaths.h"
#include "platform/TrustedPath.h"

#include <dlfcn.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

namespace pemberix {
namespace {

// `what` is the phrase used in the message; `path` is the full file path.
struct Candidate {
    const char* what;
    std::string path;
};
using Candidates = std::optional<std::vector<Candidate>>;

// unixODBC names the folder and the name of each file.
using FilePart = char* (*)(char*);
// `folder` and `name` name unixODBC functions, looked up by dlsym.
struct AskedFile {
    const char* what;
    const char* folder;
    const char* name;
};
constexpr AskedFile kAskedFiles[] = {
    {"the system odbcinst.ini", "odbcinst_system_file_path", "odbcinst_system_file_name"},
    {"the user's odbcinst.ini", "odbcinst_user_file_path", "odbcinst_user_file_name"},
};
// Larger than any part unixODBC copies (up to 4096 bytes).
constexpr std::size_t kPartBytes = 8192;

// Gives nothing when the function is absent or answers null. strnlen keeps the read within the
// zeroed buffer.
std::optional<std::string> askedPart(void* installer, const char* function) {
    const auto part = reinterpret_cast<FilePart>(dlsym(installer, function));
    std::array<char, kPartBytes> buffer{};
    const char* text = part != nullptr ? part(buffer.data()) : nullptr;
    if (text == nullptr) {
        return std::nullopt;
    }
    return std::string(text, strnlen(text, kPartBytes));
}

// Both parts of both files must be known. A single gap makes the whole set unknown, so a partial
// list is never checked. For example, folder "/etc" and name "odbcinst.ini" give
// "/etc/odbcinst.ini".
Candidates askedOfUnixOdbc(void* installer) {
    std::vector<Candidate> files;
    for (const AskedFile& file : kAskedFiles) {
        const auto folder = askedPart(installer, file.folder);
        const auto name = askedPart(installer, file.name);
        if (!folder || !name) {
            return std::nullopt;
        }
        files.push_back({file.what, *folder + "/" + *name});
    }
    return files;
}

// As iODBC's installer reads them; a path it would cut is not known.
Candidates iodbcCandidates() {
    // Any candidate that OdbcPaths reports as unreadable makes the whole list unknown.
    std::vector<Candidate> files;
    for (const std::filesystem::path& file : OdbcPaths::odbcinstIniCandidates()) {
        if (!OdbcPaths::unreadable(file).empty()) {
            return std::nullopt;
        }
        files.push_back({"an odbcinst.ini", file.string()});
    }
    return files;
}

// unixODBC is recognised by its system-folder function, and iODBC by iodbcinst_version.
Candidates candidatesOf(void* installer) {
    if (dlsym(installer, kAskedFiles[0].folder) != nullptr) {
        return askedOfUnixOdbc(installer);
    }
    if (dlsym(installer, "iodbcinst_version") != nullptr) {
        return iodbcCandidates();
    }
    return std::nullopt;
}

}  // namespace

std::string SettingsFiles::untrusted(ProfileReader read) {
    Dl_info info{};
    // The library is found from the reader's own address. RTLD_NOLOAD opens it only if it is
    // already loaded, and dlclose below gives back the reference that dlopen took.
    void* installer = dladdr(reinterpret_cast<void*>(read), &info) != 0 && info.dli_fname != nullptr
                          ? dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD)
                          : nullptr;
    const Candidates files = installer != nullptr ? candidatesOf(installer) : std::nullopt;
    if (installer != nullptr) {
        dlclose(installer);
    }
    if (!files) {
        return "its installer library does not say which files hold them";
    }
    for (const Candidate& file : *files) {
        std::string problem;
        // Read by the driver as it is loaded, right after this check.
        if (TrustedPath::check(file.path, problem, TrustedPath::Need::Setting, 0,
                               TrustedPath::Use::Now) != 0) {
            // The first failing file ends the check; its path is escaped for the message.
            return std::string(file.what) + " (" + LogText::escaped(file.path) + "): " + problem;
        }
    }
    return {};
}

}  // namespace pemberix
