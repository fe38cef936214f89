/*
 * Implements the base connection that every data-source connection builds on. The constructor
 * registers the object with its environment, decides whether the host sends 16-bit wide
 * parameters, and writes a trace banner. setConnectAttr and getConnectAttr clear the diagnostics
 * first and then dispatch to per-attribute setters and getters. Those setters validate their input
 * against the limit hooks and report problems through postState, so records posted during the call
 * decide its result. The file also holds the query and error logs, the diagnostic readers and the
 * encoding settings, which keep numeric encoding ids derived from names.
 */
#include "driver/core/Connection.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <vector>

#include "driver/api/TraceNameTables.h"
#include "driver/api/TraceWriter.h"
#include "driver/core/Environment.h"
#include "driver/core/PlatformUtil.h"
#include "driver/core/StringOutput.h"
#include "driver/core/TextEncoding.h"
#include "platform/LogText.h"
#include "platform/OwnAppendFile.h"
#include "platform/UserLogFolder.h"
#include "platform/UniqueFd.h"

namespace {

// The error log of each program is kept below this size, with one older
// file beside it.
constexpr std::uint64_t kErrorLogLimit = 1 << 20;

// A program's name as part of a file name: what is not a letter, a digit,
// ".", "-" or "_" becomes "_".
std::string fileNamePart(std::string_view name) {
    // An empty name becomes "unknown", so the file name never has an empty middle; for example,
    // "My App (2)" becomes "My_App__2_".
    std::string part(name.empty() ? "unknown" : name);
    for (char& c : part) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '.' && c != '-' && c != '_') {
            c = '_';
        }
    }
    return part;
}

// Lowercase hexadecimal without a prefix, so 255 gives "ff"; 24 chars hold the 16 digits of any
// 64-bit value.
std::string hex(std::uint64_t value) {
    char digits[24];
    const auto result = std::to_chars(std::begin(digits), std::end(digits), value, 16);
    return std::string(digits, result.ptr);
}

// One "%d" conversion of scanf: optional white space, an optional sign and
// at least one digit; a number beyond int saturates.
std::optional<int> scanInt(std::string_view& text) {
    std::size_t pos = 0;
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])) != 0) {
        ++pos;
    }
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    const std::size_t digitsStart = pos;
    long long value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0) {
        // The cap at INT_MAX + 1 stops long long overflow on long digit runs and still lets
        // "-2147483648" negate exactly to INT_MIN; a longer positive run clamps to INT_MAX.
        value = std::min<long long>(value * 10 + (text[pos] - '0'), INT_MAX + 1LL);
        ++pos;
    }
    // Without a digit nothing is consumed, not even the spaces or sign already skipped.
    if (pos == digitsStart) {
        return std::nullopt;
    }
    text.remove_prefix(pos);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Reads "major.minor.patch" as scanf("%d.%d.%d") would: fields not reached
// keep 0.
void scanVersion(std::string_view text, int& major, int& minor, int& patch) {
    int* fields[] = {&major, &minor, &patch};
    for (std::size_t i = 0; i < std::size(fields); ++i) {
        if (i > 0) {
            // Each field after the first needs a '.' first. "16.9" gives 16, 9, 0; "16" and "16.x"
            // both give 16, 0, 0; earlier fields keep what they read.
            if (text.empty() || text.front() != '.') {
                return;
            }
            text.remove_prefix(1);
        }
        const std::optional<int> value = scanInt(text);
        if (!value) {
            return;
        }
        *fields[i] = *value;
    }
}

// Characters of UTF-8 text as 32-bit wide units; text that is not valid
// UTF-8 is converted byte for byte.
std::size_t wideUnitCount(const std::string& text) {
    // Counts the same way as the wide-argument helpers, so lengths reported here agree with the
    // copies made there.
    const std::optional<std::u16string> decoded =
        TextCodec::forEncoding(kEncodingUtf8)->decode(text);
    if (!decoded) {
        return text.size();
    }
    return static_cast<std::size_t>(std::count_if(decoded->begin(), decoded->end(), [](char16_t u) {
        return u < 0xDC00 || u > 0xDFFF;  // a surrogate pair counts once
    }));
}

