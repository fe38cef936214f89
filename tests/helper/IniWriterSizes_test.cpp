// Every writer a user meets, on files of the sizes at which the installer
// library's own writer corrupted its heap: a system odbc.ini of N DSNs (two
// keys each) gains one more through an installer host (SQLConfigDataSourceW
// reaching the driver's setup), Quillmark's DSN editor and the privileged
// helper; pelnard registers its driver in an odbcinst.ini of 58 drivers.
// Each must finish, keep every earlier entry and add the new one, and the
// installer library must read the result back.
// The helper and pelnard need root (pelnard runs as nobody).
// ctest-timeout: 300
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/InstallerFacade.h"
#include "tests/support/OdbcSandbox.h"

namespace {

namespace fs = std::filesystem;
using Scope = OdbcSandbox::Scope;

// This driver name fills every DSN's list entry. When withOurs is set, it is also registered in
// odbcinst.ini.
constexpr const char* kDriver = "Vorlan Tarvex";

// An unset variable reads as an empty string, so a missing MORVANEX_BINARY_DIR makes tool() return
// a path that starts at /tests.
std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string tool(const char* name) {
    return env("MORVANEX_BINARY_DIR") + "/tests/tools/" + name;
}

// Runs a bash script; its standard output, or a failure mark.
std::string runScript(const OdbcSandbox& sandbox, const std::string& script) {
    // Every script and its output go to fixed names in the sandbox root. Standard error is
    // appended with 2>>, so a failure report can include errors from earlier scripts run in the
    // same sandbox.
    const fs::path file = sandbox.root() / "step.sh";
    const fs::path out = sandbox.root() / "step.out";
    // set -u makes any unset shell variable fail the script. The fixed locale and the unset
    // display variables mean each tool runs without these settings from the runner's environment.
    OdbcSandbox::writeFile(file,
                           "set -u\nexport LC_ALL=C.UTF-8\nunset LANG LANGUAGE DISPLAY "
                           "WAYLAND_DISPLAY QT_QPA_PLATFORM FLATPAK_ID\n" +
                               script);
    // std::system returns a wait status, so WIFEXITED and WEXITSTATUS are needed to tell a clean
    // exit 0 from a signal or another exit code.
    const int status = std::system(("bash " + file.string() + " >" + out.string() + " 2>>" +
                                    (sandbox.root() / "stderr").string())
                                       .c_str());
    const std::string output = OdbcSandbox::readFile(out);
    // On failure the returned text is never empty, so each caller's check for "" fails and prints
    // the output, the status and the stderr file.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return output + "exit status " + std::to_string(status) + "\n" +
               OdbcSandbox::readFile(sandbox.root() / "stderr");
    }
    return output;
}

// Single quotes keep values with spaces, such as kDriver, as one shell word.
std::string quoted(const std::string& text) {
    return "'" + text + "'";  // the paths and values here hold no quote
}

// Reads a key as the installer library sees it in system mode. A missing key reads as "<absent>",
// and a value longer than the 512-byte buffer comes back cut short.
std::string systemValue(const char* section, const char* key, const char* file) {
    std::array<char, 512> buffer{};
    InstallerFacade& installer = InstallerFacade::instance();
    installer.setConfigMode(ODBC_SYSTEM_DSN);
    installer.getPrivateProfileString(section, key, "<absent>", buffer.data(), buffer.size(), file);
    return buffer.data();
}

// Writes all list entries first, then the sections. For example, count 2 gives dsn0 and dsn1 under
// ODBC Data Sources, then [dsn0] with Server = host0 and [dsn1] with Server = host1.
void writeDsns(const OdbcSandbox& sandbox, int count) {
    std::string list = "[ODBC Data Sources]\n";
    std::string sections;
    for (int i = 0; i < count; ++i) {
        const std::string name = "dsn" + std::to_string(i);
        list += name + " = " + kDriver + "\n";
        sections += "\n[" + name + "]\nDriver = /usr/lib/morvanex.so\nServer = host" +
                    std::to_string(i) + "\n";
    }
    OdbcSandbox::writeFile(sandbox.odbcIni(Scope::System), list + sections);
}

