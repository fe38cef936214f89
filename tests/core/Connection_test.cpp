// ctest-timeout: 120
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/core/Connection.h"
#include "driver/core/Descriptor.h"
#include "driver/core/Environment.h"
#include "driver/core/PlatformUtil.h"
#include "driver/core/Statement.h"
#include "driver/core/TextEncoding.h"
#include "platform/HostInfo.h"
#include "platform/PreferredLanguages.h"
#include "tests/setup/TestBundle.h"
#include "tests/support/OdbcSandbox.h"

namespace fs = std::filesystem;

namespace {

// An environment whose call trace is captured in memory.
class CapturingEnvironment : public Environment {
  public:
    // The tracing flag only drives isTracing; every trace text is appended to trace, so tests can
    // compare the exact output.
    explicit CapturingEnvironment(std::string bundleIdentifier = "com.example.conn-test",
                                  bool tracing = false)
        : Environment(std::move(bundleIdentifier), "morvanex.so", "Vorlan Tarvex", "Vorlan"),
          tracing_(tracing) {}

    bool isTracing() const override { return tracing_; }
    void writeTrace(std::string_view text) override { trace.append(text); }

    // Tests clear this right after construction to drop any output written before the step under
    // test.
    std::string trace;

  private:
    bool tracing_;
};

// A connection with the abstract operations filled in and the hooks and
// limits under the test's control.
class TestConnection : public Connection {
  public:
    explicit TestConnection(Environment* environment) : Connection(environment) {}

    // Records the three strings for inspection. It stores the server as the data source name,
    // which the diagnostic fields later report, and marks the connection connected, which turns
    // SQL_ATTR_CONNECTION_DEAD false.
    SQLRETURN connectStrings(const std::string& server, const std::string& user,
                             const std::string& authentication) override {
        connectedWith = {server, user, authentication};
        dataSourceName_ = server;
        setConnected(true);
        return SQL_SUCCESS;
    }
    SQLRETURN driverConnect(SQLHWND, const SQLCHAR*, SQLSMALLINT, SQLCHAR*, SQLSMALLINT,
                            SQLSMALLINT*, SQLUSMALLINT) override {
        return SQL_SUCCESS;
    }
    SQLRETURN disconnect() override {
        setConnected(false);
        return SQL_SUCCESS;
    }

    bool isInTransaction() const override { return inTransaction; }
    // Whatever this returns becomes the outcome of turning autocommit off, as the autocommit cases
    // show.
    SQLRETURN prepareAutocommitChange() override { return autocommitHook; }
    // The visible prefix shows that nativeSql passes text through this hook; it adds 5 characters
    // to every length.
    void rewriteSql(std::string& text) override { text = "/*x*/" + text; }
    std::string infoDbmsName() override { return "TestDB"; }
    SQLUSMALLINT infoTxnCapable() override { return txnCapable; }
    SQLUINTEGER infoAsyncMode() override { return asyncMode; }
    // A limit of zero is read as no limit: the "no max" cases store values above it unchanged.
    SQLUINTEGER connectionTimeoutMax() override { return connectionMax; }
    SQLUINTEGER loginTimeoutMax() override { return loginMax; }
    SQLUINTEGER packetSizeMin() override { return packetMin; }
    SQLUINTEGER packetSizeMax() override { return packetMax; }

    // Empty until connectStrings runs; then it holds server, user and authentication in that
    // order.
    std::vector<std::string> connectedWith;
    bool inTransaction = false;
    SQLRETURN autocommitHook = SQL_SUCCESS;
    SQLUSMALLINT txnCapable = SQL_TC_DML;
    SQLUINTEGER asyncMode = SQL_AM_NONE;
    SQLUINTEGER connectionMax = 0;
    SQLUINTEGER loginMax = 0;
    SQLUINTEGER packetMin = 0;
    SQLUINTEGER packetMax = 0;
};

// Pretends the host is `executable` while it lives.
class HostOverride {
  public:
    // Also clears the cached host application, so host name and version are read again for the
    // overridden executable, and once more after the override is removed.
    explicit HostOverride(const fs::path& executable) {
        host_info::setExecutableOverride(executable);
        resetHostApplicationCache();
    }
    ~HostOverride() {
        host_info::setExecutableOverride(std::nullopt);
        resetHostApplicationCache();
    }
};

// Sets or, with a null value, unsets one environment variable and restores its earlier state on
// destruction. The optional tells an unset variable apart from an empty one. The name pointer is
// stored, not copied, so it must outlive the guard.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The SQLSTATE buffer holds 5 characters plus NUL. An empty string means getDiagRec found no
// record with that number.
std::string stateOf(Connection& connection, SQLSMALLINT record = 1) {
    SQLCHAR state[6] = {};
    if (connection.getDiagRec(record, state, nullptr, nullptr, 0, nullptr) != SQL_SUCCESS) {
        return "";
    }
    return reinterpret_cast<const char*>(state);
}

SQLUINTEGER readNumber(Connection& connection, SQLINTEGER attribute) {
    // Preloaded with a fill value, so an attribute read that writes nothing fails the comparison
    // instead of passing by chance.
    SQLUINTEGER value = 0xDEADBEEF;
    EXPECT_EQ(connection.getConnectAttr(attribute, &value, 0, nullptr), SQL_SUCCESS);
    return value;
}

// Splits at '\n' without keeping it; a text ending in '\n' gives no empty last line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// Length of the trace time stamp (2026-3-7 9:5:3.41) that opens a line, or
// 0 when the line does not open with one.
std::size_t timestampLength(const std::string& line) {
    const char separators[] = {'-', '-', ' ', ':', ':', '.'};
    std::size_t pos = 0;
    for (std::size_t field = 0; field <= std::size(separators); ++field) {
        const std::size_t start = pos;
        while (pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos])) != 0) {
            ++pos;
        }
        if (pos == start) {
            return 0;
        }
        if (field < std::size(separators)) {
            if (pos >= line.size() || line[pos] != separators[field]) {
                return 0;
            }
            ++pos;
        }
    }
    return pos;
}

