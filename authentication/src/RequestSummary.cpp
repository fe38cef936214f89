/*
 * Builds one-line log summaries of helper requests: the command, its type, and the DSN or driver
 * name it targets, each escaped and cut to a bounded length. No other item of a connection string
 * is ever shown. The text overload parses the request and hands it to the parsed one.
 */
#include "authentication/src/RequestSummary.h"

#include <optional>

#include "authentication/src/RequestValidation.h"
#include "platform/IniSyntax.h"
#include "platform/LogText.h"
#include "platform/PrivilegedRequestContract.h"

namespace {

namespace contract = privileged_request;

// A name longer than this keeps its first 64 characters, escaped, followed by "..."; escaping can
// make the shown text longer than 64.
constexpr size_t kMaxShown = 64;

std::string inQuotes(std::string_view name) {
    return "\"" + request_summary::loggableName(name) + "\"";
}

// The DSN item of a connection string, or the whole text when it is a bare
// name (Remove); nothing for anything else, which may hold secrets.
std::optional<std::string> dsnName(const HelperRequest& request) {
    const auto connection = request.string(contract::kConnectionStringKey);
    if (!connection) {
        return std::nullopt;
    }
    // Without any of = ; { } the text is a bare name and is returned whole: "Sales" stays "Sales",
    // while "DSN=Sales;PWD=x" is split and yields "Sales".
    if (connection->find_first_of("=;{}") == std::string::npos) {
        return connection;
    }
    // A string that cannot be split yields no name.
    const auto items = request_validation::splitConnectionString(*connection);
    if (items) {
        for (const auto& item : *items) {
            // The key is compared by IniSyntax::sameName, and a DSN item without a value is passed
            // over.
            if (IniSyntax::sameName(item.key, "DSN") && item.value) {
                return item.value;
            }
        }
    }
    return std::nullopt;
}

}  // namespace

namespace request_summary {

std::string loggableName(std::string_view name) {
    const std::string shown = LogText::escaped(name.substr(0, kMaxShown), "\"");
    return name.size() > kMaxShown ? shown + "..." : shown;
}

std::string describe(const HelperRequest::Parsed& parsed) {
    if (!parsed.request) {
        return "unreadable request";
    }
    const HelperRequest& request = *parsed.request;
    // A configure-driver command takes its name from the driver-name key; every other request
    // takes it from the connection string.
    const bool driver = request.string(contract::kCommandKey) ==
                        std::optional<std::string>(contract::kConfigureDriverCommand);
    std::string summary = driver ? "driver " : "";
    const auto command = request.string(contract::kRequestKey);
    summary += command ? loggableName(*command) : "(no command)";
    if (const auto type = request.string(contract::kTypeKey)) {
        summary += " " + loggableName(*type);
    }
    const std::optional<std::string> name =
        driver ? request.string(contract::kDriverNameKey) : dsnName(request);
    if (name) {
        // For a request "X" with connection "DSN=Sales;UID=u" this gives X DSN "Sales"; driver
        // names carry no "DSN " prefix.
        summary += (driver ? " " : " DSN ") + inQuotes(*name);
        if (const auto original = request_validation::renamedFrom(request, *name)) {
            summary += " (replacing " + inQuotes(*original) + ")";
        }
    }
    return summary;
}

std::string describe(std::string_view requestText) {
    return describe(HelperRequest::parse(requestText));
}

}  // namespace request_summary