// The setup's own driver, ours unless pelnard is to add it, and `count`
// others of two keys each.
void writeDrivers(const OdbcSandbox& sandbox, int count, bool withOurs) {
    // The morvanex entry points both Driver and Setup at MORVANEX_DRIVER_PATH. The installer host
    // path names morvanex, so it reaches this setup.
    std::string list = "[ODBC Drivers]\nmorvanex = Installed\n";
    std::string sections = "\n[morvanex]\nDriver = " + env("MORVANEX_DRIVER_PATH") +
                           "\nSetup = " + env("MORVANEX_DRIVER_PATH") + "\n";
    if (withOurs) {
        list += std::string(kDriver) + " = Installed\n";
        sections += "\n[" + std::string(kDriver) + "]\nDriver = /usr/lib/morvanex.so\n";
    }
    // Each drvN has Driver and Setup keys naming its own library. PelnardKeepsALargeOdbcinstIni
    // checks the Setup key later.
    for (int i = 0; i < count; ++i) {
        const std::string name = "drv" + std::to_string(i);
        list += name + " = Installed\n";
        sections += "\n[" + name + "]\nDriver = /usr/lib/" + name + ".so\nSetup = /usr/lib/" +
                    name + ".so\n";
    }
    OdbcSandbox::writeFile(sandbox.odbcinstIni(Scope::System), list + sections);
}

// A UI script makes the wizard accept DSN=New DriverDSN=b. The client runs with the ASan runtime
// preloaded and leak detection off. Success means the output begins with "result 1".
std::string viaInstallerHost(const OdbcSandbox& sandbox) {
    OdbcSandbox::writeFile(sandbox.root() / "ui-script", "wizard accept DSN=New DriverDSN=b\n");
    const std::string out = runScript(
        sandbox, "export MORVANEX_TEST_UI_MODULE=" + quoted(env("MORVANEX_UI_SCRIPT_PATH")) +
                     " MORVANEX_UI_SCRIPT=" + quoted((sandbox.root() / "ui-script").string()) +
                     " MORVANEX_UI_JOURNAL=" + quoted((sandbox.root() / "journal").string()) +
                     "\nLD_PRELOAD=" + quoted(env("MORVANEX_ASAN_RUNTIME")) +
                     " ASAN_OPTIONS=detect_leaks=0 timeout 60 " +
                     quoted(tool("config_dsn_client")) + " 4 morvanex DSN=New DriverDSN=b\n");
    // rfind with position 0 tests only for a prefix.
    return out.rfind("result 1\n", 0) == 0 ? "" : out;
}

// The editor client is given a socket path where nothing listens, an empty argument, the DSN name
// New, the driver and Server=b. It succeeds only if its output begins with Written and has a line
// New.
std::string viaAdministrator(const OdbcSandbox& sandbox) {
    const std::string out =
        runScript(sandbox, "timeout 60 " + quoted(tool("quillmark_edit_client")) + " " +
                               quoted((sandbox.root() / "no-helper.sock").string()) + " '' New " +
                               quoted(kDriver) + " Server=b\n");
    return out.rfind("Written\n", 0) == 0 && out.find("\nNew\n") != std::string::npos ? "" : out;
}