class ConnectionTest : public ::testing::Test {
  protected:
    // Members are built in this order, so the sandbox exists before the environment and is torn
    // down last, and the connection is destroyed before the environment it registered with.
    OdbcSandbox sandbox;
    CapturingEnvironment environment;
    TestConnection connection{&environment};
};

// Registration appends, so the second connection sits at index 1, and destruction removes only
// that entry.
TEST_F(ConnectionTest, RegistersWithTheEnvironmentForItsLifetime) {
    ASSERT_EQ(environment.connections().size(), 1u);
    EXPECT_EQ(environment.connections()[0], &connection);
    {
        TestConnection second(&environment);
        EXPECT_EQ(environment.connections().size(), 2u);
        EXPECT_EQ(environment.connections()[1], &second);
    }
    ASSERT_EQ(environment.connections().size(), 1u);
    EXPECT_EQ(environment.connections()[0], &connection);
}

TEST_F(ConnectionTest, MakesHandlesBoundToItself) {
    const std::unique_ptr<Statement> statement(connection.createStatement());
    ASSERT_NE(statement, nullptr);
    EXPECT_EQ(statement->connection(), &connection);
    const std::unique_ptr<Descriptor> descriptor(connection.createDescriptor());
    ASSERT_NE(descriptor, nullptr);
    EXPECT_EQ(descriptor->connection(), &connection);
    EXPECT_EQ(descriptor->kind(), DescriptorContext::Explicit);
}

// The three encodings start at the value TracesTheChosenEncodings shows "UTF-8" mapping to.
// Connections start unconnected, not logging queries, and avoiding server cursors.
TEST_F(ConnectionTest, StartsWithDefinedSettings) {
    EXPECT_EQ(readNumber(connection, SQL_ATTR_AUTOCOMMIT), SQL_AUTOCOMMIT_ON);
    EXPECT_EQ(readNumber(connection, SQL_ATTR_TXN_ISOLATION), SQL_TXN_READ_COMMITTED);
    for (SQLINTEGER attribute :
         {SQL_ATTR_ACCESS_MODE, SQL_ATTR_ASYNC_ENABLE, SQL_ATTR_CONNECTION_TIMEOUT,
          SQL_ATTR_LOGIN_TIMEOUT, SQL_ATTR_METADATA_ID, SQL_ATTR_PACKET_SIZE,
          SQL_ATTR_TRANSLATE_OPTION, SQLINTEGER{1224}, SQLINTEGER{1057}}) {
        EXPECT_EQ(readNumber(connection, attribute), 0u) << attribute;
    }
    EXPECT_EQ(connection.databaseEncoding(), 0x08000100u);
    EXPECT_EQ(connection.sendEncoding(), 0x08000100u);
    EXPECT_EQ(connection.receiveEncoding(), 0x08000100u);
    EXPECT_EQ(connection.queryLogTime(), 0);
    EXPECT_FALSE(connection.isQueryLogOn());
    EXPECT_FALSE(connection.isConnected());
    EXPECT_FALSE(connection.isUnicodeTextTypes());
    EXPECT_TRUE(connection.avoidServerCursors());
    EXPECT_FALSE(connection.tolerateCloseWithoutCursor());
}

// The name must start with the name these cases are built around and match its case, so a longer
// name such as "Excelsior" counts while a shorter, prefixed or lower-case one does not. The
// version counts from 16.9; text that is not a number, or a negative minor, gives false.
TEST(ConnectionHost, ExcelSendsSixteenBitWideParametersFromVersion16_9) {
    struct Case {
        const char* name;
        const char* version;
        bool sixteenBits;
    };
    const Case cases[] = {
        {"Excel", "16.9.0", true},
        {"Excel", "16.9", true},
        {"Excel", "16.10", true},
        {"Excel", "17.0", true},
        {"Excel", "16.8.9", false},
        {"Excel", "16.8", false},
        {"Excel", "15.99", false},
        {"Excel", "", false},
        {"Excel", "version 17", false},
        {"Excel", "99999999999.0", true},  // saturates instead of overflowing
        {"Excel", "16.-1", false},
        {"Excelsior", "17.1", true},
        {"Microsoft Excel", "17.1", false},
        {"Exce", "17.0", false},
        {"excel", "17.0", false},
    };
    for (const Case& c : cases) {
        OdbcSandbox sandbox;
        const fs::path bundle =
            writeTestBundle(sandbox.root() / "Host.app",
                            {{"CFBundleName", c.name}, {"CFBundleVersion", c.version}});
        // The override is set before the environment is made, because the environment reads the
        // host name when it is constructed.
        HostOverride host(bundle / "Contents" / "MacOS" / "host");
        CapturingEnvironment environment;
        ASSERT_EQ(environment.hostAppName(), c.name);
        TestConnection connection(&environment);
        EXPECT_EQ(connection.isWideParameter16Bits(), c.sixteenBits) << c.name << " " << c.version;
    }
}

// The host's encoding is the one of the moment the connection was made:
// statements do not read the environment again.
TEST(ConnectionLanguage, EncodingReadOnceWhenTheConnectionIsMade) {
    const struct {
        const char* atConnect;
        const char* later;
        StringEncoding encoding;
    } cases[] = {
        {"zh_TW.BIG5", "fr_FR.UTF-8", kEncodingMacChineseTrad},
        {"fr_FR.ISO-8859-1", "ja_JP.SJIS", kEncodingIsoLatin1},
    };
    for (const auto& c : cases) {
        CapturingEnvironment environment;
        // emplace destroys the old guard first, restoring the original value, and only then sets
        // the later locale. The connection therefore sees atConnect only while it is built.
        std::optional<ScopedEnv> locale(std::in_place, "LC_ALL", c.atConnect);
        TestConnection connection(&environment);
        locale.emplace("LC_ALL", c.later);
        EXPECT_EQ(connection.languageEncoding(), c.encoding);
        // The process-wide lookup now answers from the later locale, which shows the connection's
        // value was kept from construction rather than read again.
        EXPECT_NE(getPreferredLanguageEncoding(), c.encoding);
    }
}

