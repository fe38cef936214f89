// Loading the adapted driver: the library checks, the ODBC 2 and
// wide-only fallbacks, and the driver's text copied into bounded buffers.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/TrustedPath.h"
#include "tests/adapter/RepeaterTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TrustedTestFolder.h"
#include "tests/support/TempFolder.h"

using namespace repeater_test;

namespace {

int liveHandles(const SevrinLibrary& library, const std::string& kind) {
    const std::string handles = library.control("handles");
    return std::stoi(handles.substr(handles.find(kind + "=") + kind.size() + 1));
}

struct LoadFailureCase {
    const char* name;
    const char* adaptedDriver;  // "Driver" of the adapted DSN; null: no DriverDSN
    const char* message;        // the whole message, or its start when it ends in ":"
    bool rootRules = false;     // root's rules for the library it loads (run as root)
};

constexpr const char* kRootRefuses =
    "Could not load driver: a process running as root loads only a library that root alone can "
    "change:";

const LoadFailureCase kLoadFailures[] = {
    {"NoAdaptedDsn", nullptr, "Could not load driver: driver path not specified"},
    {"EmptyDriverValue", "", "Could not load driver"},
    {"MissingLibrary", "/nonexistent/adapted.so",
     "Could not load driver: /nonexistent/adapted.so: cannot open shared object file:"},
    {"NeitherConnectFunction", "noconnect", "Could not load driver: not a valid ODBC driver"},
    // $missing: a private folder of the test's own, holding no library.
    {"RootMissingLibrary", "$missing/adapted.so",
     "Could not load driver: $missing/adapted.so: No such file or directory", true},
    {"RootBareName", "noconnect.so", kRootRefuses, true},
};

class LoadFailureTest : public ::testing::TestWithParam<std::tuple<LoadFailureCase, bool>> {};

TEST_P(LoadFailureTest, ReportsCouldNotLoadDriver) {
    const auto& [c, tracing] = GetParam();
    if (c.rootRules && geteuid() != 0) {
        GTEST_SKIP() << "root's rules hold in a process running as root";
    }
    ScopedEnv rules("MORVANEX_TEST_ROOT_ANYWHERE", c.rootRules ? nullptr : "1");
    const TempFolder missing;
    const auto placed = [&missing](std::string text) {
        const auto at = text.find("$missing");
        return at == std::string::npos ? text : text.replace(at, 8, missing.path().string());
    };
    OdbcSandbox sandbox;
    OdbcSandbox::Keys keys;
    if (c.adaptedDriver != nullptr) {
        const std::string driver = placed(c.adaptedDriver);
        sandbox.addDsn("Adapted", driver == "noconnect" ? SevrinLibrary::path(driver) : driver, {});
        keys.emplace_back("DriverDSN", "Adapted");
    }
    sandbox.addDsn("Tarvex", "morvanex.so", keys);
    RecordingEnvironment environment(tracing);
    ODBCRepeaterConnection connection(&environment);
    EXPECT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_ERROR);
    const auto list = records(connection);
    ASSERT_EQ(list.size(), 1u) << describe(list);
    EXPECT_EQ(list[0].state, "01000");
    const std::string expected = placed(c.message);
    if (expected.back() == ':') {
        EXPECT_EQ(list[0].message.rfind(expected, 0), 0u) << list[0].message;
    } else {
        EXPECT_EQ(list[0].message, expected);
    }
    EXPECT_EQ(connection.nativeConnectionHandle(), nullptr);
    // The log names the failure without the reason; root's below /var/log.
    EXPECT_EQ(environment.errorLog(), std::vector<std::string>{"Could not load driver"});
    if (tracing && std::strcmp(c.name, "NeitherConnectFunction") == 0) {
        EXPECT_TRUE(environment.traced("// --> not a valid ODBC driver"));
        EXPECT_FALSE(environment.traced("// --> SQLAllocEnv: 1"));
    }
}

INSTANTIATE_TEST_SUITE_P(Repeater, LoadFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kLoadFailures), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Traced" : "Quiet");
                         });

// Only the next descriptor can be opened, as in a host that has used up
// its limit.
bool oneDescriptorFree() {
    const int lowest = open("/", O_PATH | O_CLOEXEC);
    close(lowest);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowest) + 1;
    return lowest >= 0 && setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// /proc hidden under an empty file system, in a mount namespace of its own.
bool withoutProc() {
    return unshare(CLONE_NEWNS) == 0 &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("tmpfs", "/proc", "tmpfs", 0, nullptr) == 0;
}

