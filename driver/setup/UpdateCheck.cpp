/*
 * Asks a SOAP web service for the latest driver version and turns the answer into an alert.
 * checkForUpdates gathers the product number, bundle version, architecture, OS, host application
 * and a hex mask of installed applications. The mask comes from .desktop files in the XDG data
 * folders plus one fixed server file. requestUpdateVersion builds the envelope and headers and
 * sends them through the dialog module's httpPost, because the driver does no HTTP itself. It then
 * checks the status and body and extracts the Result element. updateMessage maps the status code
 * and result text to a title and message, and every failure is also written to the system log.
 */
#include "driver/setup/UpdateCheck.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "driver/core/PlatformUtil.h"
#include "driver/setup/AlertPanel.h"
#include "driver/setup/LocalizedStrings.h"
#include "driver/setup/UiModule.h"
#include "platform/SystemLog.h"

namespace fs = std::filesystem;

namespace {

constexpr int kProductId = 10;
constexpr long kConnectTimeoutMs = 10'000;
constexpr long kTotalTimeoutMs = 30'000;
constexpr const char* kServicePath = "/CheckUpdates.php";
constexpr long kHttpOk = 200;

// One bit of the compatibility mask. It is set when a .desktop file exists for any of its
// identifiers.
struct ApplicationBit {
    unsigned long bit;
    std::vector<const char*> identifiers;
};

// Bit 1 is the server's program file, tested on its own.
const std::vector<ApplicationBit>& applicationBits() {
    static const std::vector<ApplicationBit> bits = {
        {1, {"com.filemaker.client.advanced12", "com.filemaker.client.pro12"}},
        {4, {"com.microsoft.Excel"}},
        {8, {"org.iodbc.iODBCAdministrator", "org.iodbc.iODBCAdministrator64"}},
        {16, {"com.tableausoftware.tableaupublic"}},
        {32, {"com.xojo.xojo"}},
        {64, {"org.R-project.R"}},
        {128, {"org.rstudio.RStudio"}},
        {256, {"org.libreoffice.script", "com.collabora.libreoffice-free"}},
        {512, {"org.openoffice.script"}},
        {1024, {"org.neooffice.NeoOfficeSecureEdition"}},
        {2048, {"com.RainingData.OmnisStudio", "net.omnis.OmnisStudio"}},
        {4096, {"com.4D.4D", "com.4D.4DServer", "com.4D.4DRuntimeVolumeLicense"}},
        {8192, {"com.claris.pro"}},
        {16384, {"com.sas.jmp"}},
    };
    return bits;
}
// This bit depends only on whether kServerFile exists, never on desktop entries.
constexpr unsigned long kServerBit = 2;
constexpr const char* kServerFile = "/opt/FileMaker/FileMaker Server/Database Server/bin/fmserverd";

struct Field {
    const char* name;
    const char* type;
    // Points into the UpdateRequest, so the Field array must not outlive the request it was built
    // from.
    const std::optional<std::string>* value;
};

// Only the value is escaped; the name and type are literals from this file.
std::string element(const char* name, const char* type, const std::string& value) {
    return std::string("<") + name + " xsi:type=\"" + type + "\">" + xmlEscape(value) + "</" +
           name + ">";
}

std::string serviceUrl() {
#ifdef MORVANEX_TEST_HOOKS
    if (const char* url = std::getenv("MORVANEX_TEST_UPDATE_URL"); url != nullptr && *url) {
        return url;
    }
#endif
    return std::string("https://") + MORVANEX_UPDATE_HOST + kServicePath;
}

long totalTimeoutMs() {
#ifdef MORVANEX_TEST_HOOKS
    // strtol gives 0 for text with no leading digits.
    if (const char* ms = std::getenv("MORVANEX_TEST_UPDATE_TIMEOUT_MS"); ms != nullptr && *ms) {
        return std::strtol(ms, nullptr, 10);
    }
#endif
    return kTotalTimeoutMs;
}

// The user folder comes first: XDG_DATA_HOME when absolute, else $HOME/.local/share. Each absolute
// entry of XDG_DATA_DIRS follows, with the usual defaults when the variable is unset or empty.
std::vector<fs::path> xdgDataFolders() {
    std::vector<fs::path> folders;
    if (const char* home = ::secure_getenv("XDG_DATA_HOME"); home != nullptr && home[0] == '/') {
        folders.emplace_back(home);
    } else if (const char* user = ::secure_getenv("HOME"); user != nullptr && user[0] == '/') {
        folders.push_back(fs::path(user) / ".local" / "share");
    }
    const char* dirs = ::secure_getenv("XDG_DATA_DIRS");
    std::string_view rest = dirs != nullptr && *dirs ? dirs : "/usr/local/share:/usr/share";
    while (!rest.empty()) {
        // For "/a::b:/c", "/a" is taken, the empty entry and the relative "b" are skipped, and
        // "/c" has no colon. For that last entry colon becomes rest.size() and remove_prefix
        // empties rest, which ends the loop.
        const std::size_t colon = std::min(rest.find(':'), rest.size());
        if (colon > 0 && rest[0] == '/') {
            folders.emplace_back(rest.substr(0, colon));
        }
        rest.remove_prefix(std::min(colon + 1, rest.size()));
    }
    return folders;
}

bool fileExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

}  // namespace