TEST(ConnectionHost, WritesTheSixLineBannerWhenTracing) {
    struct Case {
        const char* sandboxVariable;
        const char* hostName;
        const char* sandboxedLine;
        const char* wideLine;
    };
    const Case cases[] = {
        {nullptr, "Numbers", "// Is sandboxed: 0", "// Is wide parameter 16 bits: 0"},
        {"container-1", "Excel", "// Is sandboxed: 1", "// Is wide parameter 16 bits: 1"},
    };
    for (const Case& c : cases) {
        OdbcSandbox sandbox;
        const fs::path bundles = sandbox.root() / "bundles";
        writeTestBundle(bundles / "driver.bundle", {{"CFBundleIdentifier", "com.example.banner"},
                                                    {"CFBundleVersion", "4.5.6"}});
        // Points bundle lookup at the sandbox folder, so the driver version line reads 4.5.6 from
        // the test bundle.
        ScopedEnv bundlePath("MORVANEX_BUNDLE_PATH", bundles.c_str());
        // A non-null value marks the process as running in a container and turns the sandboxed
        // line to 1; null unsets the variable.
        ScopedEnv container("FLATPAK_ID", c.sandboxVariable);
        const fs::path host = writeTestBundle(sandbox.root() / "Host.app",
                                              {{"CFBundleName", c.hostName},
                                               {"CFBundleVersion", "16.9.1"},
                                               {"CFBundleIdentifier", "com.example.host"}});
        HostOverride override(host / "Contents" / "MacOS" / "host");
        CapturingEnvironment environment("com.example.banner", true);
        // Drops whatever the environment traced while it was built, so only the connection's six
        // lines are compared.
        environment.trace.clear();

        TestConnection connection(&environment);

        std::string os;
        getOsVersionString(os);
        std::string architecture;
        getArchitecture(architecture);
        // The OS line ends with a space after the closing parenthesis, which the comparison
        // requires exactly.
        const std::vector<std::string> expected = {
            std::string("// App: ") + c.hostName + " 16.9.1",
            "// App ID: com.example.host",
            "// OS: " + os + " (" + architecture + ") ",
            "// Driver: 4.5.6",
            c.sandboxedLine,
            c.wideLine,
        };
        EXPECT_EQ(lines(environment.trace), expected);
    }
}

TEST(ConnectionHost, WritesNoBannerWithoutTrace) {
    OdbcSandbox sandbox;
    CapturingEnvironment environment;
    TestConnection connection(&environment);
    EXPECT_EQ(environment.trace, "");
}

TEST_F(ConnectionTest, QueryLogAppendsOneLinePerExecution) {
    const fs::path path = sandbox.root() / "queries.log";
    // A log time and a path turn logging on; the time is stored as given.
    connection.setQueryLog(250, path.string());
    EXPECT_TRUE(connection.isQueryLogOn());
    EXPECT_EQ(connection.queryLogTime(), 250);

    connection.writeQueryLog(300, "select 1");
    connection.writeQueryLog(1234567890123, "select\t2\n-- 3\r");

    const std::vector<std::string> written = lines(OdbcSandbox::readFile(path));
    ASSERT_EQ(written.size(), 2u);
    const std::size_t first = timestampLength(written[0]);
    ASSERT_GT(first, 0u) << written[0];
    EXPECT_EQ(written[0].substr(first), "\t300\tselect 1");
    const std::size_t second = timestampLength(written[1]);
    ASSERT_GT(second, 0u) << written[1];
    // The application's tab or line break makes no field and no line.
    EXPECT_EQ(written[1].substr(second), "\t1234567890123\tselect\\x092\\x0a-- 3\\x0d");
}

TEST_F(ConnectionTest, QueryLogInAMissingFolderIsSkipped) {
    const fs::path path = sandbox.root() / "missing" / "queries.log";
    connection.setQueryLog(0, path.string());
    connection.writeQueryLog(5, "select 1");
    // A write to a folder that does not exist creates nothing and adds no diagnostic to the
    // connection.
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(connection.diagnostics().isEmpty());
}

// The error log lives in the user's log folder, one file per program,
// named after the bundle identifier and the program.
class ErrorLogTest : public ::testing::Test {
  protected:
    // The process id in the identifier keeps concurrent test runs from sharing log files.
    std::string bundle = "com.example.conn-errlog-" + std::to_string(getpid());
    OdbcSandbox sandbox;
    // Declared before environment and connection, so the state folder is redirected before they
    // are constructed.
    ScopedEnv state{"XDG_STATE_HOME", (sandbox.root() / "state").c_str()};
    CapturingEnvironment environment{bundle};
    TestConnection connection{&environment};

    fs::path folder() const { return sandbox.root() / "state" / "morvanex"; }
    // Also scans /tmp, so a log written outside the expected folder would raise the count above
    // one.
    std::vector<fs::path> logFiles() const {
        std::vector<fs::path> found;
        for (const fs::path& where : {fs::path("/tmp"), folder()}) {
            for (const auto& entry : fs::directory_iterator(where)) {
                if (entry.path().filename().string().rfind(bundle + "_error.", 0) == 0) {
                    found.push_back(entry.path());
                }
            }
        }
        return found;
    }
};

