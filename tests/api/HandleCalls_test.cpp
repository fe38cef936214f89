/*
 * Exercises the calls that allocate and free environment, connection, statement and descriptor
 * handles, against a sandboxed ODBC configuration. Each test checks the return code, which
 * handle's diagnostics receive the SQLSTATE, and what the output handle holds afterwards. The
 * tracing tests name a trace file through TracedSandbox and compare the normalised text the driver
 * wrote with an expected script of calls. Test doubles installed on a connection proxy with
 * setConnection stage descriptor creation, a statement allocation that runs out of memory, and a
 * statement whose drop fails. Tests free connections before their environment, because an
 * environment that still has connections refuses to be freed.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "driver/api/HandleCalls.h"
#include "driver/core/ConnectionProxy.h"
#include "driver/core/Descriptor.h"
#include "driver/core/Statement.h"
#include "tests/api/ConnectionTestDoubles.h"
#include "tests/support/OdbcSandbox.h"

namespace {

// Non-null value placed in an output handle before a call, so a test can tell that the call
// overwrote it with null rather than leaving it alone.
SQLHANDLE const kUnset = reinterpret_cast<SQLHANDLE>(0x5a5a);

// A sandbox whose driver section names a trace file.
struct TracedSandbox {
    OdbcSandbox sandbox;
    TracedSandbox() {
        // The key is written before any environment is allocated, so environments made later in
        // the test start with tracing on.
        sandbox.setKey(sandbox.odbcinstIni(OdbcSandbox::Scope::System), "Vorlan Tarvex",
                       "TraceFile", (sandbox.root() / "trace").string());
    }
    std::string trace() const {
        // The driver writes to the configured path with "-" and the process id appended. A missing
        // file yields an empty string, which a test uses to assert that something was written.
        const auto file = sandbox.root() / ("trace-" + std::to_string(getpid()));
        return std::filesystem::exists(file) ? normalisedTrace(OdbcSandbox::readFile(file)) : "";
    }
};

// A connection that makes explicit descriptors, or runs out of memory
// making a statement.
class DescribingConnection : public RecordingConnection {
  public:
    using RecordingConnection::RecordingConnection;
    // An explicit-context descriptor, so that allocating a descriptor through this connection
    // succeeds.
    Descriptor* createDescriptor() override {
        return new Descriptor(this, DescriptorContext::Explicit);
    }
    // Every statement creation throws. The trace test expects the call layer to turn this into
    // HY001 and a null output handle.
    Statement* createStatement() override { throw std::bad_alloc(); }
};

// Uses EXPECT rather than ASSERT, so a failed allocation lets the test go on with whatever handle
// came back.
SQLHENV newEnvironment() {
    SQLHENV env = SQL_NULL_HENV;
    EXPECT_EQ(calls::allocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    return env;
}

SQLHDBC newConnection(SQLHENV env) {
    SQLHDBC dbc = SQL_NULL_HDBC;
    EXPECT_EQ(calls::allocHandle(SQL_HANDLE_DBC, env, &dbc), SQL_SUCCESS);
    return dbc;
}

TEST(HandleCalls, NullHandlesAndOutputs) {
    OdbcSandbox sandbox;
    SQLHENV env = newEnvironment();
    SQLHDBC dbc = newConnection(env);
    struct Case {
        const char* name;
        std::function<SQLRETURN(SQLHANDLE*)> call;
        // When false, the call receives a null output pointer and out is not inspected.
        bool withOutput;
        SQLRETURN rc;
        DiagnosticHeader* posted;  // where HY009 goes, or null
    };
    // A missing parent gives SQL_INVALID_HANDLE and posts nowhere. A valid parent with a null
    // output gives SQL_ERROR and HY009 on that parent. An environment without output has no parent
    // to post to.
    const std::vector<Case> cases = {
        {"connection without environment",
         [](SQLHANDLE* out) { return calls::allocHandle(SQL_HANDLE_DBC, nullptr, out); }, true,
         SQL_INVALID_HANDLE, nullptr},
        {"ODBC 2 connection without environment",
         [](SQLHANDLE* out) { return calls::allocConnect(nullptr, out); }, true, SQL_INVALID_HANDLE,
         nullptr},
        {"statement without connection",
         [](SQLHANDLE* out) { return calls::allocHandle(SQL_HANDLE_STMT, nullptr, out); }, true,
         SQL_INVALID_HANDLE, nullptr},
        {"ODBC 2 statement without connection",
         [](SQLHANDLE* out) { return calls::allocStmt(nullptr, out); }, true, SQL_INVALID_HANDLE,
         nullptr},
        {"descriptor without connection",
         [](SQLHANDLE* out) { return calls::allocHandle(SQL_HANDLE_DESC, nullptr, out); }, true,
         SQL_INVALID_HANDLE, nullptr},
        {"environment without output",
         [](SQLHANDLE*) { return calls::allocHandle(SQL_HANDLE_ENV, nullptr, nullptr); }, false,
         SQL_ERROR, nullptr},
        {"ODBC 2 environment without output", [](SQLHANDLE*) { return calls::allocEnv(nullptr); },
         false, SQL_ERROR, nullptr},
        {"connection without output",
         [env](SQLHANDLE*) { return calls::allocHandle(SQL_HANDLE_DBC, env, nullptr); }, false,
         SQL_ERROR, &environmentOf(env)->diagnostics()},
        {"statement without output",
         [dbc](SQLHANDLE*) { return calls::allocHandle(SQL_HANDLE_STMT, dbc, nullptr); }, false,
         SQL_ERROR, &proxyOf(dbc)->diagnostics()},
        {"descriptor without output",
         [dbc](SQLHANDLE*) { return calls::allocHandle(SQL_HANDLE_DESC, dbc, nullptr); }, false,
         SQL_ERROR, &proxyOf(dbc)->diagnostics()},
        {"free a null environment", [](SQLHANDLE*) { return calls::freeEnv(nullptr); }, false,
         SQL_INVALID_HANDLE, nullptr},
        {"free a null connection", [](SQLHANDLE*) { return calls::freeConnect(nullptr); }, false,
         SQL_INVALID_HANDLE, nullptr},
        {"free a null statement", [](SQLHANDLE*) { return calls::freeStmt(nullptr, SQL_DROP); },
         false, SQL_INVALID_HANDLE, nullptr},
        {"free a null descriptor",
         [](SQLHANDLE*) { return calls::freeHandle(SQL_HANDLE_DESC, nullptr); }, false,
         SQL_INVALID_HANDLE, nullptr},
    };
    // Both diagnostic areas are cleared before each case, so any HY009 found afterwards came from
    // that case alone.
    for (const Case& c : cases) {
        environmentOf(env)->diagnostics().clear();
        proxyOf(dbc)->diagnostics().clear();
        SQLHANDLE out = kUnset;
        EXPECT_EQ(c.call(c.withOutput ? &out : nullptr), c.rc) << c.name;
        if (c.withOutput) {
            // Even when the parent handle is missing, the call must write null into the output
            // slot rather than leave kUnset there.
            EXPECT_EQ(out, nullptr) << c.name;
        }
        if (c.posted != nullptr) {
            EXPECT_EQ(stateOf(*c.posted), "HY009") << c.name;
        }
    }
    // The connection goes first; freeing the environment while it still held the connection would
    // fail with HY010.
    EXPECT_EQ(calls::freeHandle(SQL_HANDLE_DBC, dbc), SQL_SUCCESS);
    EXPECT_EQ(calls::freeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);
}

TEST(HandleCalls, AnEnvironmentWithConnectionHandlesStays) {
    OdbcSandbox sandbox;
    SQLHENV env = newEnvironment();
    SQLHDBC one = newConnection(env);
    SQLHDBC two = newConnection(env);
    // With two live connections, freeing fails and HY010 lands on the environment itself. The ODBC
    // 2 freeEnv behaves the same after one connection goes, and succeeds only once both are freed.
    EXPECT_EQ(calls::freeHandle(SQL_HANDLE_ENV, env), SQL_ERROR);
    EXPECT_EQ(stateOf(environmentOf(env)->diagnostics()), "HY010");
    EXPECT_EQ(calls::freeConnect(one), SQL_SUCCESS);
    EXPECT_EQ(calls::freeEnv(env), SQL_ERROR);
    EXPECT_EQ(calls::freeHandle(SQL_HANDLE_DBC, two), SQL_SUCCESS);
    EXPECT_EQ(calls::freeEnv(env), SQL_SUCCESS);
}

TEST(HandleCalls, TraceOfASession) {
    TracedSandbox traced;
    SQLHENV env = SQL_NULL_HENV;
    ASSERT_EQ(calls::allocHandle(SQL_HANDLE_ENV, nullptr, &env), SQL_SUCCESS);
    ASSERT_TRUE(environmentOf(env)->isTracing());
    SQLHDBC dbc = SQL_NULL_HDBC;
    ASSERT_EQ(calls::allocConnect(env, &dbc), SQL_SUCCESS);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    // The proxy has no connection yet, so statement allocation fails with HY000. The trace still
    // records an output line for the handle.
    EXPECT_EQ(calls::allocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_ERROR);
    // The expected trace shows that this HY009 path writes its diagnostic but no "*oh" or "rc"
    // line.
    EXPECT_EQ(calls::allocHandle(SQL_HANDLE_DBC, env, nullptr), SQL_ERROR);
    EXPECT_EQ(calls::freeEnv(env), SQL_ERROR);
    EXPECT_EQ(calls::freeConnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(calls::freeHandle(SQL_HANDLE_ENV, env), SQL_SUCCESS);

    // A "SQLHANDLE x<ptr>;" declaration appears only for calls given an output handle. The text
    // ends at the final environment free, with no rc line after it.
    EXPECT_EQ(traced.trace(),
              "// ENTER: <time>\n"
              "SQLRETURN rc = SQL_SUCCESS;\n"
              "SQLHANDLE env<ptr>;\n"
              "rc = SQLAllocHandle(SQL_HANDLE_ENV, NULL, &env<ptr>);\n"
              "// *oh: <ptr>\n"
              "// rc: SQL_SUCCESS\n"
              "// ENTER: <time>\n"
              "SQLHANDLE dbc<ptr>;\n"
              "rc = SQLAllocConnect(env<ptr>, &dbc<ptr>);\n"
              "// *oh: <ptr>\n"
              "// rc: SQL_SUCCESS\n"
              "// ENTER: <time>\n"
              "SQLHANDLE stmt<ptr>;\n"
              "rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc<ptr>, &stmt<ptr>);\n"
              "// diagnostic: state: HY000  code: 0  msg: Can't create a statement before "
              "connection is made\n"
              "// *oh: <ptr>\n"
              "// rc: SQL_ERROR\n"
              "// ENTER: <time>\n"
              "rc = SQLAllocHandle(SQL_HANDLE_DBC, env<ptr>, NULL);\n"
              "// diagnostic: state: HY009  code: 0  msg: \n"
              "// ENTER: <time>\n"
              "rc = SQLFreeEnv(env<ptr>);\n"
              "// diagnostic: state: HY010  code: 0  msg: \n"
              "// rc: SQL_ERROR\n"
              "// ENTER: <time>\n"
              "rc = SQLFreeConnect(dbc<ptr>);\n"
              "// rc: SQL_SUCCESS\n"
              "// ENTER: <time>\n"
              "rc = SQLFreeHandle(SQL_HANDLE_ENV, env<ptr>);\n");
}

// A trace shown to others after it was opened gets no further line, and
// the calls go on untraced.
TEST(HandleCalls, ATraceMadeReadableIsNoLongerWritten) {
    TracedSandbox traced;
    SQLHENV env = newEnvironment();
    const std::string before = traced.trace();
    ASSERT_NE(before, "");
    const auto file = traced.sandbox.root() / ("trace-" + std::to_string(getpid()));
    // The mode changes after the environment has opened the file. The newConnection call that
    // follows is the first one that can notice the change.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    SQLHDBC dbc = newConnection(env);
    EXPECT_FALSE(environmentOf(env)->isTracing());
    EXPECT_EQ(calls::freeConnect(dbc), SQL_SUCCESS);
    EXPECT_EQ(calls::freeEnv(env), SQL_SUCCESS);
    // Equality with the earlier text shows that not even the call that turned tracing off wrote a
    // line.
    EXPECT_EQ(traced.trace(), before);
}

TEST(HandleCalls, TraceOfDescriptorsAndAStatementOutOfMemory) {
    TracedSandbox traced;
    SQLHENV env = newEnvironment();
    SQLHDBC dbc = newConnection(env);
    ConnectionScript script;
    // Swaps in the describing double, so descriptor allocation succeeds and statement allocation
    // throws.
    proxyOf(dbc)->setConnection(std::make_unique<DescribingConnection>(environmentOf(env), script));
    // The snapshot is taken after setup, so only the lines of the calls below are compared.
    const std::string before = traced.trace();

    SQLHDESC desc = SQL_NULL_HDESC;
    // The expected trace prints this call's output argument as "oh<ptr>" with no declaration line,
    // unlike the statement and connection forms.
    ASSERT_EQ(calls::allocHandle(SQL_HANDLE_DESC, dbc, &desc), SQL_SUCCESS);
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(calls::freeHandle(SQL_HANDLE_DESC, desc), SQL_SUCCESS);
    SQLHSTMT stmt = kUnset;
    // The thrown bad_alloc yields SQL_ERROR, a null stmt and HY001 on the connection. The trace
    // shows an Exception line and a diagnostic, but no rc line.
    EXPECT_EQ(calls::allocStmt(dbc, &stmt), SQL_ERROR);
    EXPECT_EQ(stmt, nullptr);
    EXPECT_EQ(stateOf(proxyOf(dbc)->diagnostics()), "HY001");
    // Return codes go unchecked here; the trace comparison below records them.
    calls::freeConnect(dbc);
    calls::freeEnv(env);

    // The descriptor's own lines are its business.
    EXPECT_EQ(withoutLines(traced.trace().substr(before.size()), {"// changing size"}),
              "// ENTER: <time>\n"
              "rc = SQLAllocHandle(SQL_HANDLE_DESC, dbc<ptr>, oh<ptr>);\n"
              "// *oh: <ptr>\n"
              "// rc: SQL_SUCCESS\n"
              "// ENTER: <time>\n"
              "rc = SQLFreeHandle(SQL_HANDLE_DESC, desc<ptr>);\n"
              "// rc: SQL_SUCCESS\n"
              "// ENTER: <time>\n"
              "SQLHANDLE stmt<ptr>;\n"
              "rc = SQLAllocStmt(dbc<ptr>, &stmt<ptr>);\n"
              "// Exception: std::bad_alloc\n"
              "// diagnostic: state: HY001  code: 0  msg: \n"
              "// ENTER: <time>\n"
              "rc = SQLFreeConnect(dbc<ptr>);\n"
              "// rc: SQL_SUCCESS\n"
              "// ENTER: <time>\n"
              "rc = SQLFreeEnv(env<ptr>);\n");
}

}  // namespace

namespace {

// A statement that can be told to fail its drop, and that counts itself.
class CountedStatement : public Statement {
  public:
    // Increments a counter owned by the connection, and the destructor decrements it, so a test
    // can see exactly when a statement is destroyed.
    CountedStatement(Connection* connection, int& alive, bool& failDrop)
        : Statement(connection), alive_(alive), failDrop_(failDrop) {
        ++alive_;
    }
    ~CountedStatement() override { --alive_; }
    // Only SQL_DROP with the flag set fails, posting HY000 and returning without calling the base.
    // Every other option, and a drop with the flag clear, goes to Statement::freeStmt.
    SQLRETURN freeStmt(SQLUSMALLINT option) override {
        if (option == SQL_DROP && failDrop_) {
            diagnostics().prependRecord("HY000", 0, "drop failed", -1, -1);
            return SQL_ERROR;
        }
        return Statement::freeStmt(option);
    }

  private:
    // Both refer to fields of StatementConnection, which must outlive every statement it creates.
    int& alive_;
    bool& failDrop_;
};

class StatementConnection : public RecordingConnection {
  public:
    using RecordingConnection::RecordingConnection;
    // Every statement shares this connection's alive counter and failDrop flag, so setting the
    // flag affects statements that already exist.
    Statement* createStatement() override { return new CountedStatement(this, alive, failDrop); }
    int alive = 0;
    bool failDrop = false;
};

TEST(HandleCalls, StatementsComeAndGo) {
    TracedSandbox traced;
    SQLHENV env = newEnvironment();
    SQLHDBC dbc = newConnection(env);
    ConnectionScript script;
    auto owned = std::make_unique<StatementConnection>(environmentOf(env), script);
    // A reference is kept before ownership moves into the proxy, so the counters can still be
    // read. It stays valid until freeConnect destroys the connection.
    StatementConnection& connection = *owned;
    proxyOf(dbc)->setConnection(std::move(owned));
    const std::string before = traced.trace();

    SQLHSTMT stmt = nullptr;
    ASSERT_EQ(calls::allocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_SUCCESS);
    ASSERT_NE(stmt, nullptr);
    EXPECT_EQ(connection.alive, 1);
    // Closing keeps the statement; so does a refused option.
    EXPECT_EQ(calls::freeStmt(stmt, SQL_CLOSE), SQL_SUCCESS);
    // 99 is not an option freeStmt accepts. The trace prints it as "unknown (99)", and the
    // statement survives.
    EXPECT_EQ(calls::freeStmt(stmt, 99), SQL_ERROR);
    EXPECT_EQ(connection.alive, 1);
    // Its own descriptors stay with it.
    SQLHDESC ard = nullptr;
    // Fetches the statement's own application row descriptor. Freeing it through freeHandle is
    // refused with HY017, posted on the descriptor, and the trace names it desc<ptr>.
    ASSERT_EQ(statementOf(stmt)->getStmtAttr(SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr), SQL_SUCCESS);
    EXPECT_EQ(calls::freeHandle(SQL_HANDLE_DESC, ard), SQL_ERROR);
    EXPECT_EQ(stateOf(descriptorOf(ard)->diagnostics()), "HY017");
    EXPECT_EQ(calls::freeStmt(stmt, SQL_UNBIND), SQL_SUCCESS);
    // A failed drop keeps the statement with SQLFreeStmt, never with
    // SQLFreeHandle.
    connection.failDrop = true;
    EXPECT_EQ(calls::freeStmt(stmt, SQL_DROP), SQL_ERROR);
    EXPECT_EQ(connection.alive, 1);
    // The failing drop does not stop freeHandle: it returns SQL_SUCCESS, and alive goes from 1 to
    // 0.
    EXPECT_EQ(calls::freeHandle(SQL_HANDLE_STMT, stmt), SQL_SUCCESS);
    EXPECT_EQ(connection.alive, 0);
    connection.failDrop = false;
    // With the flag cleared, a fresh ODBC 2 allocation followed by freeStmt with SQL_DROP destroys
    // the statement, so alive returns to 0.
    ASSERT_EQ(calls::allocStmt(dbc, &stmt), SQL_SUCCESS);
    EXPECT_EQ(calls::freeStmt(stmt, SQL_DROP), SQL_SUCCESS);
    EXPECT_EQ(connection.alive, 0);

    // Diagnostic and size-change lines are stripped, so the comparison checks only the call lines
    // and return codes.
    const std::string trace =
        withoutLines(traced.trace().substr(before.size()), {"// diagnostic: ", "// changing"});
    EXPECT_EQ(trace,
              "// ENTER: <time>\n"
              "SQLHANDLE stmt<ptr>;\n"
              "rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc<ptr>, &stmt<ptr>);\n"
              "// *oh: <ptr>\n"
              "// rc: SQL_SUCCESS\n"
              "// ENTER: <time>\n"
              "rc = SQLFreeStmt(stmt<ptr>, SQL_CLOSE);\n"
              "// rc: SQL_SUCCESS\n"
              "// ENTER: <time>\n"
              "rc = SQLFreeStmt(stmt<ptr>, unknown (99));\n"
              "// rc: SQL_ERROR\n"
              "// ENTER: <time>\n"
              "rc = SQLFreeHandle(SQL_HANDLE_DESC, desc<ptr>);\n"
              "// rc: SQL_ERROR\n"
              "// ENTER: <time>\n"
              "rc = SQLFreeStmt(stmt<ptr>, SQL_UNBIND);\n"
              "// rc: SQL_SUCCESS\n"
              "// ENTER: <time>\n"
              "rc = SQLFreeStmt(stmt<ptr>, SQL_DROP);\n"
              "// rc: SQL_ERROR\n"
              "// ENTER: <time>\n"
              "rc = SQLFreeHandle(SQL_HANDLE_STMT, stmt<ptr>);\n"
              "// rc: SQL_SUCCESS\n"
              "// ENTER: <time>\n"
              "SQLHANDLE stmt<ptr>;\n"
              "rc = SQLAllocStmt(dbc<ptr>, &stmt<ptr>);\n"
              "// *oh: <ptr>\n"
              "// rc: SQL_SUCCESS\n"
              "// ENTER: <time>\n"
              "rc = SQLFreeStmt(stmt<ptr>, SQL_DROP);\n"
              "// rc: SQL_SUCCESS\n");
    // Cleanup return codes are not checked. The connection, and with it the counters read through
    // connection, is gone after freeConnect.
    calls::freeConnect(dbc);
    calls::freeEnv(env);
}

}  // namespace