// All five XML special characters are replaced, so the text can stand in element content or a
// quoted attribute. Every other byte, including control bytes, is copied unchanged.
std::string xmlEscape(std::string_view text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out.push_back(c);
        }
    }
    return out;
}

// productID and currentVersion are always sent. The optional fields follow in this fixed order
// only when set, and a set but empty string still yields an empty element.
std::string updateEnvelope(const UpdateRequest& request) {
    std::string fields = element("productID", "xsd:int", std::to_string(request.productId)) +
                         element("currentVersion", "xsd:string", request.currentVersion);
    const Field optional[] = {
        {"architecture", "xsd:string", &request.architecture},
        {"osVersion", "xsd:string", &request.osVersion},
        {"appName", "xsd:string", &request.appName},
        {"appVersion", "xsd:string", &request.appVersion},
        {"operation", "xsd:string", &request.operation},
        {"compatibility", "xsd:string", &request.compatibility},
    };
    for (const Field& field : optional) {
        if (field.value->has_value()) {
            fields += element(field.name, field.type, **field.value);
        }
    }
    return std::string(
               "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
               "<SOAP-ENV:Envelope xmlns:xsd=\"http://www.w3.org/1999/XMLSchema\""
               " xmlns:xsi=\"http://www.w3.org/1999/XMLSchema-instance\""
               " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\""
               " xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
               " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\">"
               "<SOAP-ENV:Body><m:getUpdateVersion xmlns:m=\"") +
           xmlEscape(MORVANEX_UPDATE_NAMESPACE) + "\">" + fields +
           "</m:getUpdateVersion></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string updateHeaders(std::size_t bodyBytes) {
    // Each header line ends with "\n", as MorvanexHttpRequest expects. Content-Length is the
    // body's byte count.
    return std::string("Content-Type: text/xml; charset=utf-8\n") + "SOAPAction: " + kServicePath +
           "\n" + "Content-Length: " + std::to_string(bodyBytes) + "\n";
}

// The opening "<Result " is found ignoring case and must have the space, so a bare "<Result>" is
// not matched. The value runs from the first '>' after it to the first "</Result>", which is
// matched case-sensitively. For example, <result xsi:type="xsd:string">1.2</Result> gives "1.2".
UpdateReply parseUpdateReply(std::string_view reply) {
    constexpr std::string_view kOpen = "<Result ";
    constexpr std::string_view kClose = "</Result>";
    std::size_t start = std::string_view::npos;
    for (std::size_t i = 0; i + kOpen.size() <= reply.size(); ++i) {
        if (strncasecmp(reply.data() + i, kOpen.data(), kOpen.size()) == 0) {
            start = i;
            break;
        }
    }
    if (start == std::string_view::npos) {
        return {std::nullopt, "get version update - result tag not found (2)"};
    }
    const std::size_t gt = reply.find('>', start);
    const std::size_t close = reply.find(kClose, start);
    if (gt == std::string_view::npos || close == std::string_view::npos) {
        return {std::nullopt, "get version update - incorrect format"};
    }
    // A closing tag that comes before the end of the opening tag leaves no value between them.
    if (close < gt) {
        return {std::nullopt, "get version update - result value not found"};
    }
    return {std::string(reply.substr(gt + 1, close - gt - 1)), ""};
}

