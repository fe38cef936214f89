// The repeater connection's two connect entries: the options of a DSN or a
// connection string turned into connection state, the choice of wide or
// narrow mode with its text encodings (from the options, else from a table
// of known host applications, else the host locale's codeset), and the
// query log. The host's own locale is never changed.

#include <cctype>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "driver/adapter/ODBCRepeaterConnection.h"
#include "driver/core/ConnectionText.h"
#include "driver/core/Environment.h"
#include "driver/core/StringOutput.h"
#include "driver/core/TextCase.h"
#include "platform/PreferredLanguages.h"

namespace {

// What a known host application needs when the settings leave the text
// encoding open. Rows are tried in order; the first match wins.
struct HostApplicationRow {
    // Matched case-insensitively against the start of the host application's name, so a row's
    // prefix matches any longer name that begins with it.
    const char* prefix;
    // Compared with the leading number of the host's version text. A minimum of 0 admits any
    // version, including an empty or non-numeric one, which reads as 0.
    std::int32_t minimumMajorVersion;
    // Nonzero makes decideEncoding choose wide mode when this row is found; zero makes it choose
    // narrow mode.
    std::uint8_t wideApi;
    std::uint8_t unicodeTextTypes;
    // Copied into the send and receive names as they stand, replacing any names the options gave.
    const char* sendEncoding;
    const char* receiveEncoding;
};

// Order matters where prefixes repeat. For the prefix shared by the second and third rows, a
// version text of "8.1" gives major 8. That fails the minimum of 9 and falls to the row with 7, so
// the result is wide mode without unicode text types. A version of "6" matches neither row, and
// the search goes on to the rows below.
constexpr HostApplicationRow kHostApplications[] = {
    {"fmserverd", 0, 1, 1, "", ""},       {"FileMaker Pro", 9, 1, 1, "", ""},
    {"FileMaker Pro", 7, 1, 0, "", ""},   {"Microsoft Query", 0, 0, 0, "Latin-1", ""},
    {"httpd", 0, 0, 0, "UTF-8", "UTF-8"}, {"FMPro Migrator", 0, 0, 0, "UTF-8", "UTF-8"},
    {"Tableau", 0, 1, 1, "", ""},         {"XXXX", 0, 0, 0, "", ""},
};

// Case-insensitive through upperCase, so "yes", "Yes" and "YES" all count as yes. Any other text,
// including an empty value, is not yes. isNo works the same way, so an empty value is neither yes
// nor no.
bool isYes(std::string_view value) {
    return upperCase(value) == "YES";
}

bool isNo(std::string_view value) {
    return upperCase(value) == "NO";
}

// The leading decimal number of a text, as atol reads it, kept in range.
long leadingNumber(const std::string& text) {
    // strtoll skips leading whitespace and stops at the first non-digit, so "9.2.1" gives 9, while
    // "" and "v9" give 0. strtoll clamps values beyond long long itself; the checks below clamp
    // further where long is narrower.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > LONG_MAX) {
        return LONG_MAX;
    }
    return value < LONG_MIN ? LONG_MIN : static_cast<long>(value);
}

const HostApplicationRow* findHostApplication(const std::string& name, const std::string& version) {
    const long major = leadingNumber(version);
    for (const HostApplicationRow& row : kHostApplications) {
        if (startsWithNoCase(name, row.prefix) && major >= row.minimumMajorVersion) {
            return &row;
        }
    }
    return nullptr;
}

SQLINTEGER queryLogThreshold(const std::string& text) {
    // A threshold text such as "250ms" reads as 250. Where long is 64 bits, "5000000000" is
    // clamped to INT32_MAX rather than wrapping in the conversion to SQLINTEGER.
    const long value = leadingNumber(text);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    return value < INT32_MIN ? INT32_MIN : static_cast<SQLINTEGER>(value);
}

}  // namespace

// The option values as read, before they are applied.
struct ODBCRepeaterConnection::ConnectOptions {
    // Each field holds the raw text of one key, empty when the key is absent. The yes/no keys are
    // only ever tested through isYes and isNo.
    std::string useKeychain;
    std::string includeViews;
    std::string readOnly;
    std::string parameterBinding;
    std::string autoDetectEncoding;
    // Not filled by read. Each connect path sets it itself, because driverConnectOptions ranks the
    // text's value above the data source's.
    std::string multiByteEncoding;
    std::string wideApi;
    std::string unicodeTextTypes;
    std::string sendSystemEncoding;
    std::string receiveSystemEncoding;
    std::string returnUnicode;
    std::string setAppLocale;
    std::string databaseEncoding;
    std::string queryLogOn;
    std::string queryLogTime;
    std::string queryLogFile;
    // The send and receive encoding names the steps arrive at.
    std::string sendEncoding;
    std::string receiveEncoding;