// A process that cannot read its settings or load a library at all fails
// the connect with an error that says why, not with the warning of a
// library that would not load.
TEST(AdaptedDriverLoading, AProcessThatCannotLoadSaysWhy) {
    const struct {
        const char* name;
        bool (*fault)();
        const char* cause;
        bool needsRoot;
    } cases[] = {
        {"one descriptor free", oneDescriptorFree, "no file descriptor is free", false},
        {"no /proc", withoutProc, "(is /proc mounted?)", true},
    };
    for (const auto& c : cases) {
        if (c.needsRoot && geteuid() != 0) {
            continue;  // a mount namespace needs root
        }
#ifdef __SANITIZE_ADDRESS__
        // The sanitizers' own checks of memory open a pipe and, failing,
        // report an object as invalid.
        if (c.fault == oneDescriptorFree) {
            continue;
        }
#endif
        SevrinDsns dsns;
        const auto connect = [&] {
            RecordingEnvironment environment;
            ODBCRepeaterConnection connection(&environment);
            if (!c.fault()) {
                std::_Exit(2);
            }
            const SQLRETURN rc = connection.connectStrings("Tarvex", "u", "p");
            const auto list = records(connection);
            const bool named = !list.empty() && list[0].state == "HY000" &&
                               list[0].message.find(c.cause) != std::string::npos;
            if (rc != SQL_ERROR || !named) {
                std::fprintf(stderr, "%s\n", describe(list).c_str());
                std::_Exit(1);
            }
            std::_Exit(0);
        };
        EXPECT_EXIT(connect(), testing::ExitedWithCode(0), "") << c.name;
    }
}

TEST(AdaptedDriverLoading, TracesTheLoadInOrder) {
    SevrinDsns dsns;
    RecordingEnvironment environment(true);
    ODBCRepeaterConnection connection(&environment);
    environment.clearTrace();
    ASSERT_EQ(connection.connectStrings("Tarvex", "db2inst1", "secret"), SQL_SUCCESS);
    const std::vector<std::string> expected = {
        "// Driver DSN: Adapted",
        "// --> library path: " + dsns.library.file(),
        "// --> handle: 0x",
        "// --> SQLConnect: 1",
        "// --> SQLConnectW: 1",
        "// --> SQLAllocEnv: 1",
        "// Initialization successful",
        "// Attempting connection: 0",
        "// Successful connection",
        "// Connected - DB2/LINUXX8664 version: SQL11050",
        "// Driver - sevrin.so version: 11.05.0000",
        "// autocommit set to: 1  ret: 0",
        "// long data compat set to: yes  ret: 0",
        "// Native driver name: DB2/LINUXX8664",
        "// using bound parameters: 1",
    };
    std::size_t next = 0;
    for (const std::string& line : lines(environment.trace())) {
        next += next < expected.size() && line.rfind(expected[next], 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(next, expected.size()) << environment.trace();
}

TEST(AdaptedDriverLoading, WithoutDriverConnectTheConnectFailsWithAConfigurationError) {
    SevrinDsns dsns("nodriverconnect");
    RecordingEnvironment environment;
    ODBCRepeaterConnection connection(&environment);
    EXPECT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_ERROR);
    const auto list = records(connection);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[0].state + " " + std::to_string(list[0].native) + " " + list[0].message,
              "08001 100 Driver configuration error");
}

// Libraries the loader knows by a descriptor's name whose descriptor was
// closed: a library checked later could get that number, and the loader
// would answer with the one it holds.
int staleLoaderNames() {
    int stale = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* count) {
            const std::string_view name = info->dlpi_name;
            struct stat open {};
            if (name.rfind("/proc/self/fd/", 0) == 0 &&
                fstat(std::atoi(info->dlpi_name + std::strlen("/proc/self/fd/")), &open) != 0) {
                ++*static_cast<int*>(count);
            }
            return 0;
        },
        &stale);
    return stale;
}