// The helper runs in the background with the sandbox's four file paths. The EXIT trap kills it and
// waits for it. The loop checks for the socket up to 100 times, 0.05 s apart (about 5 s), before
// the client sends request.xml. Only the exact output "OK\n" counts.
std::string viaHelper(const OdbcSandbox& sandbox) {
    const fs::path socket = sandbox.root() / "helper.sock";
    // The request asks to Add a System DSN named New with Server=b under the same driver name as
    // kDriver, with an empty Path.
    const std::string request =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>"
        "<key>Request</key><string>Add</string><key>Type</key><string>System</string>"
        "<key>ConnectionString</key><string>DSN=New;Server=b;</string>"
        "<key>Driver</key><string>Vorlan Tarvex</string><key>Path</key><string></string>"
        "</dict></plist>";
    OdbcSandbox::writeFile(sandbox.root() / "request.xml", request);
    const std::string out = runScript(
        sandbox, quoted(env("MORVANEX_HELPER_PATH")) + " --listen " + quoted(socket.string()) +
                     " --log-stderr --system-odbc-ini " +
                     quoted(sandbox.odbcIni(Scope::System).string()) + " --system-odbcinst-ini " +
                     quoted(sandbox.odbcinstIni(Scope::System).string()) + " --user-odbc-ini " +
                     quoted(sandbox.odbcIni(Scope::User).string()) + " --user-odbcinst-ini " +
                     quoted(sandbox.odbcinstIni(Scope::User).string()) +
                     " & helper=$!\ntrap 'kill $helper; wait $helper' EXIT\n"
                     "for i in $(seq 100); do [ -S " +
                     quoted(socket.string()) +
                     " ] && break; sleep 0.05; done\n"
                     "timeout 60 " +
                     quoted(env("MORVANEX_HELPER_CLIENT")) + " " + quoted(socket.string()) + " <" +
                     quoted((sandbox.root() / "request.xml").string()) + "\n");
    return out == "OK\n" ? "" : out;
}

// Every earlier DSN with its keys, and the new one, as the library reads
// them back.
void expectDsns(int count, const std::string& newDriver) {
    // An ASSERT failure returns from this function at the first earlier DSN that is lost or
    // changed, so one broken file does not report every DSN.
    for (int i = 0; i < count; ++i) {
        const std::string name = "dsn" + std::to_string(i);
        ASSERT_EQ(systemValue("ODBC Data Sources", name.c_str(), "odbc.ini"), kDriver) << name;
        ASSERT_EQ(systemValue(name.c_str(), "Server", "odbc.ini"), "host" + std::to_string(i));
    }
    // The listed driver depends on the writer: the installer host path lists morvanex, while the
    // editor and the helper list kDriver.
    EXPECT_EQ(systemValue("ODBC Data Sources", "New", "odbc.ini"), newDriver);
    EXPECT_NE(systemValue("New", "Driver", "odbc.ini"), "<absent>");
}

TEST(IniWriterSizes, EveryWriterKeepsALargeSystemOdbcIni) {
    struct Path {
        const char* name;
        std::function<std::string(const OdbcSandbox&)> add;
        const char* listedDriver;
        bool needsRoot;
    };
    const Path paths[] = {{"installer host", viaInstallerHost, "morvanex", false},
                          {"administrator", viaAdministrator, kDriver, false},
                          {"helper", viaHelper, kDriver, true}};
    for (const Path& path : paths) {
        // Root-only paths are skipped here and reported once all the others have run.
        if (path.needsRoot && geteuid() != 0) {
            continue;  // said below, once the others have run
        }
        // The DSN counts 57, 58 and 59 sit on either side of 58, and 87 is larger still.
        for (int count : {57, 58, 59, 87}) {
            OdbcSandbox sandbox;
            // odbcinst.ini holds only the setup driver and kDriver, so each writer can name
            // kDriver.
            writeDrivers(sandbox, 0, true);
            writeDsns(sandbox, count);
            // An empty result means the writer succeeded. Anything else is the script's output and
            // error text.
            EXPECT_EQ(path.add(sandbox), "") << path.name << " with " << count << " DSNs";
            expectDsns(count, path.listedDriver);
        }
    }
    // Skipping after the loop marks a non-root run as skipped instead of passed, even though the
    // helper's rows never ran.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: the helper's writes (the others ran)";
    }
}