template <typename Value>
void storeNumber(SQLPOINTER target, Value value) {
    if (target != nullptr) {
        // Writes exactly sizeof(Value) bytes, so the width stored follows the getter's return
        // type: SQLULEN for quiet mode, SQLUINTEGER for the others.
        std::memcpy(target, &value, sizeof value);
    }
}

struct DefaultCTypeRow {
    SQLSMALLINT sqlType;
    SQLSMALLINT cType;
};

// Searched front to back by defaultCType; exact numerics and decimals map to character text.
constexpr DefaultCTypeRow kDefaultCTypes[] = {
    {SQL_WCHAR, SQL_C_WCHAR},          {SQL_WVARCHAR, SQL_C_WCHAR},
    {SQL_WLONGVARCHAR, SQL_C_WCHAR},   {SQL_BIT, SQL_C_BIT},
    {SQL_TINYINT, SQL_C_STINYINT},     {SQL_BIGINT, SQL_C_SBIGINT},
    {SQL_BINARY, SQL_C_BINARY},        {SQL_VARBINARY, SQL_C_BINARY},
    {SQL_LONGVARBINARY, SQL_C_BINARY}, {SQL_CHAR, SQL_C_CHAR},
    {SQL_VARCHAR, SQL_C_CHAR},         {SQL_LONGVARCHAR, SQL_C_CHAR},
    {SQL_NUMERIC, SQL_C_CHAR},         {SQL_DECIMAL, SQL_C_CHAR},
    {SQL_INTEGER, SQL_C_SLONG},        {SQL_SMALLINT, SQL_C_SSHORT},
    {SQL_FLOAT, SQL_C_DOUBLE},         {SQL_DOUBLE, SQL_C_DOUBLE},
    {SQL_REAL, SQL_C_FLOAT},           {SQL_TYPE_DATE, SQL_C_TYPE_DATE},
    {SQL_TYPE_TIME, SQL_C_TYPE_TIME},  {SQL_TYPE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP},
};

}  // namespace

Connection::Connection(Environment* environment)
    : environment_(environment),
      diagnostics_(environment),
      languageEncoding_(getPreferredLanguageEncoding()) {
    // Registered before anything can throw, which is why the catch block below must undo it.
    environment_->addConnection(this);
    try {
        wideParameter16Bits_ = hostSendsWideParameter16Bits(environment_->hostAppName(),
                                                            environment_->hostAppVersion());
        // The banner reports wideParameter16Bits_, so it must come after that flag is set.
        if (isTracing()) {
            writeBanner();
        }
    } catch (...) {
        // No destructor runs for a half-built object: unregister here.
        environment_->removeConnection(this);
        throw;
    }
}

Connection::~Connection() {
    environment_->removeConnection(this);
}

// A name shorter than five characters cannot match. "16.9.1" and "17" qualify; "16.8" does not,
// and an unreadable version reads as 0 and does not qualify.
bool Connection::hostSendsWideParameter16Bits(std::string_view hostAppName,
                                              std::string_view hostAppVersion) {
    if (hostAppName.substr(0, 5) != "Excel") {
        return false;
    }
    int major = 0;
    int minor = 0;
    int patch = 0;
    scanVersion(hostAppVersion, major, minor, patch);
    return major >= 17 || (major == 16 && minor >= 9);
}

void Connection::writeTrace(std::string_view text) const {
    environment_->writeTrace(text);
}

// Gathers host, OS, architecture, driver and sandbox facts, and sends every banner line to the
// trace in one write.
void Connection::writeBanner() {
    const std::string name = environment_->hostAppName();
    const std::string version = environment_->hostAppVersion();
    std::string appId;
    getHostBundleIdentifier(appId);
    std::string os;
    getOsVersionString(os);
    std::string architecture;
    getArchitecture(architecture);
    const bool sandboxed = getSandboxContainerId();

    std::string text;
    text += "// App: " + name + " " + version + "\n";
    text += "// App ID: " + appId + "\n";
    text += "// OS: " + os + " (" + architecture + ") \n";
    text += "// Driver: " + Connection::infoDriverVer() + "\n";
    text += std::string("// Is sandboxed: ") + (sandboxed ? "1" : "0") + "\n";
    text +=
        std::string("// Is wide parameter 16 bits: ") + (wideParameter16Bits_ ? "1" : "0") + "\n";
    writeTrace(text);
}

