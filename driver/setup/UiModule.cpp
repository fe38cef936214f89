/*
 * Finds, opens and caches the dialog module, and builds the host table it is lent. The path is the
 * test override when set, else the module file in the driver bundle's Contents/MacOS folder when
 * it exists, else the same file name beside the loaded driver module. table() checks refusal() on
 * every call, then opens each path at most once under a lock. It resolves the entry symbol and
 * keeps the table only when the returned table reports the same ABI version that was asked for.
 * host() fills in the log, localisation and help callbacks and the root-rules flag.
 */
#include "driver/setup/UiModule.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "driver/core/StringOutput.h"
#include "driver/setup/AlertPanel.h"
#include "platform/Bundle.h"
#include "platform/LogText.h"
#include "platform/ProcessPrivileges.h"
#include "platform/SystemLog.h"
#include "platform/TrustedPath.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kModuleFileName = "morvanex-ui.so";

// An address inside the driver module.
void moduleAnchor() {}

// dladdr on the address of a function inside this module names the loaded file that holds it. The
// result is nullopt when dladdr fails or gives no file name.
std::optional<fs::path> thisModuleFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&moduleAnchor), &info) == 0 ||
        info.dli_fname == nullptr) {
        return std::nullopt;
    }
    return fs::path(info.dli_fname).parent_path();
}

// The module's own bundle wins only when its identifier matches. Otherwise the bundle is looked up
// by identifier, so a driver loaded from elsewhere still finds the installed bundle.
std::optional<Bundle> driverBundle() {
    if (auto own = Bundle::ofThisModule()) {
        if (own->identifier() == kDriverBundleIdentifier) {
            return own;
        }
    }
    return Bundle::withIdentifier(kDriverBundleIdentifier);
}

// Where root's rules hold, only a module root alone can change, opened by
// the path that was checked.
void* openModule(const fs::path& path) {
    void* handle = nullptr;
    std::string problem;
    // RTLD_NODELETE keeps the module mapped for the life of the process, which the cached table
    // and function pointers need. ELIBBAD gets the "cannot open" wording; any other nonzero code
    // gets the "not opened as root" wording.
    if (const int error = TrustedPath::loadLibrary(path, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE,
                                                   handle, problem)) {
        SystemLog::error(
            (error == ELIBBAD ? "Cannot open the dialog module " : "The dialog module ") +
            LogText::escaped(path.string()) +
            (error == ELIBBAD ? ": " : " is not opened as root: ") + problem);
    }
    return handle;
}

// Qt reads qt.conf and plugins beside the program: as root, only those of
// a program root alone can change.
bool programIsRoots() {
    std::error_code error;
    // /proc/self/exe names the running program's file. A read error and a failed ownership check
    // both refuse the dialog, and each logs its own reason.
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    std::string problem;
    if (error || TrustedPath::check(program, problem, TrustedPath::Need::Program) != 0) {
        SystemLog::notice("Dialog not shown as root: the program " +
                          LogText::escaped(program.string()) + ": " +
                          (error ? error.message() : problem));
        return false;
    }
    return true;
}

const MorvanexUiTable* openTable(const fs::path& path) {
    void* handle = openModule(path);
    if (handle == nullptr) {
        return nullptr;
    }
    auto entry = reinterpret_cast<MorvanexUiEntry>(dlsym(handle, MORVANEX_UI_ENTRY_NAME));
    // The version is passed to the entry and checked again on the returned table. A missing
    // symbol, a null table and a mismatch all log and give null.
    const MorvanexUiTable* table = entry != nullptr ? entry(MORVANEX_UI_ABI_VERSION) : nullptr;
    if (table == nullptr || table->abiVersion != MORVANEX_UI_ABI_VERSION) {
        SystemLog::error("The dialog module " + path.string() + " speaks another interface");
        return nullptr;
    }
    return table;
}

void logLine(void*, const char* message) {
    SystemLog::notice(message != nullptr ? message : "");
}

