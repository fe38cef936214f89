/*
 * Checks that the facade's ini writer does what the installer library's own writer does on the
 * same starting files, and that it keeps its own promises. A write either reads back as asked or
 * is refused with the file unchanged. Writers running at once lose nothing, and a killed writer
 * leaves the old or the new text. An action's edits land only at commit, and owner, mode,
 * attributes, links and locks outlast a write. Most tests reset the files in an OdbcSandbox, set
 * the config mode right before each facade call, and then compare the files through readBack or
 * IniFile::parse. Others run the ini_write_client tool in a child process through fork or popen,
 * often as another user through setpriv, and match its "OK" or refusal text; the tests that need
 * root skip without it.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/IniFile.h"
#include "platform/InstallerFacade.h"
#include "tests/support/OdbcSandbox.h"
#include "tests/support/ScopedEnv.h"

namespace {

namespace fs = std::filesystem;
using Scope = OdbcSandbox::Scope;

// The write operations, done either by the installer library itself or by
// the facade (our writer).
struct Writers {
    // Takes section, key, value and file name. The cases below pass a null value to remove a key,
    // and null key and value to remove a section.
    std::function<BOOL(LPCSTR, LPCSTR, LPCSTR, LPCSTR)> profile;
    std::function<BOOL(LPCWSTR, LPCWSTR, LPCWSTR, LPCWSTR)> profileW;
    std::function<BOOL(LPCSTR, LPCSTR)> writeDsn;
    std::function<BOOL(LPCSTR)> removeDsn;
    std::function<BOOL(LPCSTR, BOOL)> removeDriver;
    // Sets the config mode that the next call works in. Each case sets it right before its call,
    // so both writers start in the same mode.
    std::function<BOOL(UWORD)> setMode;
};

// Fn is always a decltype of the header's own function, so the pointer dlsym finds is cast to the
// exact signature the header declares.
template <typename Fn>
Fn bind(void* library, const char* name) {
    // dlsym returns the symbol's address as a void pointer, which has to be cast before it can be
    // called.
    return reinterpret_cast<Fn>(dlsym(library, name));
}

// The only place the library's writers are still called: to learn what
// they do, on files too small for their fault.
Writers libraryWriters() {
    // RTLD_NOW resolves every symbol at load, and RTLD_LOCAL keeps the library's symbols out of
    // later lookups in other objects. EXPECT is used instead of ASSERT because gtest's ASSERT
    // macros can only appear in functions that return void.
    void* library = dlopen("libiodbcinst.so.2", RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(library, nullptr);
    // SQLRemoveDriver also has an out-parameter for the usage count. It is bound on its own and
    // wrapped below, so that both Writers share the two-argument shape.
    const auto removeDriver = bind<decltype(&SQLRemoveDriver)>(library, "SQLRemoveDriver");
    return {
        bind<decltype(&SQLWritePrivateProfileString)>(library, "SQLWritePrivateProfileString"),
        bind<decltype(&SQLWritePrivateProfileStringW)>(library, "SQLWritePrivateProfileStringW"),
        bind<decltype(&SQLWriteDSNToIni)>(library, "SQLWriteDSNToIni"),
        bind<decltype(&SQLRemoveDSNFromIni)>(library, "SQLRemoveDSNFromIni"),
        [removeDriver](LPCSTR driver, BOOL dsns) {
            // The usage count is written into a local and then dropped; only the return value and
            // the files are compared.
            DWORD usage = 0;
            return removeDriver(driver, dsns, &usage);
        },
        bind<decltype(&SQLSetConfigMode)>(library, "SQLSetConfigMode")};
}

// Each lambda captures the singleton by reference and forwards to the facade method of the same
// shape as the library call in the same slot of Writers.
Writers facadeWriters() {
    InstallerFacade& f = InstallerFacade::instance();
    return {[&f](LPCSTR s, LPCSTR k, LPCSTR v, LPCSTR file) {
                return f.writePrivateProfileString(s, k, v, file);
            },
            [&f](LPCWSTR s, LPCWSTR k, LPCWSTR v, LPCWSTR file) {
                return f.writePrivateProfileStringW(s, k, v, file);
            },
            [&f](LPCSTR dsn, LPCSTR driver) { return f.writeDSNToIni(dsn, driver); },
            [&f](LPCSTR dsn) { return f.removeDSNFromIni(dsn); },
            [&f](LPCSTR driver, BOOL dsns) {
                DWORD usage = 0;
                return f.removeDriver(driver, dsns, &usage);
            },
            [&f](UWORD mode) { return f.setConfigMode(mode); }};
}

// Resets all four files, which are the user and system odbc.ini and odbcinst.ini, to fixed text
// before every run. The user file has a leading comment, both "k = v" and "k=v" spacing, and blank
// lines. The system file has a [Default] section. The user odbcinst.ini lists only Drv U, while
// the system one lists Drv A and Drv B. With these differences the read-back shows which file a
// write reached.
void writeStartingFiles(const OdbcSandbox& sandbox) {
    OdbcSandbox::writeFile(sandbox.odbcIni(Scope::User),
                           "; user data sources\n[ODBC Data Sources]\nu1 = Drv A\nu2 = Drv B\n"
                           "u3 = Drv A\n\n[u1]\nDriver = /a.so\nHost = h1\n\n[u2]\nDriver=/b.so\n"
                           "\n[u3]\nDriver = /a.so\n");
    OdbcSandbox::writeFile(sandbox.odbcIni(Scope::System),
                           "[ODBC Data Sources]\ns1 = Drv B\ns2 = Drv B\n\n[s1]\nDriver = /b.so\n"
                           "Port = 1\n\n[s2]\nDriver = /b.so\n\n[Default]\nDriver = /b.so\n");
    OdbcSandbox::writeFile(sandbox.odbcinstIni(Scope::User),
                           "[ODBC Drivers]\nDrv U = Installed\n\n[Drv U]\nDriver = /u.so\n");
    OdbcSandbox::writeFile(sandbox.odbcinstIni(Scope::System),
                           "[ODBC Drivers]\nDrv A = Installed\nDrv B = Installed\n\n[Drv A]\n"
                           "Driver = /a.so\nSetup = /a.so\n\n[Drv B]\nDriver = /b.so\n");
}

// A copy of the file under a name the library takes as a path, new each
// time so that no cached reading of an earlier copy answers.
fs::path neutralCopy(const fs::path& file) {
    // The static counter keeps growing across calls in the process, so successive copies are
    // readback1.txt, readback2.txt and so on.
    static int copies = 0;
    // The copy sits beside the original and ends in .txt rather than odbc.ini.
    const fs::path neutral = file.parent_path() / ("readback" + std::to_string(++copies) + ".txt");
    // overwrite_existing lets a name left over from an earlier sandbox be reused without an error.
    fs::copy_file(file, neutral, fs::copy_options::overwrite_existing);
    return neutral;
}

// Every section, key and value of a file as the library reads it back.
std::string readBack(const fs::path& file) {
    const fs::path neutral = neutralCopy(file);
    InstallerFacade& f = InstallerFacade::instance();
    auto list = [&](const char* section) {
        // 64 KiB holds the whole NUL-separated list of section or key names.
        std::vector<char> buffer(1 << 16);
        // A null key asks for the section's key names, and a null section asks for all section
        // names, as a NUL-separated list that ends in an empty name.
        const int length = f.getPrivateProfileString(section, nullptr, "", buffer.data(),
                                                     buffer.size(), neutral.c_str());
        std::vector<std::string> names;
        // Each step moves past the name just read and its NUL. For "A\0B\0\0" the names A and B
        // come at 0 and 2, and the NUL at 4 ends the loop.
        for (int at = 0; at < length && buffer[at] != '\0'; at += names.back().size() + 1) {
            names.emplace_back(&buffer[at]);
        }
        return names;
    };
    std::string out;
    for (const std::string& section : list(nullptr)) {
        out += "[" + section + "]\n";
        for (const std::string& key : list(section.c_str())) {
            // A value longer than 511 bytes comes back cut short. The zeroed array keeps it
            // NUL-terminated.
            std::array<char, 512> value{};
            f.getPrivateProfileString(section.c_str(), key.c_str(), "", value.data(), value.size(),
                                      neutral.c_str());
            // Each line is written as "key=value" with no spaces, so only what the reader returns
            // is compared, not the spacing of the file's text.
            out += key + "=" + value.data() + "\n";
        }
    }
    return out;
}

// Puts the return code and the read-back of all four files, each headed by its name and folder,
// into one string. A single comparison then covers the result and every file.
std::string outcome(const OdbcSandbox& sandbox, BOOL result) {
    std::string out = "result " + std::to_string(result) + "\n";
    for (const fs::path& file :
         {sandbox.odbcIni(Scope::User), sandbox.odbcIni(Scope::System),
          sandbox.odbcinstIni(Scope::User), sandbox.odbcinstIni(Scope::System)}) {
        out += "== " + file.filename().string() + " in " + file.parent_path().string() + "\n" +
               readBack(file);
    }
    return out;
}

// For each case both writers start from the same files in the same mode. Their outcome strings
// must be equal.
TEST(IniWriter, DoesWhatTheInstallerLibraryDoes) {
    struct Case {
        const char* name;
        UWORD mode;
        std::function<BOOL(const Writers&)> call;
    };
    // Several names differ in case from the file's text: "port", "S1", "U1" and "ODBCINST.INI".
    // The comparison therefore also covers how each writer matches names across letter case.
    const Case cases[] = {
        {"new key in a middle section", ODBC_USER_DSN,
         [](const Writers& w) { return w.profile("u1", "Port", "5432", "odbc.ini"); }},
        {"changed key, system file", ODBC_SYSTEM_DSN,
         [](const Writers& w) { return w.profile("s1", "port", "2", "odbc.ini"); }},
        {"both modes write the user file", ODBC_BOTH_DSN,
         [](const Writers& w) { return w.profile("New", "K", "v", "odbc.ini"); }},
        {"no file is odbc.ini", ODBC_SYSTEM_DSN,
         [](const Writers& w) { return w.profile("New", "K", "", nullptr); }},
        {"odbcinst.ini of user mode", ODBC_USER_DSN,
         [](const Writers& w) { return w.profile("Drv U", "Setup", "/s.so", "ODBCINST.INI"); }},
        {"odbcinst.ini of both modes", ODBC_BOTH_DSN,
         [](const Writers& w) { return w.profile("Drv U", "Setup", "/s.so", "odbcinst.ini"); }},
        {"remove a key", ODBC_USER_DSN,
         [](const Writers& w) { return w.profile("u1", "host", nullptr, "odbc.ini"); }},
        {"remove a section", ODBC_SYSTEM_DSN,
         [](const Writers& w) { return w.profile("S1", nullptr, nullptr, "odbc.ini"); }},
        {"empty section name", ODBC_USER_DSN,
         [](const Writers& w) { return w.profile("", "k", "v", "odbc.ini"); }},
        {"wide text", ODBC_USER_DSN,
         [](const Writers& w) {
             return w.profileW(L"u2", L"Description", L"caf\u00e9 \u6771\u4eac", L"odbc.ini");
         }},
        {"DSN with a system driver", ODBC_USER_DSN,
         [](const Writers& w) { return w.writeDsn("u4", "Drv B"); }},
        {"DSN with a user driver", ODBC_SYSTEM_DSN,
         [](const Writers& w) { return w.writeDsn("s3", "Drv U"); }},
        {"existing DSN starts afresh", ODBC_USER_DSN,
         [](const Writers& w) { return w.writeDsn("U1", "Drv B"); }},
        {"unknown driver", ODBC_USER_DSN,
         [](const Writers& w) { return w.writeDsn("u5", "Nobody's"); }},
        {"invalid DSN", ODBC_USER_DSN, [](const Writers& w) { return w.writeDsn("a{b", "Drv A"); }},
        {"remove a DSN", ODBC_USER_DSN, [](const Writers& w) { return w.removeDsn("u2"); }},
        {"remove a system DSN", ODBC_SYSTEM_DSN,
         [](const Writers& w) { return w.removeDsn("s1"); }},
        {"remove a DSN that is not there", ODBC_SYSTEM_DSN,
         [](const Writers& w) { return w.removeDsn("zz"); }},
        {"remove a driver", ODBC_SYSTEM_DSN,
         [](const Writers& w) { return w.removeDriver("Drv A", FALSE); }},
        {"remove a driver and its DSNs", ODBC_USER_DSN,
         [](const Writers& w) {
             // Adds u9 to the user's data source list through a null file name, then removes Drv U
             // together with its DSNs. Because of &&, removeDriver runs only if the first write
             // succeeded.
             return w.profile("ODBC Data Sources", "u9", "Drv U", nullptr) &&
                    w.removeDriver("Drv U", TRUE);
         }},
        {"remove a system driver and its DSNs", ODBC_SYSTEM_DSN,
         [](const Writers& w) { return w.removeDriver("Drv B", TRUE); }},
    };
    // One sandbox serves every case, because writeStartingFiles rewrites all four files before
    // each run.
    OdbcSandbox sandbox;
    InstallerFacade& installer = InstallerFacade::instance();
    // Without the facade's library nothing can be compared, so the test stops here.
    ASSERT_TRUE(installer.available());
    const Writers library = libraryWriters();
    const Writers ours = facadeWriters();
    for (const Case& c : cases) {
        // results[0] holds the library's outcome and results[1] the facade's.
        std::string results[2];
        for (int run = 0; run < 2; ++run) {
            writeStartingFiles(sandbox);
            // Run 0 always uses the library, so its outcome is the expected value in the
            // comparison below.
            const Writers& writers = run == 0 ? library : ours;
            writers.setMode(c.mode);
            const BOOL result = c.call(writers);
            results[run] = outcome(sandbox, result);
        }
        // The case name follows the two outcome strings in the failure message.
        EXPECT_EQ(results[1], results[0]) << c.name;
    }
}

using Call = std::function<BOOL(InstallerFacade&)>;

// The lambda copies the three pointers. String literals have static storage, so the pointers are
// still valid when the Call runs later inside the row loop.
Call setIn(const char* section, const char* key, const char* value) {
    return [=](InstallerFacade& f) {
        return f.writePrivateProfileString(section, key, value, "odbc.ini");
    };
}

// Writes into section A of odbc.ini, which every `before` text in the rows below opens with.
Call set(const char* key, const char* value) {
    return setIn("A", key, value);
}

// Every write either reads back through the library's reader exactly as
// asked, the line's comment kept, or is refused with the file unchanged;
// no name of the driver manager's sections is taken as a DSN or driver.
std::string installerMessage(DWORD& code);

// Each row writes its `before` text as the user's odbc.ini, makes one call in user mode and then
// checks either the read-back value or a refusal that leaves both files as they were.
TEST(IniWriter, WritesOnlyWhatReadsBack) {
    struct Row {
        // Written byte for byte, including any NUL bytes. This is why rows with NULs use
        // std::string literals ending in "s": a char pointer would stop at the first NUL.
        std::string before;  // the user's odbc.ini
        Call call;
        // The section that is read back once the call has succeeded.
        const char* section;
        const char* key;       // nullptr: `expected` is among the section's keys
        const char* expected;  // nullptr: refused
        int nulLine = 0;       // the line of a NUL byte, which no reader gets past
    };
    using namespace std::string_literals;
    const Row rows[] = {
        {"[A]\nk = old\n\0\n[B]\nj = w\n"s, set("k", "new"), "A", "k", nullptr, 3},
        {"[A]\nk = o\0ld\n"s, set("k", "new"), "A", "k", nullptr, 2},
        {"[A]\r\nk = old\r\n"s + std::string(512, '\0'), set("j", "w"), "A", "j", nullptr, 3},
        {"[A]\nk = old\n", set("k", "#secret"), "A", "k", nullptr},
        {"[A]\nk = old\n", set("k", "Sales ; EU"), "A", "k", nullptr},
        {"[A]\nk = old\n", set("k", " padded "), "A", "k", nullptr},
        {"[A]\nk = old\n", set("k", "x\f"), "A", "k", nullptr},
        {"[A]\nk = old\n", set("k", "a\x1a b"), "A", "k", nullptr},
        {"[A]\nk = old ;note\n", set("k", "O'Brien"), "A", "k", nullptr},
        {"[A]\nk = old ;note\n", set("k", "say \"hi"), "A", "k", nullptr},
        {"[A]\nk = old ;note\n", set("k", "x\v"), "A", "k", nullptr},
        {"[A]\nk = old\n", set("it's", "v"), "A", "it's", nullptr},
        {"[A]\nk = old\n", set("k", "it's"), "A", "k", "it's"},
        {"[A]\nk = old ;note\n", set("k", "O'Brien's"), "A", "k", "O'Brien's"},
        {"[A]\nk = x\v\n", set("k", "new"), "A", "k", "new"},
        {"[A]\nk = old ;note\n", set("k", ""), "A", "k", ""},
        {"[A]\nk=;note\n", set("k", "v"), "A", "k", "v"},
        {"[A]\nk =#note\n", set("k", "v"), "A", "k", "v"},
        {"[A]\nk = old\n", set("k", "x\v"), "A", "k", "x\v"},
        {"[A]\nk = old\n", set("k", "\"a ;b\""), "A", "k", "\"a ;b\""},
        {"[A]\nk = old\n", set("k", "a;b#c"), "A", "k", "a;b#c"},
        {"[A]\n\"k\" = old\n", set("k", "new"), "A", "k", "new"},
        // A last line without a line end reads its trailing blanks.
        {"[A]\nk = v \t", set("k", "v"), "A", "k", "v"},
        {"[A]\nk = v  ", set("j", "w"), "A", "k", "v  "},
        {"[A]\nk = v  ", set("j", "w"), "A", "j", "w"},
        {"[A]\nk = v  ", setIn("B", "j", "w"), "A", "k", "v  "},
        {"[A]\nk = v  ", setIn("B", "j", "w"), "B", "j", "w"},
        {"[A]\nk = v  \n[B]\nj = w", setIn("B", nullptr, nullptr), "A", "k", "v"},
        {"[ODBC Data Sources]\nu1 = Drv A\n=x\n",
         [](InstallerFacade& f) { return f.writeDSNToIni("u9", "Drv A"); }, "ODBC Data Sources",
         nullptr, "u9"},
        {"[ODBC Data Sources]\nu1 = Drv A\n[u1]\nDriver = /a.so\n",
         [](InstallerFacade& f) { return f.writeDSNToIni("ODBC Data Sources", "Drv A"); },
         "ODBC Data Sources", "u1", nullptr},
        {"[ODBC Data Sources]\nu1 = Drv A\n",
         [](InstallerFacade& f) { return f.removeDSNFromIni("odbc data sources"); },
         "ODBC Data Sources", "u1", nullptr},
        {"[ODBC Data Sources]\nu1 = Drv A\n",
         [](InstallerFacade& f) { return f.writeDSNToIni("Default", "Drv A"); }, "Default",
         "Driver", nullptr},
        {"[ODBC Data Sources]\nu1 = Drv A\n",
         [](InstallerFacade& f) { return f.writeDSNToIni("a(b", "Drv A"); }, "a(b", "Driver",
         nullptr},
        {"", [](InstallerFacade& f) { return f.removeDriver("ODBC Drivers", FALSE, nullptr); },
         "ODBC Drivers", "Drv U", nullptr},
    };
    // The starting files give the user odbcinst.ini its Drv U text, which `inst` keeps so each row
    // can restore it.
    OdbcSandbox sandbox;
    writeStartingFiles(sandbox);
    const std::string inst = OdbcSandbox::readFile(sandbox.odbcinstIni(Scope::User));
    InstallerFacade& installer = InstallerFacade::instance();
    for (const Row& row : rows) {
        const fs::path file = sandbox.odbcIni(Scope::User);
        // Every row starts from its own odbc.ini and the original odbcinst.ini, so a DSN call in
        // one row does not change the next row.
        OdbcSandbox::writeFile(file, row.before);
        OdbcSandbox::writeFile(sandbox.odbcinstIni(Scope::User), inst);
        // The mode is set again for each row, before the row's single call.
        installer.setConfigMode(ODBC_USER_DSN);
        const BOOL result = row.call(installer);
        // `after` is used only in failure messages, so that a failing row shows what the reader
        // saw.
        const std::string after = readBack(file);
        // For a refusal the call must return FALSE, and both user files must be unchanged byte for
        // byte.
        if (row.expected == nullptr) {
            EXPECT_FALSE(result) << row.before << after;
            EXPECT_EQ(OdbcSandbox::readFile(file), row.before);
            EXPECT_EQ(OdbcSandbox::readFile(sandbox.odbcinstIni(Scope::User)), inst);
            // A row with a NUL byte must also leave an error message that names the line of the
            // NUL.
            if (row.nulLine != 0) {
                const std::string line = "NUL byte on line " + std::to_string(row.nulLine);
                DWORD code = 0;
                EXPECT_NE(installerMessage(code).find(line), std::string::npos);
                // A read that reached iODBC's reader would never return:
                // it ends a child of its own, not the suite.
                const pid_t reader = fork();
                // In the child, alarm(120) ends a hung read with SIGALRM, so waitpid still returns
                // and the parent sees a non-zero status.
                if (reader == 0) {
                    alarm(120);
                    std::array<char, 256> read{};
                    installer.setConfigMode(ODBC_USER_DSN);
                    const int length = installer.getPrivateProfileString(
                        row.section, "k", "", read.data(), read.size(), "odbc.ini");
                    // The child exits 0 only if the read returned nothing and the error names the
                    // NUL line. _exit skips atexit handlers and the flushing of stdio buffers
                    // inherited from the parent, so the child does not repeat the parent's output.
                    _exit(length == 0 && installerMessage(code).find(line) != std::string::npos
                              ? 0
                              : 1);
                }
                int status = -1;
                // A status of 0 means a normal exit with code 0. An end by SIGALRM gives a
                // non-zero status.
                EXPECT_EQ(waitpid(reader, &status, 0), reader);
                EXPECT_EQ(status, 0);
            }
            continue;
        }
        EXPECT_TRUE(result) << row.before;
        // The read goes through a new neutral copy, so an earlier cached reading of the file
        // cannot answer it.
        std::array<char, 256> read{};
        installer.getPrivateProfileString(row.section, row.key, "", read.data(), read.size(),
                                          neutralCopy(file).c_str());
        if (row.key != nullptr) {
            EXPECT_STREQ(read.data(), row.expected) << after;
        } else {  // a list: every name up to the first empty one
            // The leading NUL lets the search for NUL+name+NUL also match the first name. For
            // "u1\0u9\0\0" the list is "\0u1\0u9\0\0". The first double NUL is at 6, substr(0, 7)
            // keeps "\0u1\0u9\0", and "\0u9\0" is found at 3. The zeroed array makes the bytes
            // after the list NULs.
            const std::string list = '\0' + std::string(read.data(), read.size());
            EXPECT_NE(list.substr(0, list.find(std::string(2, '\0')) + 1)
                          .find('\0' + std::string(row.expected) + '\0'),
                      std::string::npos)
                << after;
        }
        // Whenever the old text had a comment, the written file must still hold that comment after
        // a blank and at the end of its line.
        for (const std::string comment : {";note", "#note"}) {
            if (row.before.find(comment) != std::string::npos) {
                EXPECT_NE(OdbcSandbox::readFile(file).find(" " + comment + "\n"),
                          std::string::npos);
            }
        }
    }
}

// Reads error record 1 of the facade, returns its text and sets `code`. Zeroing the array first
// keeps the text terminated even if nothing is written into it.
std::string installerMessage(DWORD& code) {
    std::array<char, SQL_MAX_MESSAGE_LENGTH> message{};
    WORD length = 0;
    code = 0;
    InstallerFacade::instance().installerError(1, &code, message.data(), message.size(), &length);
    return message.data();
}

// The library would write another file than the one named; we write none.
TEST(IniWriter, RefusesAMissingFileItWasToldToUse) {
    struct Case {
        const char* variable;
        UWORD mode;
        std::function<BOOL(InstallerFacade&)> call;
    };
    // Each case points a variable at a file that does not exist, and makes a call in the mode that
    // would write the file that variable names.
    const Case cases[] = {
        {"ODBCINI", ODBC_USER_DSN,
         [](InstallerFacade& f) { return f.writePrivateProfileString("A", "k", "v", "odbc.ini"); }},
        {"SYSODBCINI", ODBC_SYSTEM_DSN,
         [](InstallerFacade& f) { return f.writeDSNToIni("d", "Drv"); }},
        {"ODBCINI", ODBC_BOTH_DSN, [](InstallerFacade& f) { return f.removeDSNFromIniW(L"d"); }},
        {"ODBCINSTINI", ODBC_USER_DSN,
         [](InstallerFacade& f) {
             return f.writePrivateProfileString("Drv", "k", "v", "odbcinst.ini");
         }},
        {"SYSODBCINSTINI", ODBC_SYSTEM_DSN,
         [](InstallerFacade& f) { return f.removeDriver("Drv", FALSE, nullptr); }},
    };
    for (const Case& c : cases) {
        OdbcSandbox sandbox;
        // Registers a driver named Drv in the user odbcinst.ini, so the calls that name Drv find a
        // driver entry there.
        sandbox.addDriver("Drv", {{"Driver", "/d.so"}}, Scope::User);
        const fs::path missing = sandbox.root() / "file.ini";
        ScopedEnv named(c.variable, missing.string());
        InstallerFacade& installer = InstallerFacade::instance();
        installer.setConfigMode(c.mode);
        EXPECT_FALSE(c.call(installer)) << c.variable;
        DWORD code = 0;
        const std::string message = installerMessage(code);
        // The refusal has to carry the code for a failed write of system information.
        EXPECT_EQ(code, DWORD{ODBC_ERROR_WRITING_SYSINFO_FAILED}) << c.variable;
        EXPECT_NE(message.find(missing.string()), std::string::npos) << message;
        // Neither the file nor its lock file may appear, so the refusal comes before any lock is
        // taken.
        EXPECT_FALSE(fs::exists(missing)) << c.variable;
        EXPECT_FALSE(fs::exists(missing.string() + ".lock")) << c.variable;
    }

    // A new user has no files yet: the default ones are made, private.
    OdbcSandbox sandbox;
    // With both variables unset, the writes go to the default files in the sandbox home, which are
    // checked below as .odbc.ini and .odbcinst.ini.
    ScopedEnv noIni("ODBCINI", nullptr);
    ScopedEnv noInst("ODBCINSTINI", nullptr);
    InstallerFacade& installer = InstallerFacade::instance();
    installer.setConfigMode(ODBC_USER_DSN);
    ASSERT_TRUE(installer.writePrivateProfileString("A", "k", "v", "odbc.ini"));
    // The mode is set again before the second write, as before every facade call in these tests.
    installer.setConfigMode(ODBC_USER_DSN);
    ASSERT_TRUE(installer.writePrivateProfileString("D", "k", "v", "odbcinst.ini"));
    const std::pair<const char*, const char*> created[] = {{".odbc.ini", "[A]\nk = v\n"},
                                                           {".odbcinst.ini", "[D]\nk = v\n"}};
    for (const auto& [name, text] : created) {
        // lstat does not follow a symbolic link, so a link in place of the file would fail the
        // mode check.
        struct stat status {};
        ASSERT_EQ(::lstat((sandbox.home() / name).c_str(), &status), 0) << name;
        // The mask 07777 keeps the permission bits together with the set-user-ID, set-group-ID and
        // sticky bits, and drops the file type bits. 0600 allows reading and writing by the owner
        // only.
        EXPECT_EQ(status.st_mode & 07777, 0600u) << name;
        EXPECT_EQ(OdbcSandbox::readFile(sandbox.home() / name), text);
    }
}

// A path of exactly `length` bytes below `root`, its folders made.
fs::path pathOfLength(const fs::path& root, size_t length, const std::string& name) {
    // Folders of 200 bytes are added until the last folder name needed fits in 255 bytes. The 2
    // counts the separator before that last folder and the one before `name`.
    fs::path folder = root;
    while (length - folder.native().size() - name.size() - 2 > 255) {
        folder /= std::string(200, 'd');
    }
    // Example: a root of 30 bytes, a length of 1023 and "f.ini" take four "d" folders, giving 834
    // bytes. Then 182 "e" bytes bring the folder to 1017 bytes, and "/f.ini" makes 1023.
    folder /= std::string(length - folder.native().size() - name.size() - 2, 'e');
    fs::create_directories(folder);
    return folder / name;
}

// The driver manager reads no ini file whose path, from a variable or the
// home folder, is 1,024 bytes or longer: such a path is refused.
TEST(IniWriter, RefusesAPathTheDriverManagerCannotRead) {
    const struct {
        const char* variable;
        UWORD mode;
        const char* file;
    } cases[] = {{"ODBCINI", ODBC_USER_DSN, "odbc.ini"},
                 {"SYSODBCINI", ODBC_SYSTEM_DSN, "odbc.ini"},
                 {"ODBCINSTINI", ODBC_BOTH_DSN, "odbcinst.ini"},
                 {"SYSODBCINSTINI", ODBC_SYSTEM_DSN, "odbcinst.ini"},
                 {"HOME", ODBC_USER_DSN, "odbc.ini"}};
    InstallerFacade& installer = InstallerFacade::instance();
    for (const auto& c : cases) {
        for (const size_t length : {1023u, 1024u}) {
            SCOPED_TRACE(std::string(c.variable) + " " + std::to_string(length));
            OdbcSandbox sandbox;
            // In the HOME case, .odbc.ini is the file, HOME is set to its folder, and ODBCINI is
            // unset so the home file is the one used.
            const bool home = std::string(c.variable) == "HOME";
            const fs::path file =
                pathOfLength(sandbox.root(), length, home ? ".odbc.ini" : "f.ini");
            OdbcSandbox::writeFile(file, "[A]\nk = old\n");
            ScopedEnv named(c.variable, (home ? file.parent_path() : file).string());
            std::optional<ScopedEnv> noIni;
            if (home) {
                noIni.emplace("ODBCINI", nullptr);
            }
            installer.setConfigMode(c.mode);
            // A path that is too long must be refused with the invalid-path code, leaving the old
            // text in place.
            if (length == 1024) {
                EXPECT_FALSE(installer.writePrivateProfileString("A", "k", "new", c.file));
                DWORD code = 0;
                EXPECT_NE(installerMessage(code).find("longer than 1023 bytes"), std::string::npos);
                EXPECT_EQ(code, DWORD{ODBC_ERROR_INVALID_PATH});
                EXPECT_EQ(OdbcSandbox::readFile(file), "[A]\nk = old\n");
                continue;
            }
            // A path that fits must be written, and reading it back in the same mode must give
            // "new".
            EXPECT_TRUE(installer.writePrivateProfileString("A", "k", "new", c.file));
            std::array<char, 16> read{};
            installer.setConfigMode(c.mode);
            installer.getPrivateProfileString("A", "k", "", read.data(), read.size(), c.file);
            EXPECT_STREQ(read.data(), "new");
        }
    }
}

}  // namespace

namespace {

std::string tool() {
    // The helper tool is built under the build folder given at compile time.
    return std::string(MORVANEX_BINARY_DIR) + "/tests/tools/ini_write_client";
}

// Runs the program in a child and returns its pid to the caller without waiting. execvp searches
// PATH, so "env" can come first in `arguments`.
pid_t start(const std::vector<std::string>& arguments) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& argument : arguments) {
            // execvp takes non-const pointers but does not change the strings. The strings stay
            // valid because `arguments` belongs to the caller's frame, which the forked child has
            // a copy of.
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // If exec fails, the child ends with 127, the shell's code for a command that cannot be
        // run.
        _exit(127);
    }
    return pid;
}

// Returns the raw wait status. A value of 0 means the child exited normally with code 0.
int finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Each DSN is listed and has its section whole: Driver and Server.
size_t wholeDsns(const std::string& text) {
    // A DSN counts only if it is listed and its section has Driver /a.so and Server "host-"
    // followed by its name. A listed DSN whose section is missing or cut short does not count.
    const IniFile ini = IniFile::parse(text);
    size_t whole = 0;
    for (const std::string& dsn : ini.keys("ODBC Data Sources")) {
        // The bool result of the comparison adds 0 or 1 to the count.
        whole += ini.value(dsn, "Driver") == std::optional<std::string>("/a.so") &&
                 ini.value(dsn, "Server") == "host-" + dsn;
    }
    return whole;
}

}  // namespace

// Through one name, and through two names of one file.
TEST(IniWriter, WritersAtOnceLoseNothing) {
    // In the first round both writers use the file's own name. In the second round the second
    // writer reaches the same inode through a hard link under another name.
    OdbcSandbox sandbox;
    writeStartingFiles(sandbox);
    const fs::path file = sandbox.odbcIni(Scope::User);
    for (const fs::path& other : {file, file.parent_path() / "second.ini"}) {
        // The file is emptied each round, so the counts below cover only that round's writers.
        OdbcSandbox::writeFile(file, "");
        if (other != file) {
            fs::create_hard_link(file, other);
        }
        // The two tools run at the same time, each adding 200 DSNs with its own prefix, "a" or
        // "b".
        const pid_t first = start({tool(), "user", "--dsns", "a", "200", "Drv A"});
        const pid_t second = start(
            {"env", "ODBCINI=" + other.string(), tool(), "user", "--dsns", "b", "200", "Drv A"});
        EXPECT_EQ(finish(first), 0);
        EXPECT_EQ(finish(second), 0);
        const std::string text = OdbcSandbox::readFile(file);
        EXPECT_EQ(wholeDsns(text), 400u) << other;
        // The 400 DSN sections plus [ODBC Data Sources] give 401 sections.
        EXPECT_EQ(IniFile::parse(text).sections().size(), 401u) << text;
    }
}

// Killed at any moment, a writer leaves the old text or the new, whole,
// also while it creates the file; copies a killed writer left are gone
// after the next write.
TEST(IniWriter, AKilledWriterLeavesTheOldTextOrTheNew) {
    OdbcSandbox sandbox;
    writeStartingFiles(sandbox);
    // With ODBCINI unset, the writer uses .odbc.ini in the sandbox home, which is the file checked
    // below.
    ScopedEnv defaultFile("ODBCINI", nullptr);
    const fs::path file = sandbox.home() / ".odbc.ini";
    // The fixed seed makes the kill delays the same on every run.
    std::mt19937 random(7);
    size_t listed = 0;
    for (int round = 0; round < 40; ++round) {
        const pid_t writer =
            start({tool(), "user", "--dsns", "k" + std::to_string(round) + "_", "9999", "Drv A"});
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        kill(writer, SIGKILL);
        finish(writer);
        // A round may end before the file exists only while no DSN has been seen yet.
        if (!fs::exists(file)) {
            ASSERT_EQ(listed, 0u) << "round " << round;
            continue;
        }
        const std::string text = OdbcSandbox::readFile(file);
        const size_t whole = wholeDsns(text);
        // Every listed DSN must have its whole section, so no round leaves a listing without its
        // section.
        ASSERT_EQ(whole, IniFile::parse(text).keys("ODBC Data Sources").size()) << text;
        // The count never falls between rounds, so a kill never undoes text written earlier.
        ASSERT_GE(whole, listed) << "round " << round;
        listed = whole;
    }
    // A leftover file shaped like the writer's own copies. The three `kept` names are only similar
    // to it and must outlast the next write.
    const char* stale = "..odbc.ini.morvanex-copy-Ab12Cd34Ef56";
    OdbcSandbox::writeFile(sandbox.home() / stale, "[partial");
    for (const char* kept : {".odbc.ini.kept", "..odbc.ini.backup", "..odbc.ini.2024q1"}) {
        OdbcSandbox::writeFile(sandbox.home() / kept, "not ours");
    }
    EXPECT_EQ(finish(start({tool(), "user", "--dsns", "last", "1", "Drv A"})), 0);
    // The final write adds the one DSN "last" to what the killed writers left.
    EXPECT_EQ(wholeDsns(OdbcSandbox::readFile(file)), listed + 1);
    EXPECT_FALSE(fs::exists(sandbox.home() / stale));
    for (const char* kept : {".odbc.ini.kept", "..odbc.ini.backup", "..odbc.ini.2024q1"}) {
        EXPECT_TRUE(fs::exists(sandbox.home() / kept)) << kept;
    }
}

// One action's edits reach each file once, at commit; reads made within
// it see them, in every mode; a dropped or failed action writes nothing,
// nor does one of whose two files one cannot be written.
TEST(IniWriter, OneActionReplacesEachFileOnce) {
    OdbcSandbox sandbox;
    writeStartingFiles(sandbox);
    const fs::path user = sandbox.odbcIni(Scope::User);
    const fs::path system = sandbox.odbcIni(Scope::System);
    const std::string before[] = {OdbcSandbox::readFile(user), OdbcSandbox::readFile(system)};
    InstallerFacade& f = InstallerFacade::instance();
    {
        // Edits made while the Transaction exists are held back. Only commit() writes them, and
        // the asserts below check that the files are still as they were before it.
        InstallerFacade::Transaction action;
        f.setConfigMode(ODBC_USER_DSN);
        ASSERT_TRUE(f.writeDSNToIni("n1", "Drv A"));
        f.setConfigMode(ODBC_USER_DSN);
        ASSERT_TRUE(f.writePrivateProfileString("n1", "Server", "h", "odbc.ini"));
        f.setConfigMode(ODBC_SYSTEM_DSN);
        ASSERT_TRUE(f.removeDSNFromIni("s1"));
        EXPECT_EQ(OdbcSandbox::readFile(user), before[0]);
        EXPECT_EQ(OdbcSandbox::readFile(system), before[1]);
        const struct {
            UWORD mode;
            const char* section;
            const char* key;
            const char* expected;
        } reads[] = {
            {ODBC_USER_DSN, "n1", "Server", "h"},     {ODBC_BOTH_DSN, "n1", "Driver", "/a.so"},
            {ODBC_BOTH_DSN, "s2", "Driver", "/b.so"}, {ODBC_SYSTEM_DSN, "s1", "Port", ""},
            {ODBC_BOTH_DSN, "s1", "Port", ""},        {ODBC_USER_DSN, "u1", "Host", "h1"}};
        for (const auto& read : reads) {
            std::array<char, 64> value{};
            f.setConfigMode(read.mode);
            f.getPrivateProfileString(read.section, read.key, "", value.data(), value.size(),
                                      "odbc.ini");
            EXPECT_STREQ(value.data(), read.expected) << read.section << " " << read.mode;
        }
        // The wide read must see the held edit too.
        std::array<wchar_t, 64> wide{};
        f.setConfigMode(ODBC_USER_DSN);
        f.getPrivateProfileStringW(L"n1", L"Server", L"", wide.data(), wide.size(), L"odbc.ini");
        EXPECT_EQ(std::wstring(wide.data()), L"h");
        // Commit writes the user file and the system file together.
        ASSERT_TRUE(action.commit());
    }
    EXPECT_NE(readBack(user).find("[n1]\nDriver=/a.so\nServer=h\n"), std::string::npos);
    EXPECT_EQ(readBack(system).find("[s1]"), std::string::npos);

    // `committed` is the text that the dropped and failed actions below must leave as it is.
    const std::string committed = OdbcSandbox::readFile(user);
    {
        // This action ends without commit, so its write is dropped.
        InstallerFacade::Transaction dropped;
        f.setConfigMode(ODBC_USER_DSN);
        ASSERT_TRUE(f.writePrivateProfileString("n1", "Server", "lost", "odbc.ini"));
    }
    {
        InstallerFacade::Transaction failed;
        f.setConfigMode(ODBC_USER_DSN);
        // The unknown driver fails this call. The later write still returns TRUE, but the failure
        // is kept and makes commit() return FALSE, with the reason in failure().
        EXPECT_FALSE(f.writeDSNToIni("n2", "Nobody's"));
        f.setConfigMode(ODBC_USER_DSN);
        EXPECT_TRUE(f.writePrivateProfileString("n1", "Server", "lost", "odbc.ini"));
        EXPECT_FALSE(failed.commit());
        EXPECT_NE(failed.failure().find("Nobody's is not installed"), std::string::npos);
    }
    EXPECT_EQ(OdbcSandbox::readFile(user), committed);
    {
        // The action has edits in both files, and an outside append is made to the user file
        // before commit, so commit() fails with the text checked below.
        InstallerFacade::Transaction split;  // the second file changes behind its lock
        f.setConfigMode(ODBC_SYSTEM_DSN);
        ASSERT_TRUE(f.writePrivateProfileString("s2", "Port", "1", "odbc.ini"));
        f.setConfigMode(ODBC_USER_DSN);
        ASSERT_TRUE(f.writePrivateProfileString("n1", "Server", "split", "odbc.ini"));
        std::ofstream(user, std::ios::app) << "; theirs\n";
        EXPECT_FALSE(split.commit());
        EXPECT_NE(split.failure().find(system.string() + " was already changed"), std::string::npos)
            << split.failure();
    }
    // With a folder in place of the user odbcinst.ini, the driver cannot be removed there.
    // Removing Drv U with its DSNs must then also leave the user odbc.ini exactly as it was.
    OdbcSandbox::writeFile(user, "[ODBC Data Sources]\nu9 = Drv U\n\n[u9]\nDriver = /u.so\n");
    fs::remove(sandbox.odbcinstIni(Scope::User));
    fs::create_directory(sandbox.odbcinstIni(Scope::User));
    f.setConfigMode(ODBC_USER_DSN);
    EXPECT_FALSE(f.removeDriver("Drv U", TRUE, nullptr));
    EXPECT_EQ(OdbcSandbox::readFile(user),
              "[ODBC Data Sources]\nu9 = Drv U\n\n[u9]\nDriver = /u.so\n");
}

TEST(IniWriter, RemovesADriverAndItsDsnsInOnePass) {
    OdbcSandbox sandbox;
    writeStartingFiles(sandbox);
    std::string list = "[ODBC Data Sources]\n";
    std::string sections;
    // The 20000 DSNs alternate between the drivers, so the even-numbered ones use Drv A and the
    // odd-numbered ones use Drv B.
    for (int i = 0; i < 20000; ++i) {
        const std::string dsn = "d" + std::to_string(i);
        list += dsn + (i % 2 == 0 ? " = Drv A\n" : " = Drv B\n");
        sections += "\n[" + dsn + "]\nDriver = /x.so\nServer = s\n";
    }
    OdbcSandbox::writeFile(sandbox.odbcIni(Scope::User), list + sections);
    InstallerFacade& f = InstallerFacade::instance();
    f.setConfigMode(ODBC_USER_DSN);
    // Removing Drv A with its DSNs must drop both the list entries and the sections of the
    // even-numbered DSNs.
    ASSERT_TRUE(f.removeDriver("Drv A", TRUE, nullptr));
    const IniFile left = IniFile::parse(OdbcSandbox::readFile(sandbox.odbcIni(Scope::User)));
    EXPECT_EQ(left.keys("ODBC Data Sources").size(), 10000u);
    // The 10000 remaining DSN sections plus the list section give 10001 sections.
    EXPECT_EQ(left.sections().size(), 10001u);
    EXPECT_FALSE(left.hasSection("d0"));
    EXPECT_TRUE(left.hasSection("d1"));
}

namespace {

constexpr uid_t kNobody = 65534;
// Each prefix runs the command under setpriv with the given real and effective user and group IDs.
// --clear-groups drops all supplementary groups.
constexpr const char* kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
constexpr const char* kAsOther = "setpriv --reuid=1 --regid=1 --clear-groups ";
// kAsMember is the same user as kAsOther, but keeps the group that the tests give to the files
// owned by kNobody, so it is a member of that group.
constexpr const char* kAsMember = "setpriv --reuid=1 --regid=1 --groups=65534 ";

// The file mounted over itself, as a container's single-file mounts are;
// or that in a folder mounted read-only.
enum class Mount { None, OverItself, InReadOnlyFolder };

// The writing tool's command line (`arguments` after "user"), as `who`.
std::string toolCommand(const char* who, const fs::path& file, const std::string& arguments,
                        Mount mount = Mount::None) {
    // The prefixes are indexed by Mount. Both mounts are made in a new mount namespace started by
    // unshare -m, so they exist only for the tool and vanish when it ends. $ODBCINI comes from the
    // assignment at the start of the command. The last prefix bind-mounts the file over itself,
    // bind-mounts its folder over itself with the nested mount, and then remounts only the folder
    // read-only, so the file stays writable.
    const char* mounted[] = {
        "", "unshare -m sh -c 'mount --bind \"$ODBCINI\" \"$ODBCINI\" && exec \"$@\"' sh ",
        "unshare -m sh -c 'mount --bind \"$ODBCINI\" \"$ODBCINI\" && d=${ODBCINI%/*} && "
        "mount --rbind \"$d\" \"$d\" && mount -o remount,bind,ro \"$d\" && exec \"$@\"' sh "};
    // For example, toolCommand(kAsNobody, "/t/odbc.ini", "user A k 2") gives
    // "ODBCINI='/t/odbc.ini' setpriv ... '<tool>' user A k 2 2>&1". The 2>&1 sends refusals
    // written to stderr into the pipe.
    return "ODBCINI='" + file.string() + "' " + mounted[static_cast<int>(mount)] + who + "'" +
           tool() + "' " + arguments + " 2>&1";
}

std::string readAll(FILE* pipe) {
    std::string out;
    // Reads until EOF. A null pipe from a failed popen gives an empty string.
    for (int c; pipe != nullptr && (c = fgetc(pipe)) != EOF;) {
        out += static_cast<char>(c);
    }
    if (pipe != nullptr) {
        // pclose waits for the command to exit, so the tool has finished by the time the text is
        // returned.
        pclose(pipe);
    }
    return out;
}

// Sets k to 2, as nobody or root.
std::string runTool(bool asNobody, const fs::path& file, Mount mount = Mount::None) {
    // When asNobody is false the tool runs as the test's own user, root in the tests that call
    // this.
    return readAll(
        popen(toolCommand(asNobody ? kAsNobody : "", file, "user A k 2", mount).c_str(), "r"));
}

// user::rw- user:1:rw- group::r-- mask::rw- other::r--, as the kernel
// stores an access ACL.
std::string accessAcl() {
    // The 44 bytes are a 4-byte header with 2 as its first byte, followed by five 8-byte entries.
    // Each entry holds a 2-byte tag, 2-byte permissions and a 4-byte ID, copied in host byte
    // order.
    const std::pair<uint16_t, uint32_t> entries[] = {
        {0x01, 0xffffffff}, {0x02, 1}, {0x04, 0xffffffff}, {0x10, 0xffffffff}, {0x20, 0xffffffff}};
    const uint16_t perms[] = {6, 6, 4, 6, 4};
    std::string acl(4, '\0');
    acl[0] = 2;
    for (size_t i = 0; i < std::size(entries); ++i) {
        char entry[8];
        std::memcpy(entry, &entries[i].first, 2);
        std::memcpy(entry + 2, &perms[i], 2);
        std::memcpy(entry + 4, &entries[i].second, 4);
        acl.append(entry, sizeof entry);
    }
    return acl;
}

std::string attribute(const fs::path& file, const char* name) {
    std::array<char, 256> value{};
    // getxattr fails when the attribute is absent or longer than 256 bytes, and either failure
    // gives an empty string here.
    const ssize_t length = getxattr(file.c_str(), name, value.data(), value.size());
    return length < 0 ? "" : std::string(value.data(), static_cast<size_t>(length));
}

// A reader of the file, as nobody, holding a read lock on it.
struct Reader {
    FILE* pipe = nullptr;
    pid_t pid = 0;
};
// Only one reader is held at a time: holdRead fills this, and a row's check or the test calls
// releaseRead.
Reader reader;

void holdRead(const fs::path& file, const char* who = kAsNobody) {
    reader.pid = 0;
    // In --hold-read mode the tool prints its pid, then keeps holding while the pipe stays open.
    reader.pipe =
        popen((who + ("'" + tool() + "' --hold-read '" + file.string() + "'")).c_str(), "r");
    ASSERT_NE(reader.pipe, nullptr);
    // The pid is read before returning, so the read lock is already taken once the caller
    // continues.
    ASSERT_EQ(fscanf(reader.pipe, "%d", &reader.pid), 1);
}

// A pid of 0 or less would signal the whole process group, the test's own.
void releaseRead() {
    if (reader.pid > 0) {
        kill(reader.pid, SIGTERM);
    }
    // pclose waits for the reader to exit after SIGTERM.
    pclose(reader.pipe);
}

// Puts an empty odbc.ini.lock in `folder` with the given owner, group and mode. This stands for a
// lock file left behind by an earlier writer.
void staleLock(const fs::path& folder, uid_t owner, gid_t group, mode_t mode) {
    const fs::path lock = folder / "odbc.ini.lock";
    OdbcSandbox::writeFile(lock, "");
    // Each call returns 0 or -1, so the | of the two is 0 only if both succeed. Both calls always
    // run, unlike with ||.
    ASSERT_EQ(chown(lock.c_str(), owner, group) | chmod(lock.c_str(), mode), 0);
}

struct stat lockStatus(const fs::path& folder) {
    struct stat status {};
    // If the lock file is missing, this records a failure and returns a zeroed stat.
    EXPECT_EQ(stat((folder / "odbc.ini.lock").c_str(), &status), 0);
    return status;
}

// The file under a name of `length` bytes, reached through a link.
std::function<void(const fs::path&, const fs::path&)> namedLong(size_t length) {
    return [length](const fs::path& folder, const fs::path& file) {
        // The file moves to a name of `length` bytes, and a relative link to it takes the old
        // name. At 255 bytes, the name plus ".lock" would be 260 bytes.
        fs::rename(file, folder / std::string(length, 'x'));
        fs::create_symlink(std::string(length, 'x'), file);
        // lchown changes the link itself. chown would follow the link to the file.
        ASSERT_EQ(lchown(file.c_str(), kNobody, kNobody), 0);
    };
}

void behindALink(const fs::path& folder, const fs::path& file) {
    // The subfolder belongs to nobody, so only the link under the old name and the real file's
    // folder differ from the usual layout.
    fs::create_directory(folder / "dotfiles");
    ASSERT_EQ(chown((folder / "dotfiles").c_str(), kNobody, kNobody), 0);
    fs::rename(file, folder / "dotfiles" / "odbc.ini");
    fs::create_symlink("dotfiles/odbc.ini", file);
    ASSERT_EQ(lchown(file.c_str(), kNobody, kNobody), 0);
}

}  // namespace

// Whatever the driver manager's own writer could write, ours writes, and
// nothing about the file changes but its text; what it could not stays
// refused. A user's file "[A] k = 1" in the user's folder, set to 2.
TEST(IniWriter, ChangesNothingButTheText) {
    // chown to other users and setpriv both need root.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as another user";
    }
    using Path = const fs::path&;
    struct Row {
        const char* name;
        std::function<void(Path folder, Path file)> prepare;
        // asNobody runs the tool as nobody, otherwise as root. written says whether "OK" and k = 2
        // are expected.
        bool asNobody, written;
        std::function<void(Path folder, Path file)> check;
        // true means the write must give the file a new inode, false means the inode must stay,
        // and an empty value leaves the inode unchecked.
        std::optional<bool> replaced = std::nullopt;  // by a copy, or in place
        Mount mount = Mount::None;
        const char* refusal = "";  // follows the file's name
    };
    const Row rows[] = {
        {"root's file of mode 0666 in root's folder",
         [](Path folder, Path file) {
             // The folder and file belong to root, but mode 0666 still lets nobody write the file.
             ASSERT_EQ(chown(folder.c_str(), 0, 0) | chown(file.c_str(), 0, 0), 0);
             ASSERT_EQ(chmod(file.c_str(), 0666), 0);
         },
         true, true, nullptr},
        {"root's file of mode 0666 in a folder anyone may write",
         [](Path folder, Path file) {
             ASSERT_EQ(chown(folder.c_str(), 0, 0) | chown(file.c_str(), 0, 0), 0);
             ASSERT_EQ(chmod(folder.c_str(), 0777) | chmod(file.c_str(), 0666), 0);
         },
         true, true, nullptr},
        {"own file of a group the user is not in",
         [](Path, Path file) { ASSERT_EQ(chown(file.c_str(), kNobody, 0), 0); }, true, true,
         nullptr},
        {"own file with an extended attribute",
         [](Path, Path file) { ASSERT_EQ(setxattr(file.c_str(), "user.origin", "kept", 4, 0), 0); },
         true, true, [](Path, Path file) { EXPECT_EQ(attribute(file, "user.origin"), "kept"); },
         true},
        {"own file with an ACL",
         [](Path, Path file) {
             const std::string acl = accessAcl();
             ASSERT_EQ(setxattr(file.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0),
                       0);
         },
         true, true,
         [](Path, Path file) {
             EXPECT_EQ(attribute(file, "system.posix_acl_access"), accessAcl());
         },
         true},
        {"root's 0640 file in a folder with a default ACL",
         [](Path folder, Path file) {
             const std::string acl = accessAcl();
             // As root, the tool must replace the file with a copy, and the copy must carry no
             // access ACL from the folder's default one.
             ASSERT_EQ(chown(folder.c_str(), 0, 0) | chown(file.c_str(), 0, 0) |
                           chmod(file.c_str(), 0640) |
                           setxattr(folder.c_str(), "system.posix_acl_default", acl.data(),
                                    acl.size(), 0),
                       0);
         },
         false, true,
         [](Path, Path file) { EXPECT_EQ(attribute(file, "system.posix_acl_access"), ""); }, true},
        {"root's 0664 file while a reader holds a read lock",
         [](Path folder, Path file) {
             ASSERT_EQ(chown(folder.c_str(), 0, 0) | chown(file.c_str(), 0, 0) |
                           chmod(file.c_str(), 0664),
                       0);
             holdRead(file);
         },
         false, true, [](Path, Path) { releaseRead(); }},
        {"root, after the file went from one user to another",
         [](Path folder, Path file) {
             // The lock file is nobody's while the file now belongs to user 1. After root's write,
             // the lock file must belong to the file's owner.
             const fs::path lock = folder / "odbc.ini.lock";
             OdbcSandbox::writeFile(lock, "");
             ASSERT_EQ(chown(lock.c_str(), kNobody, kNobody) | chmod(lock.c_str(), 0600) |
                           chown(file.c_str(), 1, 1),
                       0);
         },
         false, true,
         [](Path folder, Path) {
             struct stat lock {};
             ASSERT_EQ(stat((folder / "odbc.ini.lock").c_str(), &lock), 0);
             EXPECT_EQ(lock.st_uid, 1u);
         }},
        {"own file mounted over itself", [](Path, Path) {}, false, true, nullptr, false,
         Mount::OverItself},
        {"own file with a second link",
         [](Path folder, Path file) { fs::create_hard_link(file, folder / "second.ini"); }, true,
         true,
         [](Path folder, Path) {
             EXPECT_EQ(OdbcSandbox::readFile(folder / "second.ini"), "[A]\nk = 2\n");
         },
         false},
        {"own file behind a link", behindALink, true, true,
         [](Path, Path file) { EXPECT_TRUE(fs::is_symlink(file)); }},
        {"own file of a name too long for a copy's", namedLong(240), true, true, nullptr},
        {"own file of a name too long for its lock file's", namedLong(255), true, true, nullptr},
        {"own 0664 file of a group the user is not in, its lock file of the user's",
         [](Path folder, Path file) {
             // The leftover lock file is the user's, of mode 0660. After the write it must be
             // gone.
             staleLock(folder, kNobody, kNobody, 0660);
             ASSERT_EQ(chown(file.c_str(), kNobody, 0) | chmod(file.c_str(), 0664), 0);
         },
         true, true, [](Path folder, Path) { EXPECT_FALSE(fs::exists(folder / "odbc.ini.lock")); }},
        {"own 0664 file in a set-group-ID folder of another group",
         [](Path folder, Path file) {
             // In a set-group-ID folder of group 0, the lock file made by nobody must get group 0
             // and mode 0660.
             ASSERT_EQ(chown(folder.c_str(), kNobody, 0) | chmod(folder.c_str(), 02775) |
                           chown(file.c_str(), kNobody, 0) | chmod(file.c_str(), 0664),
                       0);
         },
         true, true,
         [](Path folder, Path) {
             const struct stat lock = lockStatus(folder);
             EXPECT_EQ(std::tie(lock.st_uid, lock.st_gid, lock.st_mode),
                       std::make_tuple(kNobody, 0u, S_IFREG | 0660u));
         }},
        {"new owner, after the file went from another user",
         [](Path folder, Path) { staleLock(folder, 1, 1, 0600); }, true, true,
         [](Path folder, Path) { EXPECT_EQ(lockStatus(folder).st_uid, kNobody); }},
        {"root's file where anyone may add files, another's lock file there, held",
         [](Path folder, Path file) {
             // In the sticky, world-writable folder, the lock file belongs to nobody and a reader
             // holds it, yet root's write must still succeed.
             ASSERT_EQ(chown(folder.c_str(), 0, 0) | chmod(folder.c_str(), 01777) |
                           chown(file.c_str(), 0, 0),
                       0);
             staleLock(folder, kNobody, kNobody, 0666);
             holdRead(folder / "odbc.ini.lock");
         },
         false, true, [](Path, Path) { releaseRead(); }},
        {"own file where anyone may add files, another's lock file there, held",
         [](Path folder, Path) {
             ASSERT_EQ(chown(folder.c_str(), 0, 0) | chmod(folder.c_str(), 01777), 0);
             staleLock(folder, 1, 1, 0666);
             holdRead(folder / "odbc.ini.lock", kAsOther);
         },
         true, true, [](Path, Path) { releaseRead(); }},
        {"own file in a folder the user may not write",
         [](Path folder, Path) { ASSERT_EQ(chmod(folder.c_str(), 0555), 0); }, true, true, nullptr,
         false},
        {"own file in a folder the user may not write, held by a reader",
         [](Path folder, Path file) {
             // The same folder, but another user holds a read lock on the file, so the write must
             // be refused with the reason shown.
             ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
             holdRead(file, kAsOther);
         },
         true, false, [](Path, Path) { releaseRead(); }, std::nullopt, Mount::None,
         ": a program that reads it holds a read lock on it"},
        {"own file mounted writable in a read-only folder",
         [](Path folder, Path) { staleLock(folder, 1, 1, 0600); }, true, true, nullptr, false,
         Mount::InReadOnlyFolder},
        {"own file with the nodump flag",
         [](Path, Path file) {
             // Rows whose file system has no inode flags are skipped.
             if (std::system(("chattr +d '" + file.string() + "' 2>/dev/null").c_str()) != 0) {
                 GTEST_SKIP() << "no inode flags here";
             }
         },
         true, true,
         [](Path, Path file) {
             // After an in-place write, the first column of lsattr must still show the d flag.
             EXPECT_EQ(std::system(("lsattr '" + file.string() + "' | grep -q '^[^ ]*d'").c_str()),
                       0);
         },
         false},
        {"own read-only file", [](Path, Path file) { ASSERT_EQ(chmod(file.c_str(), 0444), 0); },
         true, false, nullptr},
        {"root, through a link in a user's folder", behindALink, false, false, nullptr},
        {"root's file of the user's group, its lock file a second name of it",
         [](Path folder, Path file) {
             // The lock file name is a second hard link to the file itself, so the write is
             // refused with the text checked below.
             ASSERT_EQ(chown(file.c_str(), 0, kNobody) | chmod(file.c_str(), 0664) |
                           link(file.c_str(), (folder / "odbc.ini.lock").c_str()),
                       0);
         },
         true, false, nullptr, std::nullopt, Mount::None,
         ".lock is not an empty lock file; remove it"},
        {"immutable file",
         [](Path, Path file) {
             if (std::system(("chattr +i '" + file.string() + "' 2>/dev/null").c_str()) != 0) {
                 GTEST_SKIP() << "no immutable files here";
             }
         },
         false, false,
         [](Path, Path file) { std::system(("chattr -i '" + file.string() + "'").c_str()); }},
    };
    OdbcSandbox sandbox;
    // Mode 0755 lets nobody and user 1 reach the row folders below the sandbox root.
    ASSERT_EQ(chmod(sandbox.root().c_str(), 0755), 0);
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row has its own folder, so lock files and links from one row cannot reach the next.
        const fs::path folder = sandbox.root() / ("row" + std::to_string(++number));
        const fs::path file = folder / "odbc.ini";
        fs::create_directory(folder);
        OdbcSandbox::writeFile(file, "[A]\nk = 1\n");
        // Every row starts from a folder and a file owned by nobody, before its own preparation.
        ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody) | chown(file.c_str(), kNobody, kNobody),
                  0);
        row.prepare(folder, file);
        struct stat before {};
        struct stat after {};
        ASSERT_EQ(stat(file.c_str(), &before), 0);
        const std::string out = runTool(row.asNobody, file, row.mount);
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        // The tool counts as having written only if its whole output is "OK\n".
        EXPECT_EQ(out == "OK\n", row.written) << out;
        EXPECT_EQ(OdbcSandbox::readFile(file), row.written ? "[A]\nk = 2\n" : "[A]\nk = 1\n");
        // st_mode includes the file type, so a link or a non-regular file in place of the file
        // would also fail here.
        EXPECT_EQ(std::tie(after.st_uid, after.st_gid, after.st_mode),
                  std::tie(before.st_uid, before.st_gid, before.st_mode));
        if (!row.written) {
            // A refusal must name the file, directly followed by the row's refusal text. An empty
            // text needs only the name.
            EXPECT_NE(out.find(file.string() + row.refusal), std::string::npos) << out;
        }
        if (row.replaced) {
            EXPECT_EQ(after.st_ino != before.st_ino, *row.replaced);
        }
        if (row.check) {
            row.check(folder, file);
        }
    }
}

// A write refused for its size limit or a full disk, by a copy or in
// place, or failing part way, leaves the file as it was, byte for byte,
// and says why.
TEST(IniWriter, AFailedWriteLeavesTheFileAsItWas) {
    // Mounting the loop file system needs root.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to mount a file system";
    }
    struct Row {
        const char* name;
        // Put before the tool's path, under the same user as the test.
        const char* run;  // before the tool's path
        bool ext2, inPlace;
        const char* refusal;
    };
    const Row rows[] = {
        {"in place under a size limit", "prlimit --fsize=8192 ", false, true,
         " bytes are over this program's file size limit of 8192 bytes"},
        {"by a copy under a size limit", "prlimit --fsize=8192 ", false, false,
         " bytes are over this program's file size limit of 8192 bytes"},
        {"in place on a full file system without fallocate", "", true, true,
         ": no room for its new text (No space left on device); it is left as it was"},
        {"in place, failing once the old text was overwritten",
         "env MORVANEX_TEST_IN_PLACE_FAILS=1 ", false, true,
         ": Input/output error; its old text was written back"},
    };
    OdbcSandbox sandbox;
    std::string text = "[A]\nk = 1\n";
    // Over a page: a write that stops part way has changed the first.
    for (int i = 0; text.size() < 5000; ++i) {
        text += "key" + std::to_string(i) + " = some value\n";
    }
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = sandbox.root() / ("row" + std::to_string(++number));
        const std::string shell = "d='" + folder.string() + "'; ";
        fs::create_directory(folder);
        // A small ext2 file system, which has no fallocate.
        if (row.ext2 && std::system((shell + "truncate -s 1M \"$d.img\" && mkfs.ext2 -Fq "
                                             "\"$d.img\" >/dev/null 2>&1 && mount -o loop "
                                             "\"$d.img\" \"$d\" 2>/dev/null")
                                        .c_str()) != 0) {
            GTEST_SKIP() << "cannot mount a loop device here";
        }
        const fs::path file = folder / "odbc.ini";
        OdbcSandbox::writeFile(file, text);
        if (row.inPlace) {
            // The second hard link makes the write happen in place, as the row with a second link
            // in the previous test shows.
            fs::create_hard_link(file, folder / "second.ini");
        }
        if (row.ext2) {  // filled up
            // With no count, dd writes until the file system has no room left.
            std::system((shell + "dd if=/dev/zero of=\"$d/filler\" bs=1k 2>/dev/null").c_str());
        }
        const std::string out = readAll(
            popen(toolCommand(row.run, file, "user A k " + std::string(6000, 'v')).c_str(), "r"));
        // The refusal text must be there, and must come after the file's name.
        EXPECT_TRUE(out.find(file.string()) < out.find(row.refusal) &&
                    out.find(row.refusal) != std::string::npos)
            << out;
        EXPECT_TRUE(OdbcSandbox::readFile(file) == text) << "the file changed";
        if (row.ext2) {
            // The mount is removed, so that the sandbox can clean up the folder.
            std::system(("umount '" + folder.string() + "'").c_str());
        }
    }
}

// Root keeping a user's HOME (sudo -E) makes a new file and its lock file the user's.
TEST(IniWriter, RootMakesAUsersNewFileTheUsers) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act for another user";
    }
    OdbcSandbox sandbox;
    const fs::path home = sandbox.root() / "home";
    fs::create_directory(home);
    // The home folder is nobody's, and mode 0755 on the sandbox root lets nobody reach it.
    ASSERT_EQ(chmod(sandbox.root().c_str(), 0755) | chown(home.c_str(), kNobody, kNobody), 0);
    for (const char* who : {"", kAsNobody}) {
        const std::string command = "HOME='" + home.string() + "' env -u ODBCINI " + who + "'" +
                                    tool() + "' user A k " + (*who ? "3" : "2") + " 2>&1";
        EXPECT_EQ(readAll(popen(command.c_str(), "r")), "OK\n");
    }
    for (const char* name : {".odbc.ini", ".odbc.ini.lock"}) {
        struct stat made {};
        ASSERT_EQ(stat((home / name).c_str(), &made), 0) << name;
        // Both the file and its lock file must belong to nobody and its group, with mode 0600.
        EXPECT_EQ(std::tie(made.st_uid, made.st_gid, made.st_mode),
                  std::make_tuple(kNobody, kNobody, S_IFREG | 0600u));
    }
}

namespace {

// A writer of [A] `key` that holds its lock until let go.
struct Held {
    FILE* pipe = nullptr;
    pid_t pid = 0;
};

Held holdWrite(const char* who, const fs::path& file, const std::string& key) {
    // With --hold, the tool takes its lock, prints its pid on one line, and waits for SIGUSR1
    // before finishing.
    Held held{popen(toolCommand(who, file, "--hold user A " + key + " held").c_str(), "r")};
    std::array<char, 32> pid{};
    EXPECT_TRUE(held.pipe != nullptr && fgets(pid.data(), pid.size(), held.pipe) != nullptr);
    // If no line comes, atoi gives 0, which the check below reports. letGo then sends no signal.
    held.pid = std::atoi(pid.data());
    EXPECT_GT(held.pid, 0) << pid.data();
    return held;
}

std::string letGo(Held& held) {
    if (held.pid > 0) {
        // SIGUSR1 lets the tool finish its write. readAll then collects its output and waits for
        // it to exit.
        kill(held.pid, SIGUSR1);
    }
    return readAll(held.pipe);
}

// Waits until the writer reading into `pipe` is done, or `waiters` wait
// for the lock of `file` (its lock file's or its own).
void doneOrWaiting(FILE* pipe, const fs::path& file, int waiters) {
    // At most 6000 rounds of 10 ms, which makes 60 seconds, after which the caller goes on anyway.
    for (int rounds = 0; rounds < 6000; ++rounds) {
        pollfd out{fileno(pipe), POLLIN, 0};
        // Output or EOF on the pipe, or an error, means the writer has finished or failed, so
        // there is nothing left to wait for.
        if (poll(&out, 1, 10) != 0) {
            return;
        }
        std::vector<std::string> inodes;
        for (const fs::path& locked : {file, fs::path(file.string() + ".lock")}) {
            struct stat status {};
            if (stat(locked.c_str(), &status) == 0) {
                char inode[64];
                // The format matches the device and inode field of /proc/locks. For device 8:1 and
                // inode 1234 it gives " 08:01:1234 ". The blanks around it stop a match on a
                // longer inode number.
                std::snprintf(inode, sizeof inode, " %02x:%02x:%lu ", major(status.st_dev),
                              minor(status.st_dev), static_cast<unsigned long>(status.st_ino));
                inodes.emplace_back(inode);
            }
        }
        std::ifstream locks("/proc/locks");
        int waiting = 0;
        for (std::string line; std::getline(locks, line);) {
            // In /proc/locks, a line with "->" is a lock request that is waiting behind a held
            // lock.
            waiting += line.find("->") != std::string::npos &&
                       std::any_of(inodes.begin(), inodes.end(), [&](const std::string& inode) {
                           return line.find(inode) != std::string::npos;
                       });
        }
        if (waiting >= waiters) {
            return;
        }
    }
}

}  // namespace

// A writer holds its lock while the lock file is removed or replaced, or
// the file's mode changes, and others write: every writer answered OK has
// its key in the file, one whose lock stopped being the file's lock fails
// saying so, and writers that wait are served in the order they came.
TEST(IniWriter, AHeldLockStaysTheFilesLock) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as other users";
    }
    using Path = const fs::path&;
    struct Row {
        const char* name;
        mode_t mode;
        const char* holder;
        std::function<void(Path file)> meanwhile;
        bool holderWrites;
        // The values are set in the order listed, so the last value shows which writer was served
        // last.
        std::vector<const char*> waiting = {"late"};  // values of [A] late, set in turn
        Mount lateMount = Mount::None;
        const char* refusal = ".lock was removed or replaced while this writer held it";
    };
    // Runs a shell command with f set to the file's path. A failing command fails the test.
    const auto shell = [](const char* command) {
        return [command](Path file) {
            ASSERT_EQ(std::system(("f='" + file.string() + "'; " + command).c_str()), 0);
        };
    };
    const auto removeLock = shell("rm \"$f.lock\"");
    // cp -p keeps owner and mode, and mv puts a new inode under the lock file's name.
    const auto replaceLock = shell("cp -p \"$f.lock\" \"$f.new\" && mv \"$f.new\" \"$f.lock\"");
    const Row rows[] = {
        {"lock file removed", 0644, kAsNobody, removeLock, false},
        {"lock file replaced", 0644, kAsNobody, replaceLock, false},
        {"lock file of a file only its owner reads removed", 0600, kAsNobody, removeLock, true},
        {"lock file of a file only its owner reads replaced", 0600, kAsNobody, replaceLock, false},
        {"mode changed while another user holds it", 0666, kAsOther, shell("chmod 664 \"$f\""),
         true},
        {"writers waiting", 0644, kAsNobody, nullptr, true, {"first", "second", "third"}},
        {"held by a member, the owner in a read-only folder",
         0664,
         kAsMember,
         nullptr,
         true,
         {"late"},
         Mount::InReadOnlyFolder},
        {"folder moved away and made anew",
         0644,
         kAsNobody,
         shell("d=${f%/*}; mv \"$d\" \"$d.0\" && cp -a \"$d.0\" \"$d\""),
         false,
         {"late"},
         Mount::None,
         "leads elsewhere than when this writer locked it"},
    };
    OdbcSandbox sandbox;
    ASSERT_EQ(chmod(sandbox.root().c_str(), 0755), 0);
    int number = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = sandbox.root() / ("held" + std::to_string(++number));
        const fs::path file = folder / "odbc.ini";
        fs::create_directory(folder);
        OdbcSandbox::writeFile(file, "[A]\nk = 1\n");
        // The first mode leaves out any write permission for others that the row asks for, so the
        // owner's lock file is made while only the owner can write.
        ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody) | chown(file.c_str(), kNobody, kNobody) |
                      chmod(file.c_str(), row.mode & 0664),
                  0);
        // The owner's lock file, left out of others' reach once the file
        // is theirs to write too, until the owner writes again.
        EXPECT_EQ(runTool(true, file), "OK\n");
        ASSERT_EQ(chmod(file.c_str(), row.mode), 0);
        // Another user is first refused because of the owner's lock file. A new write by the owner
        // then makes the lock file usable.
        if (row.holder == kAsOther) {
            const std::string refused =
                readAll(popen(toolCommand(kAsOther, file, "user A k 3").c_str(), "r"));
            EXPECT_NE(refused.find(".lock does not let this user take it; a write by the file's "
                                   "owner or by root sets it right"),
                      std::string::npos)
                << refused;
            EXPECT_EQ(runTool(true, file), "OK\n");
        }
        // The holder takes the lock and keeps it until letGo, while `meanwhile` changes the lock
        // file, the file or the folder.
        Held held = holdWrite(row.holder, file, "held");
        if (row.meanwhile) {
            row.meanwhile(file);
        }
        std::vector<FILE*> late;
        for (const char* value : row.waiting) {
            late.push_back(popen(
                toolCommand(kAsNobody, file, std::string("user A late ") + value, row.lateMount)
                    .c_str(),
                "r"));
            // Each writer is started only after the one before it has finished or is waiting, so
            // the order of the queue is the order of starting.
            doneOrWaiting(late.back(), file, static_cast<int>(late.size()));
        }
        const std::string holderOut = letGo(held);
        for (FILE* writer : late) {
            EXPECT_EQ(readAll(writer), "OK\n");
        }
        const IniFile written = IniFile::parse(OdbcSandbox::readFile(file));
        // Writers served in order leave the last value. For first, second and third, late must be
        // "third".
        EXPECT_EQ(written.value("A", "late"), std::optional<std::string>(row.waiting.back()));
        EXPECT_EQ(holderOut == "OK\n", row.holderWrites) << holderOut;
        // The holder's key must be in the file exactly when the holder reported "OK".
        EXPECT_EQ(written.value("A", "held").has_value(), row.holderWrites) << holderOut;
        if (!row.holderWrites) {
            EXPECT_NE(holderOut.find(row.refusal), std::string::npos) << holderOut;
        }
    }
}

// The owner finds no lock file and only a reader on the file's own lock,
// and is held before it names a new lock file; a member of the file's
// group, finding none, takes the file's own lock. The lock file comes
// after that writer: both write, one after the other.
TEST(IniWriter, ALockFileMadeMeanwhileComesAfterTheWriterIn) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to act as other users";
    }
    OdbcSandbox sandbox;
    ASSERT_EQ(chmod(sandbox.root().c_str(), 0755), 0);
    const fs::path folder = sandbox.root() / "made";
    const fs::path file = folder / "odbc.ini";
    const fs::path gate = sandbox.root() / "gate";
    fs::create_directory(folder);
    OdbcSandbox::writeFile(file, "[A]\nk = 1\n");
    // The FIFO `gate` has mode 0666, so the owner's tool, running as nobody, can open it.
    ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody) | chown(file.c_str(), kNobody, kNobody) |
                  chmod(file.c_str(), 0664) | mkfifo(gate.c_str(), 0666) |
                  chmod(gate.c_str(), 0666),
              0);
    // The read lock on the file means the owner finds only a reader on the file's own lock.
    holdRead(file);
    // The variable names the FIFO that the owner's tool opens and reads from before it names a
    // lock file.
    FILE* owner = popen(("MORVANEX_TEST_LOCK_FILE_GATE='" + gate.string() + "' " +
                         toolCommand(kAsNobody, file, "user A owner 1"))
                            .c_str(),
                        "r");
    // Open for writing once the owner reads it: a writer that ends first
    // fails the test instead of leaving it waiting.
    int atGate = -1;
    // With O_NONBLOCK, opening a FIFO for writing fails with ENXIO while no one has it open for
    // reading. Each retry checks that the owner has printed nothing and not exited in the 10 ms it
    // waits.
    while ((atGate = ::open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        pollfd said{fileno(owner), POLLIN, 0};
        ASSERT_EQ(errno, ENXIO);
        ASSERT_EQ(::poll(&said, 1, 10), 0) << readAll(owner);
    }
    // With the read lock gone, the member can take the file's own lock.
    releaseRead();
    Held member = holdWrite(kAsMember, file, "member");
    // One byte through the gate lets the owner go on and reach the lock that the member holds.
    EXPECT_EQ(::write(atGate, ".", 1), 1);
    ::close(atGate);
    // Waits until the owner is blocked behind the member or has finished, before the member is let
    // go.
    doneOrWaiting(owner, file, 1);
    EXPECT_EQ(letGo(member), "OK\n");
    EXPECT_EQ(readAll(owner), "OK\n");
    const IniFile written = IniFile::parse(OdbcSandbox::readFile(file));
    EXPECT_EQ(written.value("A", "owner"), "1");
    EXPECT_EQ(written.value("A", "member"), "held");
    // A name given meanwhile: its writer locks the file itself, and the
    // member, let go while that one holds it, waits and finds it changed.
    member = holdWrite(kAsMember, file, "again");
    fs::create_hard_link(file, folder / "other.ini");
    // The second name reaches the same inode. This writer locks the file itself and holds it.
    Held other = holdWrite(kAsNobody, folder / "other.ini", "other");
    // The signal goes directly, without letGo, so member.pipe stays open for the output read
    // below.
    kill(member.pid, SIGUSR1);
    // Waits until the member is blocked behind the other name's holder, or has finished.
    doneOrWaiting(member.pipe, file, 1);
    EXPECT_EQ(letGo(other), "OK\n");
    // The member waited while the other writer changed the file, so it must report the change.
    EXPECT_NE(readAll(member.pipe).find("changed by another program"), std::string::npos);
}