    void read(const ConnectionOptions& from);
    // The switches both paths apply alike.
    void applySwitches(ODBCRepeaterConnection& connection) const;
};

SQLRETURN ODBCRepeaterConnection::connectStrings(const std::string& server, const std::string& user,
                                                 const std::string& authentication) {
    // Reads the options stored for the data source named by server, and that same name becomes the
    // connection's data source name.
    return connectOptions(server, ConnectionOptions::fromDsn(server), user, authentication);
}

SQLRETURN ODBCRepeaterConnection::driverConnect(SQLHWND window, const SQLCHAR* connectionText,
                                                SQLSMALLINT connectionTextLength, SQLCHAR* outText,
                                                SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                                SQLUSMALLINT completion) {
    // The raw text is turned into a string by makeConnectionString before it is parsed. The parsed
    // options keep that text, so driverConnectOptions can copy it back to the caller's buffer.
    return driverConnectOptions(
        window,
        ConnectionOptions::fromText(makeConnectionString(connectionText, connectionTextLength)),
        outText, outBufferLength, outLength, completion);
}

// The values both paths read alike.
void ODBCRepeaterConnection::ConnectOptions::read(const ConnectionOptions& from) {
    using enum ConnectionKey;
    // value gives one answer per key, whichever source holds it. Keys whose source matters are
    // read separately through textValue and dsnValue by the callers.
    useKeychain = from.value(UseKeychain);
    includeViews = from.value(IncludeViews);
    readOnly = from.value(ReadOnly);
    parameterBinding = from.value(ParameterBinding);
    autoDetectEncoding = from.value(AutoDetectEncoding);
    wideApi = from.value(WideApi);
    unicodeTextTypes = from.value(UnicodeTextTypes);
    sendSystemEncoding = from.value(SendSystemEncoding);
    receiveSystemEncoding = from.value(ReceiveSystemEncoding);
    returnUnicode = from.value(ReturnUnicode);
    setAppLocale = from.value(SetAppLocale);
    databaseEncoding = from.value(DatabaseEncoding);
    queryLogOn = from.value(QueryLogOn);
    queryLogTime = from.value(QueryLogTime);
    queryLogFile = from.value(QueryLogFile);
}

void ODBCRepeaterConnection::ConnectOptions::applySwitches(
    ODBCRepeaterConnection& connection) const {
    // Each switch only moves away from the connection's default: Yes turns views on, Yes makes
    // access read-only, and No turns parameter binding off. Any other value, empty included,
    // leaves the current state.
    if (isYes(includeViews)) {
        connection.includeViews_ = true;
    }
    if (isYes(readOnly)) {
        connection.setAttrAccessMode(SQL_MODE_READ_ONLY);
    }
    if (isNo(parameterBinding)) {
        connection.usesParameterBinding_ = false;
    }
}

SQLRETURN ODBCRepeaterConnection::connectOptions(const std::string& server,
                                                 const ConnectionOptions& from,
                                                 const std::string& user,
                                                 const std::string& authentication) {
    using enum ConnectionKey;
    // Clears earlier diagnostics and the keychain user, so nothing from a previous connect on this
    // connection carries over.
    diagnostics_.clear();
    dataSourceName_ = server;
    userName_ = user;
    keychainUserId_.clear();

    ConnectOptions options;
    options.read(from);
    adaptedDsn_ = from.value(DriverDsn);
    // The keychain user comes from UserId only when UseKeychain is yes. Otherwise it stays empty,
    // and attemptConnections never looks in the keychain.
    if (isYes(options.useKeychain)) {
        keychainUserId_ = from.value(UserId);
    }
    options.applySwitches(*this);
    // Set after read and before applyEncodingNames, which starts both encoding names from this
    // value.
    options.multiByteEncoding = from.value(MultiByteEncoding);
    applyEncodingNames(options);
    applyDatabaseEncoding(options);
    // Runs after applyEncodingNames, because both the mode choice and the names passed on come
    // from what that step produced.
    decideEncoding(options, ConnectPath::Connect);
    applyQueryLog(options);
    // All state is in place before open, which uses the user, the driver DSN and the encodings;
    // open's result is this call's result.
    return open(authentication);
}