size_t localize(void*, const char* key, char* out, size_t outSize) {
    return copyTerminated(out, outSize, copyDefaultLocalizedString(key != nullptr ? key : ""));
}

// Runs inside the module's dialog: nothing may escape, and a Help button
// that does nothing must say why.
void openHelp(void*, const char* page) noexcept {
    try {
        if (page == nullptr || openHelpPage(getDialogLanguage(), page) == 0) {
            return;
        }
        SystemLog::notice(std::string("Help page not opened: ") + page);
        showAlert(copyLocalizedString("The help page could not be opened.").c_str(),
                  copyLocalizedString(
                      "Make sure a web browser and xdg-open (package xdg-utils) are installed.")
                      .c_str(),
                  nullptr);
    } catch (...) {
        SystemLog::error("Help page not opened");
    }
}

// Texts lent to the module for the life of the process: a nested dialog
// (an alert over the wizard) makes a new host table while the outer one is
// still in use, so a text handed out must never move or change.
const char* lastingText(const std::string& text) {
    // Set nodes never move when others are inserted, and an equal text returns the existing node.
    // Equal texts therefore share one pointer, and memory grows only with distinct texts.
    static std::mutex mutex;
    static std::set<std::string> texts;
    std::lock_guard lock(mutex);
    return texts.insert(text).first->c_str();
}

}  // namespace

fs::path UiModule::modulePath() {
#ifdef MORVANEX_TEST_HOOKS
    // secure_getenv gives null in secure-execution processes, so the override is ignored there. An
    // empty value falls through to the normal search.
    if (const char* test = ::secure_getenv("MORVANEX_TEST_UI_MODULE"); test != nullptr && *test) {
        return test;
    }
#endif
    if (auto bundle = driverBundle()) {
        const fs::path inBundle = bundle->contentsPath() / "MacOS" / kModuleFileName;
        std::error_code error;
        if (fs::exists(inBundle, error)) {
            return inBundle;
        }
    }
    // When dladdr fails, value_or gives an empty folder and the bare file name is returned.
    return thisModuleFolder().value_or(fs::path()) / kModuleFileName;
}

const char* UiModule::refusal() {
    // The refusal is checked before the cache is consulted, so a table opened earlier is still
    // withheld from a refused process.
    if (ProcessPrivileges::raised()) {
        return "A set-user-ID or set-group-ID program shows no dialog.";
    }
    if (TrustedPath::keepsRootRules() && !programIsRoots()) {
        return "Running as root, only a program that root alone can change shows a dialog.";
    }
    return nullptr;
}

const MorvanexUiTable* UiModule::table() {
    if (const char* why = refusal()) {
        SystemLog::notice(std::string("Dialog not shown: ") + why);
        return nullptr;
    }
    // Only successes are stored, so a path that failed to open is tried again on the next call.
    static std::mutex mutex;
    static std::map<fs::path, const MorvanexUiTable*> opened;
    const fs::path path = modulePath();
    std::lock_guard lock(mutex);
    auto found = opened.find(path);
    if (found != opened.end()) {
        return found->second;
    }
    const MorvanexUiTable* table = openTable(path);
    if (table != nullptr) {
        opened.emplace(path, table);
    }
    return table;
}

MorvanexUiHost UiModule::host() {
    auto bundle = driverBundle();
    MorvanexUiHost host{};
    host.abiVersion = MORVANEX_UI_ABI_VERSION;
    host.size = sizeof(MorvanexUiHost);
    // The Resources path goes through lastingText so the pointer outlives the returned struct. It
    // is empty when no bundle is found, and context stays null from the value-initialisation.
    host.resourcesPath = lastingText(bundle ? bundle->resourcesPath().string() : std::string());
    host.log = &logLine;
    host.localize = &localize;
    host.openHelp = &openHelp;
    host.rootRules = TrustedPath::keepsRootRules() ? 1 : 0;
    return host;
}

std::string UiModule::resultName(int result) {
    return result == MORVANEX_UI_NOT_SHOWN ? "not shown" : std::to_string(result);
}