// A host running as root loads the adapted drivers in turn: pemberix.so,
// which loads the PostgreSQL driver through a descriptor and is unloaded
// again, then sevrin.so, directly and through the driver. Every name the
// loader keeps still leads to its library, and the library that answers is
// the one named, every round. In a child: what it loads stays there.
TEST(AdaptedDriverLoading, EachDriverLoadedInTurnIsTheOneThatAnswers) {
#ifndef MORVANEX_PEMBERIX_PATH
    GTEST_SKIP() << "pemberix.so is not built";
#else
    if (geteuid() != 0) {
        GTEST_SKIP() << "a library is loaded through its descriptor in a process running as root";
    }
    const TrustedTestFolder folder;
    const std::filesystem::path sevrin = folder.path() / "sevrin.so";
    std::filesystem::copy_file(SevrinLibrary::path(), sevrin);
    OdbcSandbox sandbox;
    sandbox.addDsn("Adapted", sevrin.string(), {});
    sandbox.addDsn("Tarvex", "morvanex.so", {{"DriverDSN", "Adapted"}});
    // The PostgreSQL driver's logs off, or pemberix.so refuses it to root.
    for (const char* log : {"Debug", "CommLog"}) {
        sandbox.setKey(sandbox.odbcinstIni(OdbcSandbox::Scope::System), "PostgreSQL Unicode", log,
                       "0");
    }
    const auto host = [&] {
        ::unsetenv("MORVANEX_TEST_ROOT_ANYWHERE");
        for (int round = 1; round <= 3; ++round) {
            void* pemberix = dlopen(MORVANEX_PEMBERIX_PATH, RTLD_NOW | RTLD_LOCAL);
            const auto allocHandle =
                reinterpret_cast<decltype(&::SQLAllocHandle)>(dlsym(pemberix, "SQLAllocHandle"));
            const auto freeHandle =
                reinterpret_cast<decltype(&::SQLFreeHandle)>(dlsym(pemberix, "SQLFreeHandle"));
            SQLHENV env = SQL_NULL_HENV;
            if (allocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env) != SQL_SUCCESS) {
                std::_Exit(10 + round);
            }
            freeHandle(SQL_HANDLE_ENV, env);
            dlclose(pemberix);
            if (staleLoaderNames() != 0) {
                std::_Exit(50 + round);
            }

            void* direct = nullptr;
            std::string problem;
            if (TrustedPath::loadLibrary(sevrin, RTLD_NOW | RTLD_LOCAL, direct, problem) != 0 ||
                dlsym(direct, "sevrinControl") == nullptr) {
                std::_Exit(20 + round);
            }
            RecordingEnvironment environment;
            ODBCRepeaterConnection connection(&environment);
            if (connection.connectStrings("Tarvex", "db2inst1", "secret") != SQL_SUCCESS ||
                connection.adaptedDbmsName() != "DB2/LINUXX8664") {
                std::_Exit(30 + round);
            }
            connection.disconnect();
        }
        std::_Exit(0);
    };
    EXPECT_EXIT(host(), testing::ExitedWithCode(0), "");
#endif
}

// No native connection handle: the environment's record is reported and
// nothing is asked about a null handle.
TEST(AdaptedDriverLoading, FailedHandleAllocationReadsNoNullHandle) {
    SevrinDsns dsns;
    dsns.library.control("fail", "SQLAllocHandle:2|HY001|7|no memory for a connection");
    RecordingEnvironment environment(true);
    ODBCRepeaterConnection connection(&environment);
    EXPECT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_ERROR);
    EXPECT_TRUE(environment.traced("// Initialization failed"));
    const auto list = records(connection);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].state + " " + std::to_string(list[0].native), "08001 7");
    EXPECT_EQ(list[0].message, "no memory for a connection");
    EXPECT_TRUE(dsns.calls("SQLDriverConnect").empty());
    EXPECT_EQ(dsns.library.journal().find("SQLGetDiagRec null"), std::string::npos);
}

// ODBC 2 functions only: handles come from SQLAllocEnv and SQLAllocConnect
// and the connection goes back through SQLFreeConnect. The environment and
// the library stay: a later connection shares both.
TEST(AdaptedDriverLoading, Odbc2LibraryAllocatesFreesAndStaysLoaded) {
    SevrinDsns dsns("odbc2");
    RecordingEnvironment environment(true);
    {
        ODBCRepeaterConnection connection(&environment);
        ASSERT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);
        EXPECT_EQ(dsns.calls("SQLAllocConnect").size(), 1u);
        EXPECT_TRUE(dsns.calls("SQLAllocHandle").empty());
    }
    EXPECT_EQ(dsns.calls("SQLFreeConnect").size(), 1u);
    EXPECT_TRUE(dsns.calls("SQLFreeEnv").empty());
    EXPECT_EQ(liveHandles(dsns.library, "dbc"), 0);
    const int environments = liveHandles(dsns.library, "env");
    EXPECT_GE(environments, 1);

    dsns.library.control("identity", "400");  // state of the library still loaded
    ODBCRepeaterConnection again(&environment);
    ASSERT_EQ(again.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);
    EXPECT_EQ(again.adaptedDbmsName(), "DB2/400 SQL");
    EXPECT_EQ(liveHandles(dsns.library, "env"), environments);
}