// Turns the log on even for an empty path, though writeQueryLog then writes nothing. The threshold
// is only stored here.
void Connection::setQueryLog(SQLINTEGER thresholdMs, const std::string& path) {
    queryLogOn_ = true;
    queryLogTime_ = thresholdMs;
    queryLogFile_ = path;
}

bool Connection::isQueryLogOn() const {
    return queryLogOn_;
}

std::int64_t Connection::queryLogTime() const {
    return queryLogTime_;
}

// Each entry is timestamp, tab, elapsed milliseconds, tab, escaped statement, then newline.
void Connection::writeQueryLog(std::int64_t elapsedMs, const std::string& sql) {
    if (queryLogFile_.empty()) {
        return;
    }
    std::string line = traceTimestamp();
    line += '\t';
    line += std::to_string(elapsedMs);
    line += '\t';
    // The application's text: a statement is one line, whatever it holds.
    line += LogText::escaped(sql);
    line += '\n';
    // Failures are silent: the log must never disturb the call.
    OwnAppendFile::appendLine(queryLogFile_, line);
}

void Connection::writeErrorLog(const std::string& message) {
    const std::string bundle = environment_->bundleIdentifier();
    const std::optional<std::filesystem::path> folder = ownLogFolder();
    // A '/' in the bundle identifier would turn the file name into a subfolder path, so such
    // identifiers and a missing log folder disable the log.
    if (bundle.find('/') != std::string::npos || !folder) {
        return;
    }
    // One file per user and program, whatever thread writes.
    const std::filesystem::path path =
        *folder / (bundle + "_error." + fileNamePart(environment_->hostAppName()) + ".log");
    // Often a server's text: the break that ends it is dropped, any other
    // is escaped, so that one entry stays one line.
    std::string_view text = message;
    // "Timeout\r\n" is written as "Timeout"; breaks inside the text are left to LogText::escaped.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    OwnAppendFile::appendBounded(path, traceTimestamp() + " " + LogText::escaped(text) + "\n",
                                 kErrorLogLimit);
}

SQLRETURN Connection::connect(const SQLCHAR* server, SQLSMALLINT serverLength, const SQLCHAR* user,
                              SQLSMALLINT userLength, const SQLCHAR* authentication,
                              SQLSMALLINT authenticationLength) {
    // Turns each pointer-and-length pair into a std::string before the subclass sees it.
    return connectStrings(makeSqlString(server, serverLength), makeSqlString(user, userLength),
                          makeSqlString(authentication, authenticationLength));
}

void Connection::postState(const char* state) {
    diagnostics_.prependRecord(state, 0, "", -1, -1);
}

// Read on every copy-out, so a change to the environment attribute applies at once.
bool Connection::outputNts() const {
    return environment_->getAttrOutputNts() != 0;
}

SQLRETURN Connection::setConnectAttr(SQLINTEGER attribute, SQLPOINTER value,
                                     SQLINTEGER stringLength) {
    // Cleared first so that only records posted by this call can turn it into an error.
    diagnostics_.clear();
    const auto whole = reinterpret_cast<SQLULEN>(value);
    // Most attributes are 32-bit values carried in the pointer. Only quiet mode keeps the full
    // pointer width in whole.
    const auto number = static_cast<SQLUINTEGER>(whole);
    switch (attribute) {
        case SQL_ATTR_ACCESS_MODE:
            return setAttrAccessMode(number);
        case SQL_ATTR_ASYNC_ENABLE:
            return setAttrAsyncEnable(number);
        case SQL_ATTR_AUTOCOMMIT:
            return setAttrAutocommit(number);
        case SQL_ATTR_CONNECTION_TIMEOUT:
            return setAttrConnectionTimeout(number);
        case SQL_ATTR_LOGIN_TIMEOUT:
            return setAttrLoginTimeout(number);
        case SQL_ATTR_METADATA_ID:
            return setAttrMetadataId(number);
        case SQL_ATTR_PACKET_SIZE:
            return setAttrPacketSize(number);
        case SQL_ATTR_QUIET_MODE:
            return setAttrQuietMode(whole);
        case SQL_ATTR_TRANSLATE_OPTION:
            return setAttrTranslateOption(number);
        case SQL_ATTR_TXN_ISOLATION:
            return setAttrTxnIsolation(number);
        case kCoptSsMarsEnabled:
            return setAttrMarsEnabled(number);
        case SQL_ATTR_CURRENT_CATALOG:
        case SQL_ATTR_TRACEFILE:
        case SQL_ATTR_TRANSLATE_LIB:
            return setStringAttr(attribute, value, stringLength);
        case kAttrWideApi:
            // Only exactly 1 turns both settings on; any other value turns both off.
            setWideApi(number == 1);
            setUnicodeTextTypes(number == 1);
            return SQL_SUCCESS;
        default:
            // SQL_ATTR_TRACE, SQL_ATTR_ODBC_CURSORS, the read-only ones and
            // unknown attributes are accepted without effect.
            return SQL_SUCCESS;
    }
}