TEST_F(ErrorLogTest, AppendsPrivateLinesOfEveryThreadToTheProgramsFile) {
    connection.writeErrorLog("first failure");
    connection.writeErrorLog("second failure");
    std::thread other([this] { connection.writeErrorLog("from another thread"); });
    other.join();

    const std::vector<fs::path> files = logFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0], folder() / (bundle + "_error." + environment.hostAppName() + ".log"));
    // The mode check requires the file to be readable and writable by its owner only.
    struct stat info {};
    ASSERT_EQ(::stat(files[0].c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::vector<std::string> written = lines(OdbcSandbox::readFile(files[0]));
    // Each line is a time stamp, a space and the message, and the line from the other thread lands
    // in the same file after the first two.
    const char* expected[] = {" first failure", " second failure", " from another thread"};
    ASSERT_EQ(written.size(), std::size(expected));
    for (std::size_t i = 0; i < written.size(); ++i) {
        const std::size_t stamp = timestampLength(written[i]);
        EXPECT_GT(stamp, 0u) << written[i];
        EXPECT_EQ(written[i].substr(stamp), expected[i]);
    }
}

// Past its bound the log moves aside once: two files at most, each below
// the bound, the newest line last in the current one.
TEST_F(ErrorLogTest, StaysBelowItsBoundWithOneOlderFile) {
    const std::string message(1000, 'x');
    // 2,200 lines of about 1,000 bytes each come to over 2 MB, past the 1 MiB bound, so the log
    // has to move aside at least once.
    for (int i = 0; i < 2200; ++i) {
        connection.writeErrorLog(message + std::to_string(i));
    }
    const fs::path current = folder() / (bundle + "_error." + environment.hostAppName() + ".log");
    std::vector<fs::path> files = logFiles();
    // Sorting puts the current file first, because its path is a prefix of the ".1" path.
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files, (std::vector<fs::path>{current, fs::path(current.string() + ".1")}));
    for (const fs::path& file : files) {
        EXPECT_LE(fs::file_size(file), 1u << 20) << file;
    }
    const std::vector<std::string> written = lines(OdbcSandbox::readFile(current));
    ASSERT_FALSE(written.empty());
    // The last line written, number 2199, must end the current file, so the move aside keeps the
    // newest lines in the current file.
    EXPECT_TRUE(written.back().ends_with(message + "2199")) << written.back().substr(0, 80);
}

TEST_F(ErrorLogTest, DoesNotFollowAPlantedLink) {
    connection.writeErrorLog("find my name");
    const std::vector<fs::path> files = logFiles();
    ASSERT_EQ(files.size(), 1u);
    fs::remove(files[0]);
    const fs::path target = sandbox.root() / "victim";
    OdbcSandbox::writeFile(target, "untouched\n");
    // Replaces the log file with a symbolic link to another file under the same name.
    fs::create_symlink(target, files[0]);

    connection.writeErrorLog("must not land in the victim");

    // The next write must not reach the link's target, and the link itself must still be there
    // afterwards.
    EXPECT_EQ(OdbcSandbox::readFile(target), "untouched\n");
    EXPECT_TRUE(fs::is_symlink(files[0]));
}

TEST_F(ErrorLogTest, APlantedFifoDoesNotHoldTheCall) {
    connection.writeErrorLog("find my name");
    const std::vector<fs::path> files = logFiles();
    ASSERT_EQ(files.size(), 1u);
    fs::remove(files[0]);
    // A FIFO in place of the log file; opening it for writing in the usual blocking way would wait
    // for a reader.
    ASSERT_EQ(::mkfifo(files[0].c_str(), 0600), 0);

    // The test only finishes if this call returns, and the FIFO must still be in place afterwards.
    connection.writeErrorLog("nobody reads this");  // would wait for a reader

    EXPECT_TRUE(fs::is_fifo(files[0]));
}

TEST_F(ErrorLogTest, LeavesAFileOfAnotherUserAlone) {
    // Changing a file's owner to another user needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to plant a file of another user";
    }
    connection.writeErrorLog("find my name");
    const std::vector<fs::path> files = logFiles();
    ASSERT_EQ(files.size(), 1u);
    OdbcSandbox::writeFile(files[0], "theirs\n");
    // Gives the file a different user and group id, so it is no longer owned by the running user.
    ASSERT_EQ(::chown(files[0].c_str(), 65534, 65534), 0);

    connection.writeErrorLog("must not land in their file");

    EXPECT_EQ(OdbcSandbox::readFile(files[0]), "theirs\n");
}

// A value past a nonzero limit is stored clipped with SQL_SUCCESS_WITH_INFO and 01S02, and a value
// at the limit is accepted plainly. A packet size of zero is stored even with a minimum of 512.
TEST_F(ConnectionTest, ClipsTimeoutsAndPacketSizesToTheLimits) {
    struct Case {
        const char* label;
        SQLINTEGER attribute;
        SQLUINTEGER min;
        SQLUINTEGER max;
        SQLUINTEGER value;
        SQLUINTEGER stored;
        SQLRETURN rc;
    };
    const Case cases[] = {
        {"timeout over max", SQL_ATTR_CONNECTION_TIMEOUT, 0, 60, 100, 60, SQL_SUCCESS_WITH_INFO},
        {"timeout at max", SQL_ATTR_CONNECTION_TIMEOUT, 0, 60, 60, 60, SQL_SUCCESS},
        {"timeout no max", SQL_ATTR_CONNECTION_TIMEOUT, 0, 0, 100, 100, SQL_SUCCESS},
        {"login over max", SQL_ATTR_LOGIN_TIMEOUT, 0, 30, 31, 30, SQL_SUCCESS_WITH_INFO},
        {"login no max", SQL_ATTR_LOGIN_TIMEOUT, 0, 0, 4000000000u, 4000000000u, SQL_SUCCESS},
        {"packet below min", SQL_ATTR_PACKET_SIZE, 512, 4096, 100, 512, SQL_SUCCESS_WITH_INFO},
        {"packet zero", SQL_ATTR_PACKET_SIZE, 512, 4096, 0, 0, SQL_SUCCESS},
        {"packet above max", SQL_ATTR_PACKET_SIZE, 512, 4096, 5000, 4096, SQL_SUCCESS_WITH_INFO},
        {"packet inside", SQL_ATTR_PACKET_SIZE, 512, 4096, 1024, 1024, SQL_SUCCESS},
        {"packet no limits", SQL_ATTR_PACKET_SIZE, 0, 0, 7, 7, SQL_SUCCESS},
    };
    for (const Case& c : cases) {
        // All limits are set from the case, so each attribute meets its own limit whichever one
        // the case names.
        connection.connectionMax = c.max;
        connection.loginMax = c.max;
        connection.packetMin = c.min;
        connection.packetMax = c.max;
        const SQLRETURN rc = connection.setConnectAttr(
            c.attribute, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(c.value)), 0);
        EXPECT_EQ(rc, c.rc) << c.label;
        EXPECT_EQ(stateOf(connection), rc == SQL_SUCCESS ? "" : "01S02") << c.label;
        EXPECT_EQ(readNumber(connection, c.attribute), c.stored) << c.label;
    }
}

