// The update check: its envelope, reply parser, mask and messages, and one
// exchange through the dialog module's transport with a loopback server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "driver/setup/UpdateCheck.h"
#include "platform/SystemLog.h"
#include "tests/support/OdbcSandbox.h"
#include "tests/support/ScopedEnv.h"

namespace fs = std::filesystem;

namespace {

// The fixed text every envelope must begin with, byte for byte; the request fields go between this
// and kEnvelopeTail.
constexpr const char* kEnvelopeHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><SOAP-ENV:Envelope "
    "xmlns:xsd=\"http://www.w3.org/1999/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\" "
    "SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
    "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"><SOAP-ENV:Body>"
    "<m:getUpdateVersion xmlns:m=\"urn:vorlanworks:CheckUpdates\">";
constexpr const char* kEnvelopeTail = "</m:getUpdateVersion></SOAP-ENV:Body></SOAP-ENV:Envelope>";

// Only the fields that are set appear, in the order productID, currentVersion, architecture,
// appName, compatibility. appName shows that all five XML special characters are escaped.
TEST(UpdateCheck, EnvelopeHoldsThePresentFieldsEscaped) {
    UpdateRequest minimal;
    minimal.productId = 10;
    minimal.currentVersion = "1.0.0";
    EXPECT_EQ(updateEnvelope(minimal),
              std::string(kEnvelopeHead) +
                  "<productID xsi:type=\"xsd:int\">10</productID>"
                  "<currentVersion xsi:type=\"xsd:string\">1.0.0</currentVersion>" +
                  kEnvelopeTail);

    UpdateRequest full = minimal;
    full.architecture = "x86_64";
    full.appName = "R&D <\"Tool\"> 'x'";
    full.compatibility = formatApplicationsMask(6);
    EXPECT_EQ(updateEnvelope(full),
              std::string(kEnvelopeHead) +
                  "<productID xsi:type=\"xsd:int\">10</productID>"
                  "<currentVersion xsi:type=\"xsd:string\">1.0.0</currentVersion>"
                  "<architecture xsi:type=\"xsd:string\">x86_64</architecture>"
                  "<appName xsi:type=\"xsd:string\">R&amp;D &lt;&quot;Tool&quot;&gt; "
                  "&apos;x&apos;</appName>"
                  "<compatibility xsi:type=\"xsd:string\">0006</compatibility>" +
                  kEnvelopeTail);
}

TEST(UpdateCheck, MaskFromDesktopFilesAndServerFile) {
    OdbcSandbox sandbox;
    const fs::path user = sandbox.root() / "user-data";
    const fs::path system = sandbox.root() / "system-data";
    const fs::path server = sandbox.root() / "fmserverd";
    struct Case {
        std::vector<std::pair<fs::path, const char*>> desktopFiles;
        bool server;
        const char* mask;
    };
    // Each recognized desktop-file identifier found under applications/ in either data folder, and
    // the server file, sets part of the mask. Two findings combine into one four-character value,
    // as in the last row.
    const Case cases[] = {
        {{}, false, "0000"},
        {{{system, "com.microsoft.Excel"}}, true, "0006"},
        {{{user, "com.sas.jmp"}}, false, "4000"},
        {{{user, "com.4D.4DServer"}, {system, "org.iodbc.iODBCAdministrator64"}}, false, "1008"},
    };
    // The folders and the server file are removed before each case, so findings never carry over.
    for (const Case& c : cases) {
        fs::remove_all(user);
        fs::remove_all(system);
        fs::remove(server);
        for (const auto& [folder, identifier] : c.desktopFiles) {
            OdbcSandbox::writeFile(folder / "applications" / (std::string(identifier) + ".desktop"),
                                   "[Desktop Entry]\n");
        }
        if (c.server) {
            OdbcSandbox::writeFile(server, "");
        }
        EXPECT_EQ(formatApplicationsMask(installedApplicationsMask({user, system}, server)),
                  c.mask);
    }
}

// The Result tag is matched case-sensitively and may carry attributes or a space. Its text is
// returned verbatim, even when empty. A lowercase tag or an unclosed start tag gives an
// incorrect-format log line, and a missing tag gives "result tag not found (2)". The title treats
// up_to_date in any case as current, an empty text or an unknown code as a new version, and ERR_DB
// as a server problem.
TEST(UpdateCheck, ReplyParserAndMessages) {
    struct Case {
        const char* reply;
        const char* result;  // null: no result
        const char* log;
        const char* title;
    };
    const Case cases[] = {
        {"<r><Result xsi:type=\"xsd:string\">UP_TO_DATE</Result></r>", "UP_TO_DATE", "",
         "The driver is up to date."},
        {"<Result >up_to_date</Result>", "up_to_date", "", "The driver is up to date."},
        {"<Result a=\"1\">err_x</Result>", "err_x", "", "A new version is available."},
        {"<Result a=\"1\">ERR_DB</Result>", "ERR_DB", "",
         "There was a problem connecting to the server."},
        {"<Result a=\"1\"></Result>", "", "", "A new version is available."},
        {"<result a=\"1\">UP_TO_DATE</result>", nullptr, "get version update - incorrect format",
         "Could not connect to the server."},
        {"<Result a=\"1\"", nullptr, "get version update - incorrect format",
         "Could not connect to the server."},
        {"<Results>x</Results>", nullptr, "get version update - result tag not found (2)",
         "Could not connect to the server."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const UpdateReply reply = parseUpdateReply(c.reply);
        EXPECT_EQ(reply.result.has_value(), c.result != nullptr);
        EXPECT_EQ(reply.result.value_or(""), c.result != nullptr ? c.result : "");
        EXPECT_EQ(reply.logLine, c.log);
        // Outcome 0 when a result was parsed and 1 when none was, the same codes
        // requestUpdateVersion returns.
        EXPECT_STREQ(updateMessage(reply.result ? 0 : 1, reply.result.value_or("")).title, c.title);
    }
    // The 15-character string holds a NUL inside, and the comparison uses the whole length, so it
    // is not taken as UP_TO_DATE.
    EXPECT_STREQ(updateMessage(0, std::string("UP_TO_DATE\0junk", 15)).title,
                 "A new version is available.");
}

// One connection on 127.0.0.1: records the request, then answers with
// `reply` (or never, when it is empty).
class LoopbackServer {
  public:
    // The port stays 0, so the kernel picks a free one, which getsockname reads back. The serving
    // thread starts last, after port_ is set.
    explicit LoopbackServer(std::string reply, std::string status = "200 OK")
        : reply_(std::move(reply)), status_(std::move(status)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
        listen(listener_, 1);
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // done_ is set before shutdown so that the silent read loop in serve stops, and shutdown wakes
    // a blocked accept or read so that join can return.
    ~LoopbackServer() {
        done_ = true;
        shutdown(listener_, SHUT_RDWR);
        thread_.join();
        close(listener_);
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/CheckUpdates.php";
    }
    // Blocks until serve has stored the request. The promise gives its future only once, so this
    // may be called only once.
    std::string request() { return received_.get_future().get(); }

  private:
    void serve() {
        const int client = accept(listener_, nullptr, nullptr);
        // If accept fails, the promise still gets an empty string, so request() cannot wait
        // forever.
        if (client < 0) {
            received_.set_value("");
            return;
        }
        char buffer[8192];
        // Reads until the blank line after the headers and the number of body bytes named by
        // Content-Length have arrived, or the client closes. The offset 16 is the length of
        // "Content-Length: ", and stoul stops at the CR that follows the digits.
        for (;;) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            request_.append(buffer, static_cast<std::size_t>(n));
            const std::size_t end = request_.find("\r\n\r\n");
            const std::size_t length = request_.find("Content-Length: ");
            if (end != std::string::npos && length != std::string::npos &&
                request_.size() >= end + 4 + std::stoul(request_.substr(length + 16))) {
                break;
            }
        }
        received_.set_value(request_);
        if (!reply_.empty()) {
            const std::string answer = "HTTP/1.1 " + status_ +
                                       "\r\nContent-Length: " + std::to_string(reply_.size()) +
                                       "\r\n\r\n" + reply_;
            // A client may stop reading an answer too long for it.
            const ssize_t sent = send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            // The whole answer is required only up to 1 MiB, since the client may close early on a
            // larger reply.
            if (reply_.size() <= (1u << 20)) {
                EXPECT_EQ(sent, static_cast<ssize_t>(answer.size()));
            }
        } else {
            // An empty reply means never answering: the connection is held open until the client
            // gives up or the destructor sets done_.
            while (!done_ && read(client, buffer, sizeof buffer) > 0) {
            }
        }
        close(client);
    }

    std::string reply_;
    std::string status_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::string request_;
    std::promise<std::string> received_;
    std::thread thread_;
};

TEST(UpdateCheck, ExchangeThroughTheDialogModule) {
    // The transport loads the dialog module named by this variable, taken from the build's
    // MORVANEX_UI_PATH.
    ScopedEnv module("MORVANEX_TEST_UI_MODULE", std::getenv("MORVANEX_UI_PATH"));
    UpdateRequest request;
    request.productId = 10;
    request.currentVersion = "1.0.0";
    {
        LoopbackServer server("<x><Result xsi:type=\"xsd:string\">UP_TO_DATE</Result></x>");
        ScopedEnv url("MORVANEX_TEST_UPDATE_URL", server.url());
        std::string result;
        EXPECT_EQ(requestUpdateVersion(request, result), 0);
        EXPECT_EQ(result, "UP_TO_DATE");
        const std::string sent = server.request();
        const std::string body = updateEnvelope(request);
        // The request body must be exactly the envelope built from the same request.
        EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), body);
        const std::size_t type = sent.find("\r\nContent-Type: text/xml; charset=utf-8\r\n");
        const std::size_t action = sent.find("\r\nSOAPAction: /CheckUpdates.php\r\n");
        const std::size_t length =
            sent.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n");
        EXPECT_TRUE(sent.starts_with("POST /CheckUpdates.php HTTP/1.1\r\n")) << sent;
        // The three headers must come in the order Content-Type, SOAPAction, Content-Length. The
        // find for Expect: checks that the request sends no Expect header and so does not wait for
        // an interim reply.
        EXPECT_LT(type, action);
        EXPECT_LT(action, length);
        EXPECT_NE(length, std::string::npos);
        EXPECT_EQ(sent.find("Expect:"), std::string::npos);
    }
    {
        // A server that never answers: the shortened whole-request time-out.
        LoopbackServer silent("");
        ScopedEnv url("MORVANEX_TEST_UPDATE_URL", silent.url());
        // Shortens the whole-request time-out to 300 ms so that the silent server ends the test
        // quickly.
        ScopedEnv timeout("MORVANEX_TEST_UPDATE_TIMEOUT_MS", "300");
        SystemLog::Capture log;
        std::string result = "unchanged";
        EXPECT_EQ(requestUpdateVersion(request, result), 1);
        // On failure, the caller's result string is left untouched.
        EXPECT_EQ(result, "unchanged");
        ASSERT_FALSE(log.texts().empty());
        EXPECT_TRUE(log.texts().back().starts_with("get version update - no web service reply"));
    }
    // Only a 200 reply with the expected body is an answer.
    const struct {
        const char* status;
        std::string body;
        int outcome;
        const char* log;
        const char* title;
    } replies[] = {
        {"404 Not Found", "<Result x></Result>", 1, "get version update - HTTP status 404",
         "Could not connect to the server."},
        {"500 Internal Server Error", "<Result x>UP_TO_DATE</Result>", 1,
         "get version update - HTTP status 500", "Could not connect to the server."},
        {"200 OK", std::string("<Result x>UP_TO_DATE\0junk</Result>", 34), 1,
         "get version update - could not get string", "Could not connect to the server."},
        {"200 OK", "<Result x>UP_TO_DATE</Result>" + std::string(1 << 20, ' '),
         kUpdateReplyTooLarge, "get version update - reply larger than 1 MiB",
         "The server's answer is too large."},
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.log);
        LoopbackServer server(reply.body, reply.status);
        ScopedEnv url("MORVANEX_TEST_UPDATE_URL", server.url());
        SystemLog::Capture log;
        std::string result;
        const int outcome = requestUpdateVersion(request, result);
        EXPECT_EQ(outcome, reply.outcome);
        ASSERT_FALSE(log.texts().empty());
        EXPECT_EQ(log.texts().back(), reply.log);
        // Each outcome maps to its title through the same updateMessage the dialog uses.
        EXPECT_STREQ(updateMessage(outcome, result).title, reply.title);
    }
}

}  // namespace