SQLRETURN Connection::setStringAttr(SQLINTEGER attribute, SQLPOINTER value,
                                    SQLINTEGER stringLength) {
    // With no text at all there is nothing to store, so the call fails with HY009.
    if (value == nullptr) {
        postState("HY009");
        return SQL_ERROR;
    }
    // The text need not end in a NUL when the length says where it ends.
    const std::string text = makeSqlString(static_cast<const char*>(value), stringLength);
    switch (attribute) {
        case SQL_ATTR_CURRENT_CATALOG:
            return setAttrCurrentCatalog(text);
        case SQL_ATTR_TRACEFILE:
            return setAttrTracefile(text);
        // Only SQL_ATTR_TRANSLATE_LIB reaches here, since setConnectAttr routes no other attribute
        // to this method.
        default:
            return setAttrTranslateLib(text);
    }
}

SQLRETURN Connection::getConnectAttr(SQLINTEGER attribute, SQLPOINTER value,
                                     SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
    diagnostics_.clear();
    // Stays 0 for numeric and unknown attributes; only the text cases set it.
    SQLINTEGER length = 0;
    switch (attribute) {
        case SQL_ATTR_ACCESS_MODE:
            storeNumber(value, getAttrAccessMode());
            break;
        case SQL_ATTR_ASYNC_ENABLE:
            storeNumber(value, getAttrAsyncEnable());
            break;
        case SQL_ATTR_AUTOCOMMIT:
            storeNumber(value, getAttrAutocommit());
            break;
        case SQL_ATTR_CONNECTION_TIMEOUT:
            storeNumber(value, getAttrConnectionTimeout());
            break;
        case SQL_ATTR_LOGIN_TIMEOUT:
            storeNumber(value, getAttrLoginTimeout());
            break;
        case SQL_ATTR_METADATA_ID:
            storeNumber(value, getAttrMetadataId());
            break;
        case SQL_ATTR_PACKET_SIZE:
            storeNumber(value, getAttrPacketSize());
            break;
        case SQL_ATTR_TRANSLATE_OPTION:
            storeNumber(value, getAttrTranslateOption());
            break;
        case SQL_ATTR_TXN_ISOLATION:
            storeNumber(value, getAttrTxnIsolation());
            break;
        case kCoptSsMarsEnabled:
            storeNumber(value, getAttrMarsEnabled());
            break;
        case SQL_ATTR_QUIET_MODE:
            storeNumber(value, getAttrQuietMode());
            break;
        case SQL_ATTR_CONNECTION_DEAD:
            storeNumber(value, getAttrConnectionDead());
            break;
        case SQL_ATTR_AUTO_IPD:
            storeNumber(value, getAttrAutoIpd());
            break;
        case kAttrWideApi:
            storeNumber(value, static_cast<SQLUINTEGER>(isWideApi() ? 1 : 0));
            break;
        case SQL_ATTR_CURRENT_CATALOG:
            getTextAttr(getAttrCurrentCatalog(), value, bufferLength, &length);
            break;
        case SQL_ATTR_TRACEFILE:
            getTextAttr(getAttrTracefile(), value, bufferLength, &length);
            break;
        case SQL_ATTR_TRANSLATE_LIB:
            getTextAttr(getAttrTranslateLib(), value, bufferLength, &length);
            break;
        // An unknown attribute leaves value untouched and still succeeds.
        default:
            break;
    }
    if (stringLength != nullptr) {
        *stringLength = length;
    }
    // Records posted by an overriding getter since the clear make this SQL_ERROR.
    return diagnostics_.isEmpty() ? SQL_SUCCESS : SQL_ERROR;
}