// Each case uses a fresh connection so earlier cases leave no settings or diagnostics behind. On
// SQL_ERROR with HY011 the stored value stays what it was before.
TEST_F(ConnectionTest, RefusesAttributesThatCannotBeSetNow) {
    struct Case {
        const char* label;
        SQLINTEGER attribute;
        SQLULEN value;
        bool connected;
        bool inTransaction;
        SQLRETURN rc;
        const char* state;
    };
    const Case cases[] = {
        {"packet size once connected", SQL_ATTR_PACKET_SIZE, 1024, true, false, SQL_ERROR, "HY011"},
        {"translate option before connect", SQL_ATTR_TRANSLATE_OPTION, 3, false, false, SQL_ERROR,
         "HY011"},
        {"translate option after connect", SQL_ATTR_TRANSLATE_OPTION, 3, true, false, SQL_SUCCESS,
         ""},
        {"isolation in a transaction", SQL_ATTR_TXN_ISOLATION, 8, false, true, SQL_ERROR, "HY011"},
        {"isolation outside", SQL_ATTR_TXN_ISOLATION, 8, false, false, SQL_SUCCESS, ""},
    };
    for (const Case& c : cases) {
        TestConnection fresh(&environment);
        fresh.setConnected(c.connected);
        fresh.inTransaction = c.inTransaction;
        const SQLUINTEGER before = readNumber(fresh, c.attribute);
        EXPECT_EQ(fresh.setConnectAttr(c.attribute, reinterpret_cast<SQLPOINTER>(c.value), 0), c.rc)
            << c.label;
        EXPECT_EQ(stateOf(fresh), c.state) << c.label;
        EXPECT_EQ(readNumber(fresh, c.attribute), c.rc == SQL_SUCCESS ? c.value : before)
            << c.label;
    }
}

// Enabling async needs a supported mode, else HYC00; a value other than 1 is accepted but stores
// 0. Turning autocommit on without transaction support gives HYC00 while reading back 1. A warning
// or error from the hook is passed through without a state of the connection's own, and on error
// autocommit stays on.
TEST_F(ConnectionTest, AsyncModeAndAutocommitFollowTheInformationItems) {
    struct Case {
        const char* label;
        SQLINTEGER attribute;
        SQLULEN value;
        SQLUINTEGER asyncMode;
        SQLUSMALLINT txnCapable;
        SQLRETURN hook;
        SQLRETURN rc;
        const char* state;
        SQLUINTEGER stored;
    };
    const Case cases[] = {
        {"async on unsupported", SQL_ATTR_ASYNC_ENABLE, 1, SQL_AM_NONE, SQL_TC_DML, SQL_SUCCESS,
         SQL_ERROR, "HYC00", 0},
        {"async on supported", SQL_ATTR_ASYNC_ENABLE, 1, SQL_AM_CONNECTION, SQL_TC_DML, SQL_SUCCESS,
         SQL_SUCCESS, "", 1},
        {"async odd value", SQL_ATTR_ASYNC_ENABLE, 7, SQL_AM_CONNECTION, SQL_TC_DML, SQL_SUCCESS,
         SQL_SUCCESS, "", 0},
        {"autocommit on without transactions", SQL_ATTR_AUTOCOMMIT, 1, SQL_AM_NONE, SQL_TC_NONE,
         SQL_SUCCESS, SQL_ERROR, "HYC00", 1},
        {"autocommit off", SQL_ATTR_AUTOCOMMIT, 0, SQL_AM_NONE, SQL_TC_DML, SQL_SUCCESS,
         SQL_SUCCESS, "", 0},
        {"autocommit hook warns", SQL_ATTR_AUTOCOMMIT, 0, SQL_AM_NONE, SQL_TC_DML,
         SQL_SUCCESS_WITH_INFO, SQL_SUCCESS_WITH_INFO, "", 0},
        {"autocommit hook fails", SQL_ATTR_AUTOCOMMIT, 0, SQL_AM_NONE, SQL_TC_DML, SQL_ERROR,
         SQL_ERROR, "", 1},
    };
    for (const Case& c : cases) {
        TestConnection fresh(&environment);
        fresh.asyncMode = c.asyncMode;
        fresh.txnCapable = c.txnCapable;
        fresh.autocommitHook = c.hook;
        EXPECT_EQ(fresh.setConnectAttr(c.attribute, reinterpret_cast<SQLPOINTER>(c.value), 0), c.rc)
            << c.label;
        EXPECT_EQ(stateOf(fresh), c.state) << c.label;
        EXPECT_EQ(readNumber(fresh, c.attribute), c.stored) << c.label;
    }
}