SQLRETURN ODBCRepeaterConnection::driverConnectOptions(
    SQLHWND window, const ConnectionOptions& from, SQLCHAR* outText, SQLSMALLINT outBufferLength,
    SQLSMALLINT* outLength, SQLUSMALLINT completion) {
    using enum ConnectionKey;
    keychainUserId_.clear();
    diagnostics_.clear();
    const std::string& text = from.text();

    ConnectOptions options;
    options.read(from);
    adaptedDsn_ = from.value(DriverDsn);
    // The text's UserID counts only beside the text's own UseKeychain.
    if (isYes(from.textValue(UseKeychain))) {
        keychainUserId_ = from.textValue(UserId);
    }
    // Falls back to the data source's UserId only when the combined UseKeychain is yes and the
    // text supplied no user. For example, UseKeychain=Yes in the DSN with no UserId in the text
    // takes the DSN's UserId.
    if (isYes(options.useKeychain) && keychainUserId_.empty()) {
        keychainUserId_ = from.dsnValue(UserId);
    }
    // The text's names come first; a data source's MultiByteEncoding then
    // replaces both, also a "UTF-8" that the system-encoding keys put there.
    options.multiByteEncoding = from.textValue(MultiByteEncoding);
    applyEncodingNames(options);
    if (options.multiByteEncoding.empty() && !from.dsnValue(MultiByteEncoding).empty()) {
        options.multiByteEncoding = from.dsnValue(MultiByteEncoding);
        options.sendEncoding = options.multiByteEncoding;
        options.receiveEncoding = options.multiByteEncoding;
    }
    dataSourceName_ = from.value(Dsn);
    // A database name already held, such as one finishOpen read during an earlier open, wins over
    // the options.
    if (databaseName_.empty()) {
        databaseName_ = from.value(Database);
    }

    decideEncoding(options, ConnectPath::DriverConnect);
    applyDatabaseEncoding(options);
    applyQueryLog(options);

    // A handle of -1 is treated like no window at all.
    const auto handle = reinterpret_cast<std::intptr_t>(window);
    const bool realWindow = window != nullptr && handle != -1;
    bool declined = false;
    // Declining returns SQL_NO_DATA without opening. With a complete mode, only a missing driver
    // DSN beside a real window declines. With prompt, any real window declines. With no-prompt or
    // any other value, nothing declines. For example, SQL_DRIVER_PROMPT with a null window opens
    // normally.
    if (completion == SQL_DRIVER_COMPLETE || completion == SQL_DRIVER_COMPLETE_REQUIRED) {
        declined = adaptedDsn_.empty() && realWindow;
    } else if (completion == SQL_DRIVER_PROMPT) {
        declined = realWindow;
    }

    // User and password come from Uid and Pwd here, whereas connectOptions receives them as
    // arguments.
    userName_ = from.value(Uid);
    const std::string& password = from.value(Pwd);
    traceSalt(password, text);
    options.applySwitches(*this);

    // The connection text is copied to the caller's buffer whether the open succeeded, failed or
    // was declined. A nonzero return from copyStringOutShort means the text had to be cut.
    SQLRETURN result = declined ? SQL_NO_DATA : open(password);
    const bool cut =
        copyStringOutShort(outText, outLength, text, outBufferLength, outputNts()) != 0;
    // The application learns that its buffer was too small.
    if (cut && outText != nullptr && result == SQL_SUCCESS) {
        // Only a full success is downgraded. An error or SQL_NO_DATA is returned unchanged, with
        // no truncation record.
        diagnostics_.prependRecord("01004", 0, "", -1, -1);
        result = SQL_SUCCESS_WITH_INFO;
    }
    return result;
}

void ODBCRepeaterConnection::applyEncodingNames(ConnectOptions& options) const {
    // Both names start from MultiByteEncoding, and then each system-encoding key set to No forces
    // its own direction to UTF-8. For example, MultiByteEncoding=Latin-1 with
    // SendSystemEncoding=No gives send UTF-8 and receive Latin-1.
    options.sendEncoding = options.multiByteEncoding;
    options.receiveEncoding = options.multiByteEncoding;
    if (isNo(options.sendSystemEncoding)) {
        options.sendEncoding = "UTF-8";
    }
    if (isNo(options.receiveSystemEncoding)) {
        options.receiveEncoding = "UTF-8";
    }
    // ReturnUnicode and SetAppLocale can only raise UnicodeTextTypes and WideApi to Yes; a No in
    // either changes nothing.
    if (isYes(options.returnUnicode)) {
        options.unicodeTextTypes = "Yes";
    }
    if (isYes(options.setAppLocale)) {
        options.wideApi = "Yes";
    }
}