// A save costs in proportion to the file, no more: twenty keys saved in
// one action among 10,000 DSNs take at most a few times ten those among
// 1,000, in this thread's processor time (the best of five each), which
// other work on the machine barely moves. The timings themselves are the
// benchmark's (scripts/bench.sh).
TEST(IniWriterSizes, ASaveCostsInProportionToTheFile) {
    InstallerFacade& installer = InstallerFacade::instance();
    // Builds a file of count DSNs and edits the middle one (dsn500 or dsn5000). Each of five
    // rounds writes Key0 to Key19 and commits once, and the lambda returns the smallest round's
    // thread CPU time in nanoseconds.
    const auto bestSave = [&installer](int count) {
        OdbcSandbox sandbox;
        writeDsns(sandbox, count);
        const std::string dsn = "dsn" + std::to_string(count / 2);
        double best = 1e30;
        for (int round = 0; round < 5; ++round) {
            timespec started{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &started);
            // The timed span covers the writes and the commit. Building the file falls outside it.
            InstallerFacade::Transaction action;
            for (int key = 0; key < 20; ++key) {
                // The config mode is set again before every write, as systemValue does before
                // every read.
                installer.setConfigMode(ODBC_SYSTEM_DSN);
                EXPECT_TRUE(installer.writePrivateProfileString(
                    dsn.c_str(), ("Key" + std::to_string(key)).c_str(),
                    std::to_string(round).c_str(), "odbc.ini"));
            }
            EXPECT_TRUE(action.commit());
            timespec ended{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ended);
            // Whole seconds become nanoseconds before the nanosecond difference is added, so a
            // negative tv_nsec difference still gives the right total.
            best = std::min(best, static_cast<double>(ended.tv_sec - started.tv_sec) * 1e9 +
                                      static_cast<double>(ended.tv_nsec - started.tv_nsec));
        }
        // The last round writes 4, so Key19 must read back "4" after all five commits.
        EXPECT_EQ(systemValue(dsn.c_str(), "Key19", "odbc.ini"), "4");
        return best;
    };
    const double thousand = bestSave(1000);
    const double tenThousand = bestSave(10000);
    // Ten times the DSNs must cost under thirty times the time. For example, 2 ms for 1,000 DSNs
    // allows up to 60 ms for 10,000.
    EXPECT_LT(tenThousand, 30 * thousand)
        << thousand / 1e6 << " ms, then " << tenThousand / 1e6 << " ms";
}

TEST(IniWriterSizes, PelnardKeepsALargeOdbcinstIni) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root: pelnard runs as nobody";
    }
    OdbcSandbox sandbox;
    // The file has 58 other drivers and leaves kDriver out, so pelnard has to add it.
    writeDrivers(sandbox, 58, false);
    const fs::path folder = sandbox.odbcinstIni(Scope::System).parent_path();
    // Mode 755 on the sandbox root lets nobody reach the folder. The chown gives nobody the folder
    // of odbcinst.ini, so pelnard, running as nobody, can replace the file there.
    ASSERT_EQ(std::system(("chmod 755 " + quoted(sandbox.root().string()) + " && chown -R " +
                           "nobody:nogroup " + quoted(folder.string()))
                              .c_str()),
              0);
    // setpriv switches to nobody and nogroup and drops the supplementary groups before pelnard
    // starts.
    const std::string out =
        runScript(sandbox, "setpriv --reuid=nobody --regid=nogroup --clear-groups -- timeout 60 " +
                               quoted(env("MORVANEX_PELNARD_PATH")) + " morvanex\n");
    // Any other output, including a failure report from runScript, fails this check.
    EXPECT_EQ(out,
              "Installing the driver in " + sandbox.odbcinstIni(Scope::System).string() + "...\n");
    // Every earlier driver must keep both its list entry and its Setup key.
    for (int i = 0; i < 58; ++i) {
        const std::string name = "drv" + std::to_string(i);
        ASSERT_EQ(systemValue("ODBC Drivers", name.c_str(), "odbcinst.ini"), "Installed");
        ASSERT_EQ(systemValue(name.c_str(), "Setup", "odbcinst.ini"), "/usr/lib/" + name + ".so");
    }
    EXPECT_EQ(systemValue("ODBC Drivers", kDriver, "odbcinst.ini"), "Installed");
    // Only the library's file name is checked, because the directory part depends on pelnard.
    EXPECT_NE(systemValue(kDriver, "Driver", "odbcinst.ini").find("/morvanex.so"),
              std::string::npos);
}

}  // namespace