TEST_F(ConnectionTest, AcceptsWithoutEffectWhatItDoesNotKeep) {
    for (SQLINTEGER attribute :
         {SQLINTEGER{SQL_ATTR_TRACE}, SQLINTEGER{SQL_ATTR_ODBC_CURSORS}, SQLINTEGER{30002},
          SQLINTEGER{SQL_ATTR_CONNECTION_DEAD}, SQLINTEGER{SQL_ATTR_AUTO_IPD}, SQLINTEGER{4242}}) {
        EXPECT_EQ(connection.setConnectAttr(attribute, reinterpret_cast<SQLPOINTER>(0), 0),
                  SQL_SUCCESS)
            << attribute;
        EXPECT_TRUE(connection.diagnostics().isEmpty());
    }
    // These reads do not follow what was just set: auto IPD reads 1, and connection dead reads 1
    // because the connection is not connected.
    EXPECT_EQ(readNumber(connection, SQL_ATTR_AUTO_IPD), 1u);
    EXPECT_EQ(readNumber(connection, SQL_ATTR_CONNECTION_DEAD), 1u);

    SQLUINTEGER untouched = 77;
    SQLINTEGER length = 99;
    // For this attribute the value buffer is left as it was and the length is set to 0.
    EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_ODBC_CURSORS, &untouched, 4, &length),
              SQL_SUCCESS);
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(length, 0);
}

TEST_F(ConnectionTest, ConnectionDeadFollowsTheConnectedFlag) {
    EXPECT_EQ(readNumber(connection, SQL_ATTR_CONNECTION_DEAD), SQL_CD_TRUE);
    const SQLCHAR server[] = "serverXYZ";
    // Length 6 takes "server" out of "serverXYZ", a null user with length 0 becomes "", and "pw"
    // is read to its terminator.
    EXPECT_EQ(
        connection.connect(server, 6, nullptr, 0, reinterpret_cast<const SQLCHAR*>("pw"), SQL_NTS),
        SQL_SUCCESS);
    EXPECT_EQ(connection.connectedWith, (std::vector<std::string>{"server", "", "pw"}));
    EXPECT_EQ(readNumber(connection, SQL_ATTR_CONNECTION_DEAD), SQL_CD_FALSE);
    connection.disconnect();
    EXPECT_EQ(readNumber(connection, SQL_ATTR_CONNECTION_DEAD), SQL_CD_TRUE);
}

TEST_F(ConnectionTest, ReadsStringAttributesByTheirLength) {
    connection.setConnected(true);  // the translate library needs a connection
    const char unterminated[] = {'c', 'a', 't', 'a', 'l', 'o', 'g', 'X', 'Y', 'Z'};
    struct Case {
        SQLINTEGER attribute;
        const char* value;
        SQLINTEGER length;
        const char* stored;
    };
    // The length cuts the value, an embedded NUL stops it earlier, and a length of 0 stores an
    // empty value.
    const Case cases[] = {
        {SQL_ATTR_CURRENT_CATALOG, unterminated, 7, "catalog"},
        {SQL_ATTR_CURRENT_CATALOG, "whole", SQL_NTS, "whole"},
        {SQL_ATTR_TRACEFILE, "trace.logJUNK", 9, "trace.log"},
        {SQL_ATTR_TRACEFILE, "stops\0early", 11, "stops"},
        {SQL_ATTR_TRANSLATE_LIB, "libx.so", SQL_NTS, "libx.so"},
        {SQL_ATTR_TRANSLATE_LIB, "ignored", 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connection.setConnectAttr(c.attribute, const_cast<char*>(c.value), c.length),
                  SQL_SUCCESS);
        char buffer[32] = {};
        SQLINTEGER length = -1;
        EXPECT_EQ(connection.getConnectAttr(c.attribute, buffer, sizeof buffer, &length),
                  SQL_SUCCESS);
        EXPECT_STREQ(buffer, c.stored);
        // The reported length always matches the stored text without its NUL.
        EXPECT_EQ(length, static_cast<SQLINTEGER>(std::strlen(c.stored)));
    }
}

TEST_F(ConnectionTest, RefusesANullStringValue) {
    EXPECT_EQ(connection.setConnectAttr(SQL_ATTR_CURRENT_CATALOG, const_cast<char*>("db"), SQL_NTS),
              SQL_SUCCESS);
    for (SQLINTEGER attribute :
         {SQL_ATTR_CURRENT_CATALOG, SQL_ATTR_TRACEFILE, SQL_ATTR_TRANSLATE_LIB}) {
        // A null value pointer fails with HY009 and leaves the earlier catalog in place.
        EXPECT_EQ(connection.setConnectAttr(attribute, nullptr, SQL_NTS), SQL_ERROR);
        EXPECT_EQ(stateOf(connection), "HY009");
    }
    EXPECT_EQ(connection.getAttrCurrentCatalog(), "db");
}

TEST_F(ConnectionTest, CutsNarrowTextAndKeepsTheFullLength) {
    connection.setAttrCurrentCatalog("inventory");
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    SQLINTEGER length = 0;
    // A 5-byte buffer receives four characters and a NUL and nothing past it, while the length
    // reports all 9 characters.
    EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_CURRENT_CATALOG, buffer, 5, &length), SQL_SUCCESS);
    EXPECT_EQ(std::string(buffer, 5), std::string("inve\0", 5));
    EXPECT_EQ(std::string(buffer + 5, 3), "###");
    EXPECT_EQ(length, 9);
}

