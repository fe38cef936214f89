/*
 * Counts clicks on the about window's logo and, on every kClicksToSwitch-th click, switches the
 * driver's trace setting on or off. Switching on picks a trace file from the held modifier keys,
 * writes a header into a user's own file, and stores the file and level through
 * SystemDriverPreferences. The settings go to the user's own store, or to the system-wide one
 * through saveSystemWide. Switching off clears the user's settings first, then the system-wide
 * ones if a trace file is still reported. clickLogo returns an Outcome whose sheet fields are
 * filled only when something should be shown.
 */
#include "driver/setup/AboutTraceSwitch.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "driver/core/PlatformUtil.h"
#include "driver/core/SystemDriverPreferences.h"
#include "driver/setup/UiModule.h"
#include "driver/setup/UiModuleTable.h"
#include "platform/OwnAppendFile.h"
#include "platform/PrivilegedRequestContract.h"
#include "platform/UserLogFolder.h"

namespace fs = std::filesystem;

namespace {

// The traceLine text is cut to this many bytes.
constexpr std::size_t kTraceLineLimit = 4095;
constexpr const char* kNetworkLevel = "NETWORK";
// Where the system-wide trace goes: the helper accepts no other folder.
constexpr const char* kSystemLogFolder = "/var/log";

// The hidden combination, named in the sheet's title in this order.
struct ModifierName {
    std::uint32_t bit;
    const char* name;
};
// The order sets the sheet title's word order, and all three keys must be held.
constexpr ModifierName kHiddenCombination[] = {
    {MORVANEX_UI_CONTROL, "Control"},
    {MORVANEX_UI_ALT, "Alt"},
    {MORVANEX_UI_SHIFT, "Shift"},
};

SystemDriverPreferences driverPreferences() {
    return SystemDriverPreferences(kDriverBundleIdentifier, privileged_request::kDriverProductName,
                                   privileged_request::kDriverTeamIdentifier, "");
}

bool held(std::uint32_t modifiers, std::uint32_t bit) {
    return (modifiers & bit) != 0;
}

// Other held modifiers do not matter: Control|Alt|Shift gives true, Control|Shift gives false.
bool holdsHiddenCombination(std::uint32_t modifiers) {
    for (const ModifierName& key : kHiddenCombination) {
        if (!held(modifiers, key.bit)) {
            return false;
        }
    }
    return true;
}

// Gives "Modifier keys Control Alt Shift detected".
std::string hiddenCombinationTitle() {
    std::string title = "Modifier keys";
    for (const ModifierName& key : kHiddenCombination) {
        title.append(" ").append(key.name);
    }
    return title + " detected";
}

std::string fileName() {
    return std::string(kDriverShortName) + ".log";
}

}  // namespace

AboutTraceSwitch::TraceLine AboutTraceSwitch::traceLine() {
    SystemDriverPreferences preferences = driverPreferences();
    const std::string file = preferences.getTraceFile();
    if (file.empty()) {
        return {};
    }
    const std::string level = preferences.get("TraceLevel");
    // Level "NETWORK" and file "/var/log/x.log" give "(NETWORK) /var/log/x.log".
    std::string text = level.empty() ? file : "(" + level + ") " + file;
    if (text.size() > kTraceLineLimit) {
        text.resize(kTraceLineLimit);
    }
    return {true, text};
}

bool AboutTraceSwitch::isSystemWide(std::uint32_t modifiers) {
    const char* home = ::secure_getenv("HOME");
    // Without a usable HOME no per-user path can be built, so the trace goes system-wide even
    // without Shift.
    return held(modifiers, MORVANEX_UI_SHIFT) || home == nullptr || home[0] == '\0';
}

fs::path AboutTraceSwitch::traceFileFor(std::uint32_t modifiers) {
    const char* home = ::secure_getenv("HOME");
    // Shift wins over Control, so Shift|Control still gives the /var/log path.
    if (isSystemWide(modifiers)) {
        return fs::path(kSystemLogFolder) / fileName();
    }
    if (held(modifiers, MORVANEX_UI_CONTROL)) {
        return fs::path(home) / "Documents" / "ODBC Documents" / "Excel" / fileName();
    }
    // Without a usable log folder the file cannot be opened and only the
    // setting is stored.
    return userLogFolder().value_or(fs::path(home) / ".local" / "state" / kDriverShortName) /
           fileName();
}

int AboutTraceSwitch::openTraceFile(const fs::path& path) {
    return OwnAppendFile::open(path).release();
}

// A user's own trace file starts with a header; where root's programs
// write, the window writes nothing.
std::string AboutTraceSwitch::switchOn(std::uint32_t modifiers) {
    const fs::path path = traceFileFor(modifiers);
    // -1 skips the header, so nothing is written into /var/log from this process.
    const int fd = isSystemWide(modifiers) ? -1 : openTraceFile(path);
    if (fd >= 0) {
        std::string os;
        getOsVersionString(os);
        OwnAppendFile::appendWhole(fd, "// OS: " + os + "\n// Driver: " +
                                           getBundleVersion(kDriverBundleIdentifier) + "\n");
        close(fd);
    }
    return path.string();
}

AboutTraceSwitch::Outcome AboutTraceSwitch::clickLogo(std::uint32_t modifiers) {
    Outcome outcome;
    // clicks_ persists across calls, and the default Outcome (switched false) comes back until the
    // count is reached. The count then restarts from zero.
    if (++clicks_ < kClicksToSwitch) {
        return outcome;
    }
    clicks_ = 0;
    outcome.switched = true;
    SystemDriverPreferences preferences = driverPreferences();
    if (preferences.getTraceFile().empty()) {
        if (holdsHiddenCombination(modifiers)) {
            outcome.sheetTitle = hiddenCombinationTitle();
            outcome.sheetMessage = "You sneaky thing!";
        }
        // A failed system-wide save later replaces the hidden combination's sheet text.
        preferences.setTraceFile(switchOn(modifiers));
        // Alt alone or with other keys selects NETWORK, and any other combination stores an empty
        // level.
        preferences.set("TraceLevel", held(modifiers, MORVANEX_UI_ALT) ? kNetworkLevel : "");
        if (isSystemWide(modifiers)) {
            saveSystemWide(preferences, "on", outcome);
        } else {
            preferences.saveForUser();
        }
        return outcome;
    }
    // Off: the user's own trace, then the system-wide one if it is still on.
    preferences.setTraceFile("");
    preferences.set("TraceLevel", "");
    preferences.saveForUser();
    // A newly built preferences object still showing a trace file after the user's setting was
    // cleared means the trace is on system-wide.
    if (!driverPreferences().getTraceFile().empty()) {
        saveSystemWide(preferences, "off", outcome);
    }
    return outcome;
}

// The system's settings need the privileged helper; when neither this
// process nor the helper saved them, the sheet says so and why.
void AboutTraceSwitch::saveSystemWide(SystemDriverPreferences& preferences, const char* state,
                                      Outcome& outcome) {
    // On success the outcome stays as it is and no sheet is shown.
    if (preferences.save(true)) {
        return;
    }
    outcome.sheetTitle = std::string("The system-wide trace was not switched ") + state;
    outcome.sheetMessage =
        "The setting could not be saved, and the privileged helper did not save it either.";
    if (!preferences.failure().empty()) {
        // The preferences' own failure text follows on its own line.
        outcome.sheetMessage += "\n" + preferences.failure();
    }
}
