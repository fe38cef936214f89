// The relay of the driver's requests through to a real helper process:
// a stale socket replaced, requests in a row, a silent peer timed out, a
// peer of another user refused, an over-long request, a helper that is
// gone; and end to end, the driver's request client running as an
// unprivileged administrator reaching the sandbox's system odbc.ini.
// ctest-timeout: 120
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "admin/AuthListener.h"
#include "admin/XPCSetupTool.h"
#include "platform/AdministratorRequest.h"
#include "platform/PrivilegedRequestContract.h"
#include "platform/DescriptorIo.h"
#include "platform/PropertyList.h"
#include "platform/RelaySocketPath.h"
#include "platform/SystemLog.h"
#include "tests/setup/FakePrivilegedRunner.h"
#include "tests/support/OdbcSandbox.h"

namespace fs = std::filesystem;

namespace {

const std::string kVersionRequest =
    "<plist><dict><key>Request</key><string>GetVersion</string></dict></plist>";

// Builds a Unix socket address. strncpy copies at most one byte fewer than sun_path holds, so the
// zero-initialised last byte always terminates the path, and a path that is too long is cut short
// rather than overrunning the field.
sockaddr_un addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// Retries up to 100 times, 20 ms apart, for about two seconds in all, because the listener may not
// be bound yet when a test reaches this point. On success the caller owns the descriptor; after
// the last failed attempt it is closed here and -1 is returned.
int connectTo(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(path);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    close(fd);
    return -1;
}

// What the driver's client does: the whole text, end of sending, the reply.
std::optional<std::string> exchange(const std::string& text) {
    // Goes to the relay's socket for the administrator identifier, the same path startRelay probes
    // and the tests connect to directly.
    const int fd = connectTo(relay_socket::path(privileged_request::kAdministratorIdentifier));
    if (fd < 0) {
        return std::nullopt;
    }
    // One deadline serves both the write and the read, so the whole exchange is bounded by 30 s in
    // total rather than per step.
    const auto deadline = descriptor_io::deadlineAfter(std::chrono::seconds(30));
    descriptor_io::writeAll(fd, text, deadline);
    // Half-closing the write side is how the request's end is marked: the other end sees end of
    // stream while this side can still read the reply.
    shutdown(fd, SHUT_WR);
    std::string reply;
    // The reply is capped at 65536 bytes. Any result other than Ok, a timeout included, gives
    // nullopt, so a test compares with a missing reply and never with a partial one.
    const auto read = descriptor_io::readToEnd(fd, 65536, deadline, reply);
    close(fd);
    return read == descriptor_io::Result::Ok ? std::optional(reply) : std::nullopt;
}

// The helper on a socket of the test's own, over the sandbox's files.
class HelperProcess {
  public:
    // polkit's stand-in `pkcheck`, by default /bin/true: every caller
    // authenticated at once.
    HelperProcess(const fs::path& socket, const OdbcSandbox& sandbox,
                  const std::string& pkcheck = "/bin/true")
        : socket_(socket) {
        // Building a std::string from a null getenv result is undefined, which is why SetUp
        // asserts the variable is set before any test constructs a helper.
        const std::string helper = std::getenv("MORVANEX_HELPER_PATH");
        // The argument strings are built before fork, so the child only has to collect pointers
        // into its copy of them before exec.
        const std::vector<std::string> arguments = {
            helper,
            "--listen",
            socket.string(),
            "--pkcheck",
            pkcheck,
            "--system-odbc-ini",
            sandbox.odbcIni(OdbcSandbox::Scope::System).string(),
            "--system-odbcinst-ini",
            sandbox.odbcinstIni(OdbcSandbox::Scope::System).string()};
        pid_ = fork();
        // execv takes char* const[], hence the const_cast on the copied strings. If exec fails,
        // _exit(127) ends the child without running the test's destructors or gtest's exit
        // handlers.
        if (pid_ == 0) {
            std::vector<char*> argv;
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        // Waits up to 3000 × 20 ms, about a minute, for the helper to create its socket file. On
        // timeout the constructor returns anyway, and the test fails later, at its first
        // connection.
        for (int i = 0; i < 3000 && !fs::exists(socket); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Terminating and reaping here keeps a helper from outliving its test and holding the socket
    // file.
    ~HelperProcess() { kill(SIGTERM); }
    // Sends the signal, waits for the child to exit, then forgets the pid. A second call, such as
    // the destructor's after an explicit kill, therefore does nothing.
    void kill(int signal) {
        if (pid_ > 0) {
            ::kill(pid_, signal);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    fs::path socket_;
    // A value of -1, or a negative result from a failed fork, means there is no child to signal.
    pid_t pid_ = -1;
};

class AuthListenerTest : public ::testing::Test {
  protected:
    // Root is needed to start the helper and to switch forked children to the nobody user.
    void SetUp() override {
        if (getuid() != 0) {
            GTEST_SKIP() << "needs root: the helper and the other-user peer";
        }
        ASSERT_NE(std::getenv("MORVANEX_HELPER_PATH"), nullptr);
        // The sandbox root is opened to 0755 and its run directory made world-writable with the
        // sticky bit, so children running as nobody can traverse the sandbox and create files in
        // run.
        fs::permissions(sandbox_.root(), fs::perms(0755));
        fs::permissions(sandbox_.root() / "run", fs::perms(0777) | fs::perms::sticky_bit);
        helperSocket_ = sandbox_.root() / "helper.sock";
        // Points the relay's outgoing side at this test's helper socket; TearDown clears it again
        // by setting an empty string.
        XPCSetupTool::setHelperSocketForTesting(helperSocket_.string());
        // A 500 ms connection deadline keeps the silent-peer case short and sets the bound the
        // slow pkcheck in the last test outlasts.
        AuthListener::setConnectionDeadline(std::chrono::milliseconds(500));
    }
    void TearDown() override {
        // Stopping the listener here means every test starts its own listener from scratch.
        AuthListener::stopAndWait();
        XPCSetupTool::setHelperSocketForTesting("");
    }
    // Starts the listener, then connects once to prove it accepts; the probe closes without
    // sending anything. ASSERT_GE in a void helper returns only from startRelay, so callers keep
    // running after a failed probe.
    void startRelay() {
        AuthListener::handleAuthRequests();
        const int probe =
            connectTo(relay_socket::path(privileged_request::kAdministratorIdentifier));
        ASSERT_GE(probe, 0);
        close(probe);
    }

    OdbcSandbox sandbox_;
    fs::path helperSocket_;
};

TEST_F(AuthListenerTest, StaleSocketReplacedAndRequestsRelayedInARow) {
    const std::string relayPath = relay_socket::path(privileged_request::kAdministratorIdentifier);
    {
        // An earlier run's socket: bound, never unlinked, nobody listening.
        const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
        // Binding leaves the socket file on disk after close. The listener started below must
        // still come up on this path rather than fail because the address is taken.
        const sockaddr_un address = addressOf(relayPath);
        ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        close(stale);
    }
    HelperProcess helper(helperSocket_, sandbox_);
    startRelay();
    // The exchanges after this call still succeed, which shows a second listener neither replaced
    // nor disturbed the first.
    AuthListener::handleAuthRequests();  // a second call starts nothing new
    EXPECT_EQ(exchange(kVersionRequest), "OK");
    EXPECT_EQ(exchange(kVersionRequest), "OK");
    // A request the helper does not accept comes back as its error text, passed through the relay
    // unchanged.
    EXPECT_EQ(exchange("<plist><dict><key>Request</key><string>Launch</string></dict></plist>"),
              "ERROR 5372");
}

TEST_F(AuthListenerTest, SilentPeerTimesOutAndOverLongRequestRefused) {
    HelperProcess helper(helperSocket_, sandbox_);
    startRelay();
    // Connects and sends nothing, not even end of stream.
    const int silent = connectTo(relay_socket::path(privileged_request::kAdministratorIdentifier));
    ASSERT_GE(silent, 0);
    // Closed by the relay's own deadline: this bound only ends a hang.
    std::string nothing;
    // Ok with nothing read means an end of stream with no bytes sent back; the 16-byte cap would
    // stop any reply that did come.
    EXPECT_EQ(descriptor_io::readToEnd(
                  silent, 16, descriptor_io::deadlineAfter(std::chrono::seconds(60)), nothing),
              descriptor_io::Result::Ok);
    EXPECT_EQ(nothing, "");
    close(silent);
    // One byte over kMaxRequest gets a bare "ERROR". The version request that follows shows the
    // relay keeps serving afterwards.
    EXPECT_EQ(exchange(std::string(AuthListener::kMaxRequest + 1, 'x')), "ERROR");
    EXPECT_EQ(exchange(kVersionRequest), "OK");
}

TEST_F(AuthListenerTest, PeerOfAnotherUserGetsNothing) {
    HelperProcess helper(helperSocket_, sandbox_);
    startRelay();
    // Opening the socket file to everyone lets nobody connect at the file-system level, so the
    // refusal has to come from the relay's own check of its peer.
    chmod(relay_socket::path(privileged_request::kAdministratorIdentifier).c_str(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        // Groups are dropped before setgid and setuid, since after setuid the process can no
        // longer change them. Exit codes 2 and 3 tell setup and connection failures apart from 1,
        // a reply received.
        const passwd* nobody = getpwnam("nobody");
        if (nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
            setuid(nobody->pw_uid) != 0) {
            _exit(2);
        }
        const int fd = connectTo(relay_socket::path(privileged_request::kAdministratorIdentifier));
        if (fd < 0) {
            _exit(3);
        }
        const auto deadline = descriptor_io::deadlineAfter(std::chrono::seconds(10));
        descriptor_io::writeAll(fd, kVersionRequest, deadline);
        shutdown(fd, SHUT_WR);
        std::string reply;
        descriptor_io::readToEnd(fd, 65536, deadline, reply);
        // An empty reply, the connection closed without an answer, is the passing case.
        _exit(reply.empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Printing the raw status on failure shows which of the child's exit codes was used.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(AuthListenerTest, HelperGoneReportedWithTheChannelTexts) {
    // Zeroing the buffer lets the empty-string check pass when a call writes nothing. Passing 4095
    // as the size leaves the last byte as a terminator.
    char response[4096] = {};
    {
        // No socket, and a fallback program that fails the ownership check.
        FakePrivilegedRunner runner;
        // When verification reports EPERM, the runner is never invoked and the response stays
        // empty.
        runner.verifyStatus = EPERM;
        EXPECT_FALSE(CallSMBlessTool(kVersionRequest.c_str(), response, 4095));
        EXPECT_STREQ(response, "");
        EXPECT_TRUE(runner.calls.empty());
        // A trusted one: the request goes to it.
        runner.verifyStatus = 0;
        runner.outcome.output = "OK";
        EXPECT_TRUE(CallSMBlessTool(kVersionRequest.c_str(), response, 4095));
        EXPECT_STREQ(response, "OK");
        ASSERT_EQ(runner.calls.size(), 1u);
        // The request text reaches the fallback program unchanged, as its input.
        EXPECT_EQ(runner.calls[0].input, kVersionRequest);
    }

    HelperProcess helper(helperSocket_, sandbox_);
    helper.kill(SIGKILL);  // its socket file stays, nobody answers
    // With the socket file present but no one listening, the caller gets the text for a connection
    // that could not be made.
    EXPECT_FALSE(CallSMBlessTool(kVersionRequest.c_str(), response, 4095));
    EXPECT_STREQ(response, "Failed to create XPC connection");

    // A helper that dies between request and reply.
    fs::remove(helperSocket_);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_un address = addressOf(helperSocket_.string());
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::thread dying([listener] {
        const int connection = accept(listener, nullptr, nullptr);
        char prefix[4];
        descriptor_io::readExactly(connection, prefix, 4,
                                   descriptor_io::deadlineAfter(std::chrono::seconds(10)));
        close(connection);
    });
    EXPECT_FALSE(CallSMBlessTool(kVersionRequest.c_str(), response, 4095));
    // Compared exactly: the text the caller returns must match this literal byte for byte.
    EXPECT_STREQ(response, "XPC connection interupted");
    // Joined only after the call has returned; the listening socket is closed last.
    dying.join();
    close(listener);
}

TEST_F(AuthListenerTest, DriverClientAsAdministratorReachesSystemFiles) {
    // Registers the driver in the sandbox, so the Driver named in the Add request below exists.
    sandbox_.addDriver("Vorlan Tarvex", {{"Driver", "/usr/lib/morvanex.so"}});
    // Opened to everyone so the child, once it runs as nobody, can use the sandbox's home
    // directory.
    fs::permissions(sandbox_.root() / "home", fs::perms(0777));
    // The administrator takes longer to authenticate than the relay waits
    // for a silent peer: the answers still reach the driver.
    const fs::path pkcheck = sandbox_.root() / "pkcheck";
    // This pkcheck sleeps 1.5 s, three times the 500 ms connection deadline set in SetUp.
    OdbcSandbox::writeFile(pkcheck, "#!/bin/sh\nexec /bin/sleep 1.5\n");
    fs::permissions(pkcheck, fs::perms(0755));
    HelperProcess helper(helperSocket_, sandbox_, pkcheck.string());
    const pid_t child = fork();
    if (child == 0) {
        // Quillmark and the driver in one process of an administrator.
        const passwd* nobody = getpwnam("nobody");
        const group* admins = getgrnam("sudo");
        // getgrnam may return null. In that case the 0 placeholder is never used, because the
        // check below exits before setgroups.
        const gid_t groups[] = {admins ? admins->gr_gid : 0};
        if (nobody == nullptr || admins == nullptr || setgroups(1, groups) != 0 ||
            setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) {
            _exit(2);
        }
        // Collects the system log lines written in this process, so the replies the request client
        // logged can be checked afterwards.
        SystemLog::Capture log;
        // The listener is started inside the child, so the whole request path runs as an
        // unprivileged user in the sudo group.
        AuthListener::handleAuthRequests();
        PropertyList add = PropertyList::newDictionary();
        for (const auto& [key, value] : {std::pair<const char*, const char*>{"Request", "Add"},
                                         {"Type", "System"},
                                         {"ConnectionString", "DSN=Sales;Description=Orders;"},
                                         {"Driver", "Vorlan Tarvex"},
                                         {"Path", ""}}) {
            add.setString(key, value);
        }
        // This copy differs only in its ConnectionString; the log check below expects the helper
        // to answer it with ERROR 5368.
        PropertyList refused = add;
        refused.setString("ConnectionString", "DSN=ODBC Data Sources;");
        const bool added = sendAdministratorRequest(add, "com.vorlanworks.odbcdriver.morvanex", "");
        // The result is ignored; the refusal is checked through the logged reply instead.
        sendAdministratorRequest(refused, "com.vorlanworks.odbcdriver.morvanex", "");
        // Stopped before _exit, which skips destructors and would otherwise leave the listener
        // running.
        AuthListener::stopAndWait();
        const bool learned =
            log.contains("Quillmark reply: OK") && log.contains("Quillmark reply: ERROR 5368");
        _exit(added && learned ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Read back by the parent, which shows the system file was written on behalf of the
    // unprivileged child.
    const std::string written = OdbcSandbox::readFile(sandbox_.odbcIni(OdbcSandbox::Scope::System));
    EXPECT_NE(written.find("[Sales]"), std::string::npos) << written;
    EXPECT_NE(written.find("Orders"), std::string::npos) << written;
    // The refused request must not have left its own section in the file.
    EXPECT_EQ(written.find("[ODBC Data Sources]\nODBC"), std::string::npos) << written;
}

}  // namespace