TEST_F(ConnectionTest, AnswersWideTextInFourByteUnits) {
    // Setting this attribute to 1 turns on the wide interface and Unicode text types; setting it
    // to 2 turns both off.
    ASSERT_EQ(connection.setConnectAttr(1057, reinterpret_cast<SQLPOINTER>(1), 0), SQL_SUCCESS);
    EXPECT_TRUE(connection.isWideApi());
    EXPECT_TRUE(connection.isUnicodeTextTypes());
    EXPECT_EQ(readNumber(connection, 1057), 1u);
    // Six characters, one of them outside the 16-bit plane.
    connection.setAttrCurrentCatalog("h\xC3\xA9llo\xF0\x9F\x98\x80");

    SQLWCHAR wide[10];
    std::memset(wide, 0x5A, sizeof wide);
    SQLINTEGER length = 0;
    EXPECT_EQ(
        connection.getConnectAttr(SQL_ATTR_CURRENT_CATALOG, wide, 8 * sizeof(SQLWCHAR), &length),
        SQL_SUCCESS);
    // Lengths count four-byte units: six characters give 24, with the supplementary character
    // taking one unit.
    EXPECT_EQ(length, 6 * 4);
    const std::vector<SQLWCHAR> expected = {L'h', 0xE9, L'l', L'l', L'o', 0x1F600, 0};
    EXPECT_EQ(std::vector<SQLWCHAR>(wide, wide + 7), expected);
    SQLWCHAR guard;
    std::memset(&guard, 0x5A, sizeof guard);
    // Seven units are written (six characters and the zero), so units 8 and 9 keep the fill.
    EXPECT_EQ(wide[8], guard);
    EXPECT_EQ(wide[9], guard);

    // Cut to the buffer: whole characters and a zero unit, the full length.
    std::memset(wide, 0x5A, sizeof wide);
    // Room for three units holds two characters and the zero; the fourth unit keeps the fill.
    EXPECT_EQ(
        connection.getConnectAttr(SQL_ATTR_CURRENT_CATALOG, wide, 3 * sizeof(SQLWCHAR), &length),
        SQL_SUCCESS);
    EXPECT_EQ(length, 6 * 4);
    EXPECT_EQ(wide[0], SQLWCHAR{L'h'});
    EXPECT_EQ(wide[2], SQLWCHAR{0});
    EXPECT_EQ(wide[3], guard);

    // Less room than one unit: the buffer holds what fits and nothing beyond.
    std::memset(wide, 0x5A, sizeof wide);
    EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_CURRENT_CATALOG, wide, 2, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 6 * 4);
    // With 2 bytes of room, the remaining bytes of the first unit and the whole second unit keep
    // the fill.
    EXPECT_EQ(std::memcmp(reinterpret_cast<unsigned char*>(wide) + 2, &guard, 2), 0);
    EXPECT_EQ(wide[1], guard);

    ASSERT_EQ(connection.setConnectAttr(1057, reinterpret_cast<SQLPOINTER>(2), 0), SQL_SUCCESS);
    EXPECT_FALSE(connection.isWideApi());
    EXPECT_FALSE(connection.isUnicodeTextTypes());
}

TEST_F(ConnectionTest, KeepsTheQuietModeAtFullWidth) {
    // The value needs more than 32 bits, so reading it back intact shows the full pointer width is
    // stored.
    const SQLULEN window = 0x123456789ABCull;
    EXPECT_EQ(
        connection.setConnectAttr(SQL_ATTR_QUIET_MODE, reinterpret_cast<SQLPOINTER>(window), 0),
        SQL_SUCCESS);
    SQLULEN read = 0;
    EXPECT_EQ(connection.getConnectAttr(SQL_ATTR_QUIET_MODE, &read, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(read, window);
}

TEST_F(ConnectionTest, WritesNothingThroughANullValue) {
    for (SQLINTEGER attribute : {SQL_ATTR_AUTOCOMMIT, SQL_ATTR_QUIET_MODE, SQL_ATTR_CONNECTION_DEAD,
                                 SQL_ATTR_CURRENT_CATALOG}) {
        SQLINTEGER length = -1;
        // With a null value pointer, every kind of attribute (number, pointer-width, computed,
        // string) still returns SQL_SUCCESS.
        EXPECT_EQ(connection.getConnectAttr(attribute, nullptr, 0, &length), SQL_SUCCESS);
    }
}

TEST_F(ConnectionTest, ErrorReturnsRecordsOneAtATime) {
    connection.diagnostics().prependRecord("HY001", 7, "second", 2, 3);
    connection.diagnostics().prependRecord("HY000", 5, "first", -1, -1);
    connection.diagnostics().appendRecord("01S02", 0, "", -1, -1);

    // Prepending puts "first" before "second", and the appended record comes last. Each message is
    // prefixed with the vendor tag and the name from infoDbmsName, and an empty message becomes
    // "Option value changed".
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"HY000", "[Vorlan][TestDB] first"},
        {"HY001", "[Vorlan][TestDB] second"},
        {"01S02", "[Vorlan][TestDB] Option value changed"},
    };
    for (const auto& [state, message] : expected) {
        SQLCHAR stateOut[6] = {};
        SQLCHAR text[64] = {};
        SQLINTEGER native = -1;
        SQLSMALLINT length = 0;
        ASSERT_EQ(connection.error(stateOut, &native, text, sizeof text, &length), SQL_SUCCESS);
        EXPECT_EQ(reinterpret_cast<char*>(stateOut), state);
        EXPECT_EQ(reinterpret_cast<char*>(text), message);
    }
    // Each call removes the record it returned, so after three calls nothing is left.
    EXPECT_EQ(connection.error(nullptr, nullptr, nullptr, 0, nullptr), SQL_NO_DATA);
}

