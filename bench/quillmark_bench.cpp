// Quillmark's benchmark without a window (scripts/bench.sh runs it): its
// start (the environment, both DSN panes, the drivers and the trace
// settings listed) and one change made through the panes' controllers as
// the window makes it (an add and a configure through the generic editor,
// a remove), each followed by the listing the window shows next, with N
// user DSNs (eight keys each, some 2 MB at 10,000).
//
//   quillmark_bench FOLDER ROUNDS COUNT...
//
// Each measurement runs in a program of its own (this one, with --run) on
// a fresh file in FOLDER, and is checked: every DSN listed, the change
// seen in the new listing. Prints per count and action the median wall and
// processor milliseconds of the rounds:
//   DSNS ACTION WALL-MS CPU-MS
// or "DSNS ACTION failed". Exits 1 when a measurement failed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "admin/AppController.h"
#include "admin/DsnEditor.h"
#include "bench/ChildTiming.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDriver = "Plain";
constexpr const char* kActions[] = {"start", "add", "configure", "remove"};

using child_timing::Timing;

std::string dsnName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "dsn%05d", i);
    return name;
}

// The files of a private world in FOLDER; COUNT user DSNs of a driver
// without a setup entry, so that the generic editor takes the changes.
void writeFiles(const fs::path& folder, int count) {
    fs::create_directories(folder / "home");
    std::string list = "[ODBC Data Sources]\n";
    std::string sections;
    for (int i = 0; i < count; ++i) {
        const std::string name = dsnName(i);
        list += name + " = " + kDriver + "\n";
        const std::string n = std::to_string(i);
        sections += "\n[" + name + "]\nDriver = " + kDriver + "\nDescription = bench " + n +
                    "\nServer = host" + n + ".example.com\nPort = 5432\nDatabase = sales" + n +
                    "\nUserID = reporting\nReadOnly = NO\nQueryLog_On = NO\n";
    }
    std::ofstream(folder / "odbc.ini", std::ios::trunc) << list << sections;
    std::ofstream(folder / "system-odbc.ini", std::ios::trunc) << "";
    std::ofstream(folder / "odbcinst.ini", std::ios::trunc) << "";
    std::ofstream(folder / "system-odbcinst.ini", std::ios::trunc)
        << "[ODBC Drivers]\n"
        << kDriver << " = Installed\n\n[" << kDriver << "]\nDriver = /nonexistent/plain.so\n";
}

void nameFiles(const fs::path& folder) {
    ::setenv("HOME", (folder / "home").c_str(), 1);
    ::setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);
    ::setenv("SYSODBCINI", (folder / "system-odbc.ini").c_str(), 1);
    ::setenv("ODBCINSTINI", (folder / "odbcinst.ini").c_str(), 1);
    ::setenv("SYSODBCINSTINI", (folder / "system-odbcinst.ini").c_str(), 1);
}

// The window's answers: OK to every question, the bench driver picked, and
// the generic editor saved with its rows as loaded (a new DSN "added").
class BenchDialogs : public PaneDialogs {
  public:
    bool confirm(const std::string&, const std::string&) override { return true; }
    void alert(const std::string&, const std::string&) override { failed = true; }
    std::optional<std::string> pickDriver() override { return kDriver; }
    void runDsnForm(const std::string& dsn, const std::string& driver,
                    IniAccess::Mode mode) override {
        const DsnEditor editor(dsn, driver, mode, [](const std::string&) { return "OK"; });
        DsnEditor::Loaded loaded = editor.load();
        loaded.rows.push_back({"Server", "changed"});
        const std::string name = dsn.empty() ? "added" : dsn;
        // The form asks before a save replaces another DSN.
        failed |= editor.replacesAnother(name) ||
                  editor.save(name, "benched", loaded.rows) != DsnEditor::Outcome::Written;
    }
    void* windowHandle() override { return this; }
    bool failed = false;
};

bool lists(const DataSource::Rows& rows, const std::string& name, const std::string& what) {
    return std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
        return row[0] == name && (what.empty() || row[1] == what);
    });
}

// Runs in the child: one action, timed, then checked.
int run(const std::string& action, int count, int out) {
    BenchDialogs dialogs;
    const PrivilegedRequest::Sender refuse = [](const std::string&) { return "ERROR"; };
    child_timing::Clock clock;
    AppController app(dialogs, refuse);
    app.awakeFromNib();
    if (action != "start") {
        clock.restart();
    }
    // The window lists both panes again after each change.
    DataSource& user = app.userDSN();
    const size_t middle = static_cast<size_t>(count / 2);
    bool changed = true;
    if (action == "add") {
        changed = user.addDSN();
    } else if (action == "configure") {
        changed = user.configureDSN(middle);
    } else if (action == "remove") {
        changed = user.removeDSN(middle);
    }
    if (action != "start" && changed) {
        app.reloadDSNs();
    }
    const Timing timing = clock.elapsed();
    const DataSource::Rows& rows = user.rows();
    const size_t expected = static_cast<size_t>(count) + (action == "add") - (action == "remove");
    bool ok = changed && !dialogs.failed && rows.size() == expected;
    if (action == "add") {
        ok = ok && lists(rows, "added", "benched");
    } else if (action == "configure") {
        ok = ok && lists(rows, dsnName(count / 2), "benched");
    } else if (action == "remove") {
        ok = ok && !lists(rows, dsnName(count / 2), "");
    }
    return ok && child_timing::send(out, timing) ? 0 : 1;
}

std::optional<Timing> measure(const fs::path& folder, int count, const char* action) {
    writeFiles(folder, count);
    return child_timing::run({"quillmark_bench", "--run", action, std::to_string(count)}, false)
        .timing;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--run") == 0) {
        return run(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: quillmark_bench FOLDER ROUNDS COUNT...\n");
        return 2;
    }
    const fs::path folder = argv[1];
    const int rounds = std::max(1, std::atoi(argv[2]));
    nameFiles(folder);
    int failures = 0;
    for (int arg = 3; arg < argc; ++arg) {
        const int count = std::atoi(argv[arg]);
        for (const char* action : kActions) {
            std::vector<double> wall;
            std::vector<double> cpu;
            for (int round = 0; round < rounds; ++round) {
                const std::optional<Timing> timing = measure(folder, count, action);
                if (!timing) {
                    break;
                }
                wall.push_back(timing->wallMs);
                cpu.push_back(timing->cpuMs);
            }
            if (wall.size() != static_cast<size_t>(rounds)) {
                std::printf("%d %s failed\n", count, action);
                ++failures;
                continue;
            }
            std::printf("%d %s %.1f %.1f\n", count, action, child_timing::median(wall),
                        child_timing::median(cpu));
            std::fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}