void Connection::getTextAttr(const std::string& text, SQLPOINTER value, SQLINTEGER bufferLength,
                             SQLINTEGER* length) {
    // Narrow output follows the environment's NUL setting; wide output below is written by
    // utf8ToWide.
    if (!isWideApi()) {
        copyStringOut(value, length, text, bufferLength, outputNts());
        return;
    }
    if (value != nullptr && bufferLength > 0) {
        utf8ToWide(text, value, bufferLength);
    }
    // The length is in bytes of the whole text: four per wide character.
    const std::size_t units = wideUnitCount(text);
    // The count is capped so the byte length still fits in SQLINTEGER.
    constexpr auto most =
        static_cast<std::size_t>(std::numeric_limits<SQLINTEGER>::max() / kWideCharBytes);
    *length = static_cast<SQLINTEGER>(std::min(units, most) * sizeof(SQLWCHAR));
}

SQLRETURN Connection::getDiagRec(SQLSMALLINT recNumber, SQLCHAR* state, SQLINTEGER* native,
                                 SQLCHAR* message, SQLSMALLINT bufferLength,
                                 SQLSMALLINT* textLength) {
    // dbmsName() supplies the component text, so a subclass that overrides it changes the message
    // prefix.
    return diagnostics_.getDiagRecWithComponent(dbmsName(), recNumber, state, native, message,
                                                bufferLength, textLength);
}

SQLRETURN Connection::getDiagField(SQLSMALLINT recNumber, SQLSMALLINT identifier, SQLPOINTER value,
                                   SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
    // Both names are answered with the data source name, without looking at any record; recNumber
    // plays no part here.
    if (identifier == SQL_DIAG_CONNECTION_NAME || identifier == SQL_DIAG_SERVER_NAME) {
        copyStringOutShort(value, stringLength, infoDataSourceName(), bufferLength, outputNts());
        return SQL_SUCCESS;
    }
    return diagnostics_.getDiagField(recNumber, identifier, value, bufferLength, stringLength);
}

SQLRETURN Connection::error(SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                            SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    const SQLRETURN rc = diagnostics_.getDiagRecWithComponent(dbmsName(), 1, state, native, message,
                                                              bufferLength, textLength);
    // Only a plain success removes the record; any other result leaves it to be read again.
    if (rc == SQL_SUCCESS) {
        diagnostics_.removeRecord(1);
    }
    return rc;
}