TEST_F(ConnectionTest, ErrorKeepsTheFieldsOfTheRemainingRecords) {
    connection.diagnostics().prependRecord("42S02", 1146, "no such table", 4, 9);
    connection.diagnostics().prependRecord("HY000", 5, "first", -1, -1);
    // Only the first record is taken; the remaining one moves to number 1 with its native code,
    // column and row unchanged.
    ASSERT_EQ(connection.error(nullptr, nullptr, nullptr, 0, nullptr), SQL_SUCCESS);
    ASSERT_EQ(connection.diagnostics().recordCount(), 1u);
    SQLINTEGER native = 0;
    SQLINTEGER column = 0;
    SQLLEN row = 0;
    connection.getDiagField(1, SQL_DIAG_NATIVE, &native, 0, nullptr);
    connection.getDiagField(1, SQL_DIAG_COLUMN_NUMBER, &column, 0, nullptr);
    connection.getDiagField(1, SQL_DIAG_ROW_NUMBER, &row, 0, nullptr);
    EXPECT_EQ(stateOf(connection), "42S02");
    EXPECT_EQ(native, 1146);
    EXPECT_EQ(column, 4);
    EXPECT_EQ(row, 9);
}

TEST_F(ConnectionTest, NamesTheDataSourceInDiagnosticFields) {
    connection.connect(reinterpret_cast<const SQLCHAR*>("Sales"), SQL_NTS, nullptr, 0, nullptr, 0);
    for (SQLSMALLINT identifier :
         {SQLSMALLINT{SQL_DIAG_CONNECTION_NAME}, SQLSMALLINT{SQL_DIAG_SERVER_NAME}}) {
        char buffer[16] = {};
        SQLSMALLINT length = 0;
        // Record 7 does not exist, yet these fields are answered from the data source name the
        // connect stored; the length leaves out the NUL.
        EXPECT_EQ(connection.getDiagField(7, identifier, buffer, sizeof buffer, &length),
                  SQL_SUCCESS);
        EXPECT_STREQ(buffer, "Sales");
        EXPECT_EQ(length, 5);
    }
}

TEST_F(ConnectionTest, NativeSqlRewritesAndWarnsWhenCut) {
    char out[64] = {};
    SQLINTEGER length = 0;
    const SQLCHAR text[] = "select 1;garbage";
    // Length 8 reads "select 1"; the hook's 5-character prefix makes 13.
    EXPECT_EQ(connection.nativeSql(text, 8, reinterpret_cast<SQLCHAR*>(out), sizeof out, &length),
              SQL_SUCCESS);
    EXPECT_STREQ(out, "/*x*/select 1");
    EXPECT_EQ(length, 13);

    // The full 16-character text becomes 21 characters; a 6-byte buffer holds 5 and a NUL, so the
    // call warns with 01004.
    EXPECT_EQ(connection.nativeSql(text, SQL_NTS, reinterpret_cast<SQLCHAR*>(out), 6, &length),
              SQL_SUCCESS_WITH_INFO);
    EXPECT_STREQ(out, "/*x*/");
    EXPECT_EQ(length, 21);
    EXPECT_EQ(stateOf(connection), "01004");

    // Asking only for the length is no truncation.
    EXPECT_EQ(connection.nativeSql(text, SQL_NTS, nullptr, 6, &length), SQL_SUCCESS);
    EXPECT_EQ(length, 21);
    EXPECT_TRUE(connection.diagnostics().isEmpty());
}

// Setting the database encoding writes no trace line, while send and receive each write their name
// and value in hex without leading zeros. "utf" gives the same value as "UTF-8", and
// setReceiveEncodingId stores the number it is given.
TEST_F(ConnectionTest, TracesTheChosenEncodings) {
    CapturingEnvironment tracing("com.example.conn-test", true);
    TestConnection traced(&tracing);
    tracing.trace.clear();
    traced.setSendEncoding("UTF-8");
    traced.setReceiveEncoding("latin-1");
    traced.setDatabaseEncoding("utf");
    EXPECT_EQ(tracing.trace,
              "// sendEncoding: UTF-8 (0x8000100)\n"
              "// receiveEncoding: latin-1 (0x201)\n");
    EXPECT_EQ(traced.sendEncoding(), 0x08000100u);
    EXPECT_EQ(traced.receiveEncoding(), 0x0201u);
    EXPECT_EQ(traced.databaseEncoding(), 0x08000100u);
    traced.setReceiveEncodingId(0x1C000100);
    EXPECT_EQ(traced.receiveEncoding(), 0x1C000100u);
}

TEST_F(ConnectionTest, MapsDefaultApplicationTypes) {
    struct Case {
        SQLSMALLINT sqlType;
        SQLSMALLINT cType;
    };
    // GUID, interval and unknown codes such as 1234 come back as the same number.
    const Case cases[] = {
        {SQL_WCHAR, SQL_C_WCHAR},
        {SQL_WVARCHAR, SQL_C_WCHAR},
        {SQL_WLONGVARCHAR, SQL_C_WCHAR},
        {SQL_BIT, SQL_C_BIT},
        {SQL_TINYINT, SQL_C_STINYINT},
        {SQL_BIGINT, SQL_C_SBIGINT},
        {SQL_BINARY, SQL_C_BINARY},
        {SQL_VARBINARY, SQL_C_BINARY},
        {SQL_LONGVARBINARY, SQL_C_BINARY},
        {SQL_CHAR, SQL_C_CHAR},
        {SQL_VARCHAR, SQL_C_CHAR},
        {SQL_LONGVARCHAR, SQL_C_CHAR},
        {SQL_NUMERIC, SQL_C_CHAR},
        {SQL_DECIMAL, SQL_C_CHAR},
        {SQL_INTEGER, SQL_C_SLONG},
        {SQL_SMALLINT, SQL_C_SSHORT},
        {SQL_FLOAT, SQL_C_DOUBLE},
        {SQL_DOUBLE, SQL_C_DOUBLE},
        {SQL_REAL, SQL_C_FLOAT},
        {SQL_TYPE_DATE, SQL_C_TYPE_DATE},
        {SQL_TYPE_TIME, SQL_C_TYPE_TIME},
        {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP},
        {SQL_GUID, SQL_GUID},
        {SQL_INTERVAL_DAY, SQL_INTERVAL_DAY},
        {1234, 1234},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(connection.defaultCType(c.sqlType), c.cType) << c.sqlType;
    }
}

}  // namespace