// A second connect on the same object frees the first native connection.
TEST(AdaptedDriverLoading, ReconnectingDoesNotStrandTheEarlierHandle) {
    SevrinDsns dsns;
    RecordingEnvironment environment;
    ODBCRepeaterConnection connection(&environment);
    ASSERT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);
    ASSERT_EQ(connection.disconnect(), SQL_SUCCESS);
    ASSERT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);
    EXPECT_EQ(liveHandles(dsns.library, "dbc"), 1);
}

// The wide-only library: everything through the W functions, converted.
class WideOnlyLibrary : public ::testing::Test {
  protected:
    SevrinDsns dsns{"wonly"};
    RecordingEnvironment environment;
    ODBCRepeaterConnection connection{&environment};
};

TEST_F(WideOnlyLibrary, ConnectsAndReadsNumbersWithinTheBuffer) {
    ASSERT_EQ(connection.connectStrings("Tarvex", "db2inst1", "secret"), SQL_SUCCESS);
    const auto connects = dsns.calls("SQLDriverConnectW");
    ASSERT_EQ(connects.size(), 1u);
    EXPECT_NE(connects[0].find("\"DSN=Adapted;UID=db2inst1;PWD=secret;\""), std::string::npos);
    EXPECT_EQ(connection.infoDriverName(), "sevrin.so");

    const SQLHDBC dbc = connection.nativeConnectionHandle();
    SQLUSMALLINT capable = 0xABCD;
    SQLSMALLINT length = 0;
    ASSERT_EQ(connection.nativeGetInfo(dbc, SQL_TXN_CAPABLE, &capable, 0, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(capable, SQL_TC_ALL);
    // A buffer shorter than the number: only what fits is written.
    unsigned char bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    connection.nativeGetInfo(dbc, SQL_TXN_CAPABLE, bytes, 1, &length);
    EXPECT_EQ(bytes[1], 0xEE);
}

// 200 two-byte characters are 400 bytes of UTF-8: each buffer keeps the
// whole characters that fit and is never passed.
TEST_F(WideOnlyLibrary, LongNonAsciiTextIsCutAtACharacterWithinTheBuffer) {
    std::string name;
    for (int i = 0; i < 200; ++i) {
        name += "\xC3\xA9";
    }
    dsns.library.control("info", "SQL_DBMS_NAME|" + name);
    ASSERT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);
    EXPECT_EQ(connection.adaptedDbmsName(), name.substr(0, 254));
    for (const SQLSMALLINT size : {10, 9, 2}) {
        std::vector<char> buffer(static_cast<std::size_t>(size) + 4, '#');
        EXPECT_EQ(connection.nativeGetInfo(connection.nativeConnectionHandle(), SQL_DBMS_NAME,
                                           buffer.data(), size, nullptr),
                  SQL_SUCCESS_WITH_INFO);
        EXPECT_EQ(std::string(buffer.data()), name.substr(0, (size - 1) / 2 * 2)) << size;
        EXPECT_EQ(buffer[static_cast<std::size_t>(size)], '#') << size;
    }
}

// 500 three-byte characters of message, more than any first buffer holds:
// the record keeps them all.
TEST_F(WideOnlyLibrary, LongDiagnosticMessageArrivesWhole) {
    std::string message;
    for (int i = 0; i < 500; ++i) {
        message += "\xE6\x97\xA5";
    }
    dsns.library.control("fail", "SQLDriverConnect|08004|42|" + message);
    EXPECT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_ERROR);
    const auto list = records(connection);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].state + " " + std::to_string(list[0].native), "08001 42");
    EXPECT_EQ(list[0].message, message);
}

TEST_F(WideOnlyLibrary, CompletedConnectTextIsCutToTheOutputBuffer) {
    ASSERT_EQ(connection.connectStrings("Tarvex", "u", "p"), SQL_SUCCESS);
    ASSERT_EQ(connection.disconnect(), SQL_SUCCESS);
    const std::string text = "DSN=Adapted;UID=u;PWD=p;";
    char out[12];
    std::memset(out, '#', sizeof out);
    SQLSMALLINT length = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(
        connection.nativeDriverConnect(connection.nativeConnectionHandle(), nullptr, sqlText(text),
                                       SQL_NTS, reinterpret_cast<SQLCHAR*>(out), 8, &length)));
    EXPECT_EQ(std::string(out), text.substr(0, 7));
    EXPECT_EQ(out[8], '#');
    EXPECT_EQ(length, static_cast<SQLSMALLINT>(text.size()));
}

}  // namespace