SQLRETURN Connection::nativeSql(const SQLCHAR* text, SQLINTEGER length, SQLCHAR* out,
                                SQLINTEGER bufferLength, SQLINTEGER* outLength) {
    diagnostics_.clear();
    std::string rewritten = makeSqlString(text, length);
    rewriteSql(rewritten);
    // A nonzero copy result with a real buffer is reported as 01004 with SQL_SUCCESS_WITH_INFO.
    if (copyStringOut(out, outLength, rewritten, bufferLength, outputNts()) != 0 &&
        out != nullptr) {
        // A warning without a record would leave the application guessing.
        postState("01004");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

void Connection::rewriteSql(std::string& /*text*/) {}

// Does nothing and reports success for any completion type.
SQLRETURN Connection::endTran(SQLSMALLINT /*completionType*/) {
    return SQL_SUCCESS;
}

DiagnosticHeader& Connection::diagnostics() {
    return diagnostics_;
}

bool Connection::isConnected() const {
    return connected_;
}

void Connection::setConnected(bool connected) {
    connected_ = connected;
}

// The base is never in a transaction, so setAttrTxnIsolation is never refused here.
bool Connection::isInTransaction() const {
    return false;
}

SQLRETURN Connection::prepareAutocommitChange() {
    return SQL_SUCCESS;
}

SQLSMALLINT Connection::defaultCType(SQLSMALLINT sqlType) const {
    for (const DefaultCTypeRow& row : kDefaultCTypes) {
        if (row.sqlType == sqlType) {
            return row.cType;
        }
    }
    // An unlisted type maps to itself; for example, SQL_INTEGER gives SQL_C_SLONG, while an
    // unlisted SQL_GUID stays SQL_GUID.
    return sqlType;
}

bool Connection::isWideApi() const {
    return wideApi_;
}

void Connection::setWideApi(bool wide) {
    wideApi_ = wide;
}

// The id comes from encodingFromName; the trace line shows the name beside the resulting number.
void Connection::setSendEncoding(const std::string& name) {
    setSendEncodingId(encodingFromName(name));
    if (isTracing()) {
        writeTrace("// sendEncoding: " + name + " (0x" + hex(sendEncoding_) + ")\n");
    }
}

void Connection::setReceiveEncoding(const std::string& name) {
    setReceiveEncodingId(encodingFromName(name));
    if (isTracing()) {
        writeTrace("// receiveEncoding: " + name + " (0x" + hex(receiveEncoding_) + ")\n");
    }
}

// Unlike the send and receive encodings, this setting writes no trace line.
void Connection::setDatabaseEncoding(const std::string& name) {
    databaseEncoding_ = encodingFromName(name);
}

void Connection::setUnicodeTextTypes(bool unicode) {
    unicodeTextTypes_ = unicode;
}

void Connection::setSendEncodingId(std::uint32_t encoding) {
    sendEncoding_ = encoding;
}

void Connection::setReceiveEncodingId(std::uint32_t encoding) {
    receiveEncoding_ = encoding;
}

std::uint32_t Connection::databaseEncoding() const {
    return databaseEncoding_;
}

std::uint32_t Connection::sendEncoding() const {
    return sendEncoding_;
}

std::uint32_t Connection::receiveEncoding() const {
    return receiveEncoding_;
}

bool Connection::isUnicodeTextTypes() const {
    return unicodeTextTypes_;
}

bool Connection::avoidServerCursors() const {
    return true;
}

bool Connection::tolerateCloseWithoutCursor() const {
    return false;
}

std::string Connection::dbmsName() {
    return infoDbmsName();
}

bool Connection::isWideParameter16Bits() const {
    return wideParameter16Bits_;
}

void Connection::setWideParameter16Bits(bool sixteenBits) {
    wideParameter16Bits_ = sixteenBits;
}

SQLRETURN Connection::setAttrAccessMode(SQLUINTEGER value) {
    accessMode_ = value;
    return SQL_SUCCESS;
}

SQLRETURN Connection::setAttrAsyncEnable(SQLUINTEGER value) {
    // Turning async on is refused with HYC00 when infoAsyncMode reports none. Values other than on
    // and off are ignored but still succeed.
    if (value == SQL_ASYNC_ENABLE_ON) {
        if (infoAsyncMode() == SQL_AM_NONE) {
            postState("HYC00");
            return SQL_ERROR;
        }
        asyncEnable_ = value;
    } else if (value == SQL_ASYNC_ENABLE_OFF) {
        asyncEnable_ = value;
    }
    return SQL_SUCCESS;
}

SQLRETURN Connection::setAttrAutocommit(SQLUINTEGER value) {
    // Turning autocommit on is refused with HYC00 when infoTxnCapable reports SQL_TC_NONE.
    if (value == SQL_AUTOCOMMIT_ON && infoTxnCapable() == SQL_TC_NONE) {
        postState("HYC00");
        return SQL_ERROR;
    }
    // The hook runs before the store; its result is returned as is, and the value is kept only
    // when it succeeded.
    const SQLRETURN rc = prepareAutocommitChange();
    if (SQL_SUCCEEDED(rc)) {
        autocommit_ = value;
    }
    return rc;
}

namespace {

// Clips a value against an upper limit (0 = none); true when it was cut.
bool clipToMax(SQLUINTEGER& value, SQLUINTEGER limit) {
    // With limit 60, 90 becomes 60 and returns true; limit 0 never clips.
    if (limit != 0 && value > limit) {
        value = limit;
        return true;
    }
    return false;
}

}  // namespace

SQLRETURN Connection::setAttrConnectionTimeout(SQLUINTEGER value) {
    const bool clipped = clipToMax(value, connectionTimeoutMax());
    // The clipped value is still stored; only the 01S02 warning tells the caller it changed.
    connectionTimeout_ = value;
    if (clipped) {
        postState("01S02");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

SQLRETURN Connection::setAttrCurrentCatalog(const std::string& value) {
    databaseName_ = value;
    return SQL_SUCCESS;
}

SQLRETURN Connection::setAttrLoginTimeout(SQLUINTEGER value) {
    const bool clipped = clipToMax(value, loginTimeoutMax());
    loginTimeout_ = value;
    if (clipped) {
        postState("01S02");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

SQLRETURN Connection::setAttrMetadataId(SQLUINTEGER value) {
    metadataId_ = value;
    return SQL_SUCCESS;
}

SQLRETURN Connection::setAttrPacketSize(SQLUINTEGER value) {
    // Packet size is fixed once connected; a change then fails with HY011.
    if (isConnected()) {
        postState("HY011");
        return SQL_ERROR;
    }
    bool clipped = false;
    // Zero is stored unchanged. A value below a nonzero minimum is raised to it; for example, with
    // minimum 512, a value of 100 becomes 512. Otherwise the maximum applies.
    if (value != 0) {
        const SQLUINTEGER low = packetSizeMin();
        if (low != 0 && value < low) {
            value = low;
            clipped = true;
        } else {
            clipped = clipToMax(value, packetSizeMax());
        }
    }
    packetSize_ = value;
    if (clipped) {
        postState("01S02");
        return SQL_SUCCESS_WITH_INFO;
    }
    return SQL_SUCCESS;
}

SQLRETURN Connection::setAttrQuietMode(SQLULEN value) {
    quietMode_ = value;
    return SQL_SUCCESS;
}

SQLRETURN Connection::setAttrTracefile(const std::string& value) {
    tracefile_ = value;
    return SQL_SUCCESS;
}

SQLRETURN Connection::setAttrTranslateLib(const std::string& value) {
    // Unlike the packet size, this setting needs an open connection and fails with HY011 without
    // one.
    if (!isConnected()) {
        postState("HY011");
        return SQL_ERROR;
    }
    translateLib_ = value;
    return SQL_SUCCESS;
}

SQLRETURN Connection::setAttrTranslateOption(SQLUINTEGER value) {
    if (!isConnected()) {
        postState("HY011");
        return SQL_ERROR;
    }
    translateOption_ = value;
    return SQL_SUCCESS;
}

SQLRETURN Connection::setAttrTxnIsolation(SQLUINTEGER value) {
    // Isolation cannot change inside a transaction; isInTransaction decides whether one is open.
    if (isInTransaction()) {
        postState("HY011");
        return SQL_ERROR;
    }
    txnIsolation_ = value;
    return SQL_SUCCESS;
}

SQLRETURN Connection::setAttrMarsEnabled(SQLUINTEGER value) {
    marsEnabled_ = value;
    return SQL_SUCCESS;
}

SQLUINTEGER Connection::getAttrAccessMode() const {
    return accessMode_;
}

SQLUINTEGER Connection::getAttrAsyncEnable() const {
    return asyncEnable_;
}

SQLUINTEGER Connection::getAttrAutoIpd() const {
    // Always reports that implementation parameter descriptors are filled automatically.
    return SQL_TRUE;
}

SQLUINTEGER Connection::getAttrAutocommit() const {
    return autocommit_;
}

SQLUINTEGER Connection::getAttrConnectionDead() const {
    // Derived from connected_ at each call, not stored.
    return isConnected() ? SQL_CD_FALSE : SQL_CD_TRUE;
}

SQLUINTEGER Connection::getAttrConnectionTimeout() const {
    return connectionTimeout_;
}

std::string Connection::getAttrCurrentCatalog() const {
    return databaseName_;
}

SQLUINTEGER Connection::getAttrLoginTimeout() const {
    return loginTimeout_;
}

SQLUINTEGER Connection::getAttrMetadataId() const {
    return metadataId_;
}

SQLUINTEGER Connection::getAttrPacketSize() const {
    return packetSize_;
}

SQLULEN Connection::getAttrQuietMode() const {
    return quietMode_;
}

std::string Connection::getAttrTracefile() const {
    return tracefile_;
}

std::string Connection::getAttrTranslateLib() const {
    return translateLib_;
}

SQLUINTEGER Connection::getAttrTranslateOption() const {
    return translateOption_;
}

SQLUINTEGER Connection::getAttrTxnIsolation() const {
    return txnIsolation_;
}

SQLUINTEGER Connection::getAttrMarsEnabled() const {
    return marsEnabled_;
}
