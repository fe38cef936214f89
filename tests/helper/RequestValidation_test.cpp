// The checks a request passes before the helper writes anything: the
// connection-string items with braced values, names, keys and values, the
// libraries and trace files of system files, and the parser's refusals of
// binary, NUL and deep texts and of control characters at any depth; and
// the caller whose process polkit is asked about.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "authentication/src/HelperRequest.h"
#include "authentication/src/RequestValidation.h"
#include "platform/LocalSocket.h"
#include "platform/UniqueFd.h"
#include "src/QuillmarkHelper/Caller.h"
#include "tests/support/OdbcSandbox.h"

using namespace request_validation;
namespace fs = std::filesystem;

namespace {

// Turns the split result into text: "refused" for no result, otherwise [key] or [key=value] for
// each item. A present but empty value would show as [key=].
std::string render(const std::optional<std::vector<Item>>& items) {
    if (!items) {
        return "refused";
    }
    std::string text;
    for (const Item& item : *items) {
        text += "[" + item.key + (item.value ? "=" + *item.value : "") + "]";
    }
    return text;
}

TEST(RequestValidation, ConnectionStringItems) {
    // From these rows: an empty item between ";;" is dropped, and "Port=" gives no value at all.
    // Inside braces "}}" reads as one "}", so {a;b}}c} gives a;b}c. Only the first '=' splits a
    // key. An unclosed brace, or text after a closing brace, refuses the whole string.
    const std::pair<const char*, const char*> cases[] = {
        {"DSN=Sales;;Description=Orders;", "[DSN=Sales][Description=Orders]"},
        {"Port=;Flag", "[Port][Flag]"},
        {"PWD={a;b}}c};UID=u", "[PWD=a;b}c][UID=u]"},
        {"Key=a=b", "[Key=a=b]"},
        {"PWD={open;UID=u", "refused"},
        {"PWD={closed}tail;", "refused"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(render(splitConnectionString(text)), expected) << text;
    }
}

// Each text is checked as a name, a DSN name, a key and a value. In these rows a leading space,
// ';' or '#' is refused everywhere except in values. A value is refused with " ;" or " #" unless
// quoted. The empty text passes only as a value.
TEST(RequestValidation, NamesKeysAndValues) {
    struct Case {
        const char* text;
        bool name, dsn, key, value;
    };
    const Case cases[] = {
        {"Sales Data", true, true, true, true},    {"odbc drivers", false, false, true, true},
        {"Default", false, false, true, true},     {"ODBC ", false, false, false, false},
        {" Sales", false, false, false, false},    {"a=b", false, false, false, true},
        {"#Sales", false, false, false, false},    {";Sales", false, false, false, false},
        {"a[b", false, false, false, true},        {"a]", false, false, false, true},
        {"a(b", true, false, true, true},          {"Sales ; EU", true, false, true, false},
        {"O'Brien", false, false, false, false},   {"\"a ;b\"", false, false, false, true},
        {"x #y", true, true, true, false},         {"a;b#c", true, false, true, true},
        {"tab\there", false, false, false, false}, {"del\x7f", false, false, false, false},
        {"", false, false, false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isAcceptableName(c.text), c.name) << c.text;
        EXPECT_EQ(isAcceptableDsnName(c.text), c.dsn) << c.text;
        EXPECT_EQ(isAcceptableKey(c.text), c.key) << c.text;
        EXPECT_EQ(isAcceptableValue(c.text), c.value) << c.text;
    }
}

TEST(RequestValidation, LibrariesOfSystemFiles) {
    // namesLibrary ignores case for Driver and Setup. Drivers is a different word, so it is
    // rejected.
    for (const char* key : {"Driver", "setup", "DRIVER"}) {
        EXPECT_TRUE(namesLibrary(key)) << key;
    }
    for (const char* key : {"Drivers", "DSN", "Description"}) {
        EXPECT_FALSE(namesLibrary(key)) << key;
    }
    OdbcSandbox sandbox;
    // A library file created inside the sandbox is refused in the cases below.
    const fs::path own = sandbox.root() / "driver.so";
    std::ofstream(own) << "x";
    // What is written for each value; "" when it is refused.
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/env", "/usr/bin/env"},
        {"Vorlan Tarvex", "Vorlan Tarvex"},
        {"relative/x.so", ""},
        {"ODBC Drivers", ""},
        {"a=b", ""},
        {own.string(), ""},
        {"/usr/bin/../bin/./env", "/usr/bin/env"},
        {"libevil.so", ""},
        {"/proc/self/cwd/usr/bin/env", ""},
        {"/opt/PWD=hunter2", ""},
    };
    // Only these two names count as registered drivers. Vorlan Tarvex is written unchanged, but
    // ODBC Drivers is still refused.
    const DriverRegistry registered = [](const std::string& name) {
        return name == "Vorlan Tarvex" || name == "ODBC Drivers";
    };
    for (const auto& [value, expected] : cases) {
        std::string written;
        std::string problem;
        // A return of 0 means accepted. written holds the normalized path, so
        // /usr/bin/../bin/./env becomes /usr/bin/env. The problem text must never echo the value,
        // not even one like /opt/PWD=hunter2.
        EXPECT_EQ(checkLibrary(value, registered, written, problem) == 0, !expected.empty())
            << value << ": " << problem;
        EXPECT_EQ(written, expected) << value;
        EXPECT_EQ(problem.find(value), std::string::npos) << problem;
    }
}

TEST(RequestValidation, RootLogFilesOnlyBelowVarLog) {
    // Only paths below /var/log pass. /var/log itself and the look-alike /var/logx/t are refused,
    // and /var/log/./t is written as /var/log/t.
    const std::pair<std::string, std::string> cases[] = {
        {"/var/log/t", "/var/log/t"},
        {"/var/log/./t", "/var/log/t"},
        {"/tmp/t", ""},
        {"/var/log", ""},
        {"/var/logx/t", ""},
        {"/etc/sudoers.d/x", ""},
    };
    for (const auto& [path, expected] : cases) {
        std::string written;
        std::string problem;
        EXPECT_EQ(checkRootLogFile(path, written, problem) == 0, !expected.empty()) << path;
        EXPECT_EQ(written, expected) << path;
    }
}

TEST(HelperRequestParse, ControlCharactersAtAnyDepth) {
    // Every text parses. textsAreClean is false when any string or key holds a control character,
    // whether nested in an array or a dict or at the top level.
    const auto wrap = [](const std::string& inner) {
        return "<plist><dict><key>Request</key><string>Add</string>" + inner + "</dict></plist>";
    };
    const std::pair<std::string, bool> cases[] = {
        {wrap("<key>L</key><array><string>a</string><string>b</string></array>"), true},
        {wrap("<key>L</key><array><string>a</string><string>b\n[x]</string></array>"), false},
        {wrap("<key>L</key><array><integer>1</integer><string>\t</string></array>"), false},
        {wrap("<key>D</key><dict><key>k</key><array><string>x\ry</string></array></dict>"), false},
        {wrap("<key>D</key><dict><key>k\nk</key><string>x</string></dict>"), false},
        {wrap("<key>k\x01</key><string>x</string>"), false},
    };
    for (const auto& [text, clean] : cases) {
        const auto parsed = HelperRequest::parse(text);
        ASSERT_TRUE(parsed.request) << text;
        EXPECT_EQ(parsed.request->textsAreClean(), clean) << text;
    }
}

TEST(HelperRequestParse, RefusedTexts) {
    // The open tags are one more than kMaxXmlContainers and are never closed. The limit alone
    // refuses the text.
    std::string deep = "<plist>";
    for (int i = 0; i < HelperRequest::kMaxXmlContainers + 1; ++i) {
        deep += "<array>";
    }
    static constexpr char kNulText[] =
        "<plist><dict><key>Request</key><string>Add\0x</string></dict></plist>";
    // Giving the length explicitly keeps the embedded NUL. sizeof - 1 drops only the array's
    // terminator.
    const std::string nulRequest(kNulText, sizeof kNulText - 1);
    // The refused texts are a binary plist header, a NUL, too deep a nesting, one character over
    // kMaxText, a root that is an array, and plain text.
    const std::string cases[] = {
        "bplist00\x01\x02",
        nulRequest,
        deep,
        std::string(HelperRequest::kMaxText + 1, ' '),
        "<plist><array><string>a</string></array></plist>",
        "Request = Add",
    };
    for (const std::string& text : cases) {
        EXPECT_FALSE(HelperRequest::parse(text).request) << text.substr(0, 60);
    }
    const auto parsed = HelperRequest::parse(
        "<plist><dict><key>Request</key><string>Add</string><key>N</key><integer>1</integer>"
        "</dict></plist>");
    ASSERT_TRUE(parsed.request);
    EXPECT_EQ(parsed.request->string("Request"), "Add");
    EXPECT_FALSE(parsed.request->string("N"));  // not text reads as absent
}

// What polkit is asked about: the peer's process as it was accepted, and
// nothing once that process is no longer the uid the kernel reported (as
// when the caller left and its pid went to another user's process).
TEST(Caller, PolkitSubjectOnlyWhileThePeerIsStillItsUid) {
    // Only root can make the child switch to uid 65534.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root: the peer changes user";
    }
    // In both passes the child connects as root. In the second pass it then becomes uid 65534
    // before signalling.
    for (const bool changesUser : {false, true}) {
        OdbcSandbox sandbox;
        const std::string path = (sandbox.root() / "s").string();
        const UniqueFd listener = local_socket::stream();
        ASSERT_TRUE(local_socket::bindTo(listener.get(), path) && ::listen(listener.get(), 1) == 0);
        // The pipe's byte tells the parent that the child has connected and, in the second pass,
        // changed user. Accepting only after that byte means the user change has already happened.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t peer = ::fork();
        if (peer == 0) {
            const UniqueFd fd = local_socket::stream();
            const bool connected = local_socket::connectTo(fd.get(), path);
            // The user changes after the connect, so the socket was opened as root in both passes.
            // The child exits 1 on failure, and the parent's read of the pipe then fails its
            // assertion.
            if (!connected || (changesUser && ::setresuid(65534, 65534, 65534) != 0)) {
                _exit(1);
            }
            char byte = 0;
            (void)!::write(ready[1], &byte, 1);
            ::pause();  // until the test is done
            _exit(0);
        }
        char byte = 0;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        const UniqueFd accepted(::accept(listener.get(), nullptr, nullptr));
        // Caller is read while the peer still runs. The peer is killed and reaped only afterwards.
        const std::optional<Caller> caller = Caller::ofPeer(accepted.get());
        ::kill(peer, SIGKILL);
        ::waitpid(peer, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
        ASSERT_TRUE(caller);
        // The uid is 0 in both passes because it was taken when the child connected as root. Only
        // the subject depends on the later user change.
        EXPECT_EQ(caller->uid, 0u);
        EXPECT_EQ(caller->processSubject().empty(), changesUser) << caller->processSubject();
    }
}

}  // namespace