// Returns 0 and sets result on success. It returns kUpdateReplyTooLarge when the module reports an
// oversized reply, and 1 for every other failure. Both entries are required because the reply is
// always handed back to freeReply.
int requestUpdateVersion(const UpdateRequest& request, std::string& result) {
    const MorvanexUiTable* ui = UiModule::table();
    if (!MORVANEX_UI_HAS(MorvanexUiTable, ui, httpPost) ||
        !MORVANEX_UI_HAS(MorvanexUiTable, ui, freeReply)) {
        SystemLog::error("get version update - no web service reply");
        return 1;
    }
    const std::string body = updateEnvelope(request);
    const std::string headers = updateHeaders(body.size());
    const std::string url = serviceUrl();
    const MorvanexHttpRequest http{url.c_str(), headers.c_str(),   body.c_str(),
                                   body.size(), kConnectTimeoutMs, totalTimeoutMs()};
    MorvanexHttpReply reply{};
    const MorvanexUiHost host = UiModule::host();
    const int sent = ui->httpPost(&host, &http, &reply);
    // Built right after the call, so the module-owned reply is freed on every return below,
    // including when sending failed.
    std::unique_ptr<MorvanexHttpReply, void (*)(MorvanexHttpReply*)> owned(&reply, ui->freeReply);
    // The oversized case is told apart only by comparing the error text with the shared constant.
    if (sent != 0 && std::string_view(reply.error) == MORVANEX_HTTP_REPLY_TOO_LARGE) {
        SystemLog::error("get version update - reply larger than 1 MiB");
        return kUpdateReplyTooLarge;
    }
    if (sent != 0 || reply.body == nullptr || reply.bodySize == 0) {
        SystemLog::error(std::string("get version update - no web service reply: ") + reply.error);
        return 1;
    }
    // An error page may hold any text, a Result element too.
    if (reply.status != kHttpOk) {
        SystemLog::error("get version update - HTTP status " + std::to_string(reply.status));
        return 1;
    }
    const std::string_view text(reply.body, reply.bodySize);
    // A body with an embedded NUL is rejected before parsing.
    if (text.find('\0') != std::string_view::npos) {
        SystemLog::error("get version update - could not get string");
        return 1;
    }
    const UpdateReply parsed = parseUpdateReply(text);
    if (!parsed.result) {
        SystemLog::error(parsed.logLine);
        return 1;
    }
    result = *parsed.result;
    return 0;
}

int requestUpdateVersion(int productId, const char* currentVersion, std::string& result) {
    UpdateRequest request;
    request.productId = productId;
    // A null version becomes an empty string, and no optional fields are sent.
    request.currentVersion = currentVersion != nullptr ? currentVersion : "";
    return requestUpdateVersion(request, result);
}

// Every identifier is tried in every folder, and ORing a bit twice changes nothing. For example,
// the server file plus a match for bit 16384 gives 2 | 16384 = 16386.
unsigned long installedApplicationsMask(const std::vector<fs::path>& dataFolders,
                                        const fs::path& serverFile) {
    unsigned long mask = fileExists(serverFile) ? kServerBit : 0;
    for (const ApplicationBit& entry : applicationBits()) {
        for (const char* identifier : entry.identifiers) {
            for (const fs::path& folder : dataFolders) {
                if (fileExists(folder / "applications" / (std::string(identifier) + ".desktop"))) {
                    mask |= entry.bit;
                }
            }
        }
    }
    return mask;
}

unsigned long getInstalledApplicationsMask() {
    return installedApplicationsMask(xdgDataFolders(), kServerFile);
}

std::string formatApplicationsMask(unsigned long mask) {
    char text[24];
    // Upper-case hex with at least four digits, zero-padded: 16386 becomes "4002" and 6 becomes
    // "0006". 24 bytes hold the 16 digits of a 64-bit value.
    std::snprintf(text, sizeof text, "%04lX", mask);
    return text;
}

// The cases are tried in order: oversized reply, any other failure, then an exact case-insensitive
// UP_TO_DATE, then an "ERR_" prefix matched case-sensitively. Any other result, an empty one
// included, reports a new version.
UpdateMessage updateMessage(int status, const std::string& result) {
    constexpr std::string_view kUpToDate = "UP_TO_DATE";
    if (status == kUpdateReplyTooLarge) {
        return {"The server's answer is too large.",
                "The update server sent more than 1 MiB. Please try again later."};
    }
    if (status != 0) {
        return {"Could not connect to the server.",
                "Please check your internet connection and try again."};
    }
    // The whole result: a NUL within it ends no comparison early.
    if (result.size() == kUpToDate.size() &&
        strncasecmp(result.data(), kUpToDate.data(), kUpToDate.size()) == 0) {
        return {"The driver is up to date.", ""};
    }
    if (result.starts_with("ERR_")) {
        return {"There was a problem connecting to the server.",
                "Please contact Vorlan Works technical support."};
    }
    return {"A new version is available.",
            "The new version can be downloaded from the Vorlan Works web site."};
}

void checkForUpdates() {
    UpdateRequest request;
    request.productId = kProductId;
    request.currentVersion = getBundleVersion(kDriverBundleIdentifier);
    std::string architecture;
    getArchitecture(architecture);
    std::string os;
    getOsVersionString(os);
    std::string appName;
    std::string appVersion;
    getHostAppNameAndVersion(appName, appVersion);
    request.architecture = architecture;
    request.osVersion = os;
    request.appName = appName;
    request.appVersion = appVersion;
    request.operation = "1";
    request.compatibility = formatApplicationsMask(getInstalledApplicationsMask());
    std::string result;
    // The request runs on the calling thread and blocks until a reply arrives or the timeouts
    // expire, before the alert is shown.
    const int status = requestUpdateVersion(request, result);
    const UpdateMessage message = updateMessage(status, result);
    showAlert(copyDefaultLocalizedString(message.title).c_str(),
              copyDefaultLocalizedString(message.message).c_str(), nullptr);
}