void ODBCRepeaterConnection::decideEncoding(ConnectOptions& options, ConnectPath path) {
    // Both flags also count what the connection already holds, so a wide or unicode setting made
    // earlier stays unless the host table replaces it below.
    bool wide = isYes(options.wideApi) || isWideApi();
    bool unicode = isYes(options.unicodeTextTypes) || isUnicodeTextTypes();

    enum class Mode { AutoDetect, Wide, Narrow };
    // Auto-detection is chosen when AutoDetectEncoding is yes, and also when nothing points either
    // way. Any other non-empty AutoDetectEncoding, such as No, counts as a vote for narrow mode.
    // For example, all keys empty with no earlier wide state leads to the host table, while
    // AutoDetectEncoding=No alone leads to narrow.
    Mode mode = Mode::AutoDetect;
    if (isYes(options.autoDetectEncoding)) {
        mode = Mode::AutoDetect;
    } else if (wide) {
        mode = Mode::Wide;
    } else if (unicode || !options.sendEncoding.empty() || !options.receiveEncoding.empty() ||
               !options.autoDetectEncoding.empty()) {
        mode = Mode::Narrow;
    }

    if (mode == Mode::AutoDetect) {
        const std::string& name = environment_->hostAppName();
        trace(path == ConnectPath::Connect ? std::string("// Auto-detect encoding")
                                           : "// Looking up encoding for application " + name);
        // When a row matches, its flags and names replace those from the options, even an explicit
        // WideApi=Yes once AutoDetectEncoding is yes. Without a match, the option values stand and
        // the mode follows wide.
        if (const HostApplicationRow* row =
                findHostApplication(name, environment_->hostAppVersion())) {
            if (path == ConnectPath::DriverConnect) {
                trace(std::string("// application encoding found ") + row->prefix);
            }
            wide = row->wideApi != 0;
            unicode = row->unicodeTextTypes != 0;
            options.sendEncoding = row->sendEncoding;
            options.receiveEncoding = row->receiveEncoding;
        }
        mode = wide ? Mode::Wide : Mode::Narrow;
    }

    // Only ever switches wide mode on. A narrow decision leaves any wide state the connection
    // already had.
    if (mode == Mode::Wide) {
        setWideApi(true);
    }
    // Names left open mean the codeset of the host's locale, as its
    // environment names it: the process's locale belongs to the host.
    trace("// Host locale: " + ctypeLocaleName());

    if (unicode) {
        setUnicodeTextTypes(true);
        if (path == ConnectPath::Connect) {
            trace("// Uses unicode text types");
        }
    }
    trace(std::string("// wideAPI: ") + (mode == Mode::Wide ? "1" : "0") +
          " unicodeTextTypes: " + (unicode ? "1" : "0") + " sendEncoding: " + options.sendEncoding +
          " receiveEncoding: " + options.receiveEncoding);
    // The names are applied after the trace line, so the trace shows exactly the values set.
    setSendEncoding(options.sendEncoding);
    setReceiveEncoding(options.receiveEncoding);
}

void ODBCRepeaterConnection::applyDatabaseEncoding(const ConnectOptions& options) {
    // Only LATIN1, in any case, selects Latin-1. Every other value selects UTF-8, including an
    // empty one and "Latin-1" written with a hyphen, which upper-cases to LATIN-1.
    const std::string value = upperCase(options.databaseEncoding);
    setDatabaseEncoding(value == "LATIN1" ? "Latin-1" : "UTF-8");
}

void ODBCRepeaterConnection::applyQueryLog(const ConnectOptions& options) {
    // Logging starts only when QueryLogOn is yes and a file is named; a missing QueryLogTime gives
    // a threshold of 0. Nothing here turns an existing log off.
    if (isYes(options.queryLogOn) && !options.queryLogFile.empty()) {
        setQueryLog(queryLogThreshold(options.queryLogTime), options.queryLogFile);
    }
}

// A scrambled but recoverable form of the credentials for support cases;
// written only while the (owner-only) call trace is on.
void ODBCRepeaterConnection::traceSalt(const std::string& password,
                                       const std::string& connectionText) const {
    if (!isTracing()) {
        return;
    }
    const auto salted = [](const std::string& text, const char* format) {
        std::string line = "// salt: ";
        const auto length = static_cast<std::int64_t>(text.size());
        for (char byte : text) {
            const auto sum = static_cast<std::uint32_t>(length + static_cast<signed char>(byte));
            char digits[16] = {};
            std::snprintf(digits, sizeof digits, format, sum);
            line += digits;
        }
        return line;
    };
    trace(salted(password, "%02" PRIX32));
    trace(salted(connectionText, "%03" PRIX32));
}
