/*
 * Stands in for an ODBC connection handle, both before and after a real Connection exists. Until
 * setConnection attaches one, attribute values are kept in stored_, and the handle answers
 * diagnostics, attribute reads and a few info types itself. Once a Connection is attached, most
 * calls are forwarded, and the stored values are replayed onto it in a fixed order. Attribute sets
 * made while connected are also stored, so a later connection starts from them. A process-wide
 * registry counts handles per Environment. Replaced connections that still have live handles are
 * parked in retired_.
 */
#include "driver/core/ConnectionProxy.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "driver/api/TraceNameTables.h"
#include "driver/core/Connection.h"
#include "driver/core/EnvironmentFactory.h"
#include "driver/core/Environment.h"
#include "driver/core/PlatformUtil.h"
#include "driver/core/StringOutput.h"
#include "driver/core/TextEncoding.h"

namespace {

using Stored = ConnectionProxy::StoredAttributes;

// The 32-bit attributes kept before connecting, each with its field.
struct NumberAttribute {
    // Attribute id the caller passes; matched exactly by findNumberAttribute.
    SQLINTEGER attribute;
    // Member pointer into StoredAttributes, so one table serves both storeAttribute and
    // readAttribute.
    SQLUINTEGER Stored::*field;
};

// A row added here is stored and read back automatically, but replayAttributes names each field
// itself, so it also needs a line there.
constexpr NumberAttribute kNumberAttributes[] = {
    {SQL_ATTR_ACCESS_MODE, &Stored::accessMode},
    {SQL_ATTR_ASYNC_ENABLE, &Stored::asyncEnable},
    {SQL_ATTR_AUTOCOMMIT, &Stored::autocommit},
    {SQL_ATTR_CONNECTION_TIMEOUT, &Stored::connectionTimeout},
    {SQL_ATTR_LOGIN_TIMEOUT, &Stored::loginTimeout},
    {SQL_ATTR_METADATA_ID, &Stored::metadataId},
    {SQL_ATTR_PACKET_SIZE, &Stored::packetSize},
    {SQL_ATTR_TXN_ISOLATION, &Stored::txnIsolation},
    {kCoptSsMarsEnabled, &Stored::marsEnabled},
};

// Linear scan over a small table. Ids absent from it, such as SQL_ATTR_QUIET_MODE, get nullptr,
// and callers fall through to their own switch.
const NumberAttribute* findNumberAttribute(SQLINTEGER attribute) {
    for (const NumberAttribute& row : kNumberAttributes) {
        if (row.attribute == attribute) {
            return &row;
        }
    }
    return nullptr;
}

// These three ids are converted between wide and UTF-8 by the W entry points.
// SQL_ATTR_TRANSLATE_LIB has no stored slot, so without a connection it still ends in
// readAttribute's HY011.
bool isTextAttribute(SQLINTEGER attribute) {
    return attribute == SQL_ATTR_CURRENT_CATALOG || attribute == SQL_ATTR_TRACEFILE ||
           attribute == SQL_ATTR_TRANSLATE_LIB;
}

// Writes exactly sizeof(Value) bytes, so the type chosen at the call decides how many bytes the
// caller's buffer receives.
template <typename Value>
void storeValue(SQLPOINTER target, Value value) {
    if (target != nullptr) {
        // memcpy rather than a typed store, so the caller's pointer need not be aligned for Value.
        std::memcpy(target, &value, sizeof value);
    }
}

// Connection handles per environment, so that an environment is not freed
// under its connection handles.
class HandleRegistry {
  public:
    // One count per live proxy; operator[] starts a new environment at zero before the increment.
    void add(const Environment* environment) {
        std::lock_guard lock(mutex_);
        ++counts_[environment];
    }
    void remove(const Environment* environment) {
        std::lock_guard lock(mutex_);
        auto found = counts_.find(environment);
        // The entry is erased at zero, so count answers 0 through its not-found path. Removing an
        // unknown environment does nothing.
        if (found != counts_.end() && --found->second == 0) {
            counts_.erase(found);
        }
    }
    // Locked like add and remove, since handles can be created and freed on different threads.
    std::size_t count(const Environment* environment) {
        std::lock_guard lock(mutex_);
        auto found = counts_.find(environment);
        return found == counts_.end() ? 0 : found->second;
    }

  private:
    std::mutex mutex_;
    std::unordered_map<const Environment*, std::size_t> counts_;
};

HandleRegistry& handleRegistry() {
    // Never destroyed: handles may still go during process exit.
    static auto* registry = new HandleRegistry;
    return *registry;
}

// Characters of UTF-8 text as 32-bit wide units; text that is not valid
// UTF-8 counts one per byte, as it is then copied raw.
std::size_t wideCharacterCount(std::string_view text) {
    const std::optional<std::u16string> decoded =
        TextCodec::forEncoding(kEncodingUtf8)->decode(text);
    if (!decoded) {
        return text.size();
    }
    // Counts UTF-16 units outside the low-surrogate range, so each surrogate pair counts once. For
    // example, "a" plus one emoji decodes to 3 units but counts 2.
    return static_cast<std::size_t>(std::count_if(decoded->begin(), decoded->end(), [](char16_t u) {
        return u < 0xDC00 || u > 0xDFFF;  // a surrogate pair is one character
    }));
}

// Text into a wide buffer of `bufferLength` bytes; the length is in bytes
// of the whole text.
void copyWideOut(const std::string& text, SQLPOINTER value, SQLINTEGER bufferLength,
                 SQLINTEGER* stringLength) {
    // bufferLength is in bytes and is passed straight to utf8ToWide; a zero or negative size
    // writes nothing but still reports the length.
    if (value != nullptr && bufferLength > 0) {
        utf8ToWide(text, value, bufferLength);
    }
    if (stringLength != nullptr) {
        // Caps the character count so that multiplying by sizeof(SQLWCHAR) cannot overflow
        // SQLINTEGER. The reported length is that of the whole text, not of what fit, so callers
        // detect truncation by comparing it with bufferLength.
        constexpr auto most =
            static_cast<std::size_t>(std::numeric_limits<SQLINTEGER>::max() / sizeof(SQLWCHAR));
        *stringLength =
            static_cast<SQLINTEGER>(std::min(wideCharacterCount(text), most) * sizeof(SQLWCHAR));
    }
}

}  // namespace

// The proxy is counted for its environment from construction, before any connection exists.
ConnectionProxy::ConnectionProxy(Environment* environment)
    : environment_(environment), diagnostics_(environment) {
    handleRegistry().add(environment_);
}

ConnectionProxy::~ConnectionProxy() {
    // The connection is destroyed while the environment still counts this handle, so handleCount
    // cannot reach zero with it alive.
    connection_.reset();
    handleRegistry().remove(environment_);
}

// Returns 0 for an environment that never had, or no longer has, a handle.
std::size_t ConnectionProxy::handleCount(const Environment* environment) {
    return handleRegistry().count(environment);
}

bool ConnectionProxy::isTracing() const {
    return environment_->isTracing();
}

void ConnectionProxy::writeTrace(std::string_view text) const {
    environment_->writeTrace(text);
}

DiagnosticHeader& ConnectionProxy::diagnostics() {
    // Once a connection is attached, its header is the one callers see, and the proxy's own
    // diagnostics_ stays unused.
    return connection_ ? connection_->diagnostics() : diagnostics_;
}

bool ConnectionProxy::isWideApi() const {
    return connection_ ? connection_->isWideApi() : stored_.wideApi;
}

void ConnectionProxy::setWideApi(bool wide) {
    if (connection_) {
        connection_->setWideApi(wide);
    } else {
        stored_.wideApi = wide;
    }
}

bool ConnectionProxy::isUnicodeTextTypes() const {
    return connection_ ? connection_->isUnicodeTextTypes() : stored_.unicodeTextTypes;
}

void ConnectionProxy::setUnicodeTextTypes(bool unicode) {
    if (connection_) {
        connection_->setUnicodeTextTypes(unicode);
    } else {
        stored_.unicodeTextTypes = unicode;
    }
}

Statement* ConnectionProxy::createStatement() {
    // Callers must check for nullptr: no statement exists before a connection is attached.
    return connection_ ? connection_->createStatement() : nullptr;
}

Descriptor* ConnectionProxy::createDescriptor() {
    return connection_ ? connection_->createDescriptor() : nullptr;
}

void ConnectionProxy::setConnection(std::unique_ptr<Connection> connection) {
    // The old connection is dealt with first, so at most one connection is current at a time.
    retireConnection();
    connection_ = std::move(connection);
    // Passing null only detaches; stored_ then answers attribute calls again.
    if (connection_) {
        replayAttributes();
    }
}

void ConnectionProxy::retireConnection() {
    // Parked connections whose handles are all gone are destroyed here, on each retire, and
    // nowhere else in this file.
    std::erase_if(retired_,
                  [](const std::unique_ptr<Connection>& old) { return old->liveHandles() == 0; });
    // A connection is kept only while statements or descriptors made from it are alive.
    if (connection_ && connection_->liveHandles() > 0) {
        retired_.push_back(std::move(connection_));
    }
    // Destroys the connection when it was not parked; after a move this is a no-op.
    connection_.reset();
}

// In this order; a refused value leaves its SQLSTATE on the connection and
// never stops the connect.
void ConnectionProxy::replayAttributes() {
    // Dereferenced without a check: setConnection calls this only after testing connection_.
    Connection& c = *connection_;
    c.setAttrAccessMode(stored_.accessMode);
    c.setAttrAsyncEnable(stored_.asyncEnable);
    c.setAttrAutocommit(stored_.autocommit);
    c.setAttrConnectionTimeout(stored_.connectionTimeout);
    c.setAttrCurrentCatalog(stored_.currentCatalog);
    c.setAttrLoginTimeout(stored_.loginTimeout);
    c.setAttrMetadataId(stored_.metadataId);
    c.setAttrPacketSize(stored_.packetSize);
    c.setAttrQuietMode(stored_.quietMode);
    c.setAttrTracefile(stored_.tracefile);
    c.setAttrTxnIsolation(stored_.txnIsolation);
    // The wide and Unicode flags follow the attribute setters.
    c.setAttrMarsEnabled(stored_.marsEnabled);
    c.setWideApi(stored_.wideApi);
    c.setUnicodeTextTypes(stored_.unicodeTextTypes);
}

// Always writes to the proxy's own header, even while connected, and always returns SQL_ERROR.
SQLRETURN ConnectionProxy::refuse(const char* state) {
    diagnostics_.prependRecord(state, 0, "", -1, -1);
    return SQL_ERROR;
}

bool ConnectionProxy::outputNts() const {
    // Nonzero means text outputs are NUL-terminated; this governs the copyStringOut calls made
    // without a connection.
    return environment_->getAttrOutputNts() != 0;
}

SQLRETURN ConnectionProxy::connect(const SQLCHAR* server, SQLSMALLINT serverLength,
                                   const SQLCHAR* user, SQLSMALLINT userLength,
                                   const SQLCHAR* authentication,
                                   SQLSMALLINT authenticationLength) {
    if (!connection_) {
        // Older records are dropped so that 08001 is the only record the caller reads.
        diagnostics_.clear();
        return refuse("08001");
    }
    return connection_->connect(server, serverLength, user, userLength, authentication,
                                authenticationLength);
}

SQLRETURN ConnectionProxy::driverConnect(SQLHWND window, const SQLCHAR* connectionText,
                                         SQLSMALLINT connectionTextLength, SQLCHAR* outText,
                                         SQLSMALLINT outBufferLength, SQLSMALLINT* outLength,
                                         SQLUSMALLINT completion) {
    if (!connection_) {
        diagnostics_.clear();
        return refuse("08001");
    }
    return connection_->driverConnect(window, connectionText, connectionTextLength, outText,
                                      outBufferLength, outLength, completion);
}

SQLRETURN ConnectionProxy::disconnect() {
    // Disconnecting a handle that never connected gives 08003 rather than success.
    if (!connection_) {
        diagnostics_.clear();
        return refuse("08003");
    }
    // Unlike connect and driverConnect, the connection's old records are cleared here before
    // forwarding.
    connection_->diagnostics().clear();
    return connection_->disconnect();
}

SQLRETURN ConnectionProxy::getDiagRec(SQLSMALLINT recNumber, SQLCHAR* state, SQLINTEGER* native,
                                      SQLCHAR* message, SQLSMALLINT bufferLength,
                                      SQLSMALLINT* textLength) {
    if (connection_) {
        return connection_->getDiagRec(recNumber, state, native, message, bufferLength, textLength);
    }
    return diagnostics_.getDiagRec(recNumber, state, native, message, bufferLength, textLength);
}

SQLRETURN ConnectionProxy::getDiagField(SQLSMALLINT recNumber, SQLSMALLINT identifier,
                                        SQLPOINTER value, SQLSMALLINT bufferLength,
                                        SQLSMALLINT* stringLength) {
    if (connection_) {
        return connection_->getDiagField(recNumber, identifier, value, bufferLength, stringLength);
    }
    // Without a connection, these two fields read as an empty string with success, whatever record
    // number is asked.
    if (identifier == SQL_DIAG_CONNECTION_NAME || identifier == SQL_DIAG_SERVER_NAME) {
        copyStringOutShort(value, stringLength, "", bufferLength, outputNts());
        return SQL_SUCCESS;
    }
    return diagnostics_.getDiagField(recNumber, identifier, value, bufferLength, stringLength);
}

SQLRETURN ConnectionProxy::error(SQLCHAR* state, SQLINTEGER* native, SQLCHAR* message,
                                 SQLSMALLINT bufferLength, SQLSMALLINT* textLength) {
    if (connection_) {
        return connection_->error(state, native, message, bufferLength, textLength);
    }
    const SQLRETURN rc =
        diagnostics_.getDiagRec(1, state, native, message, bufferLength, textLength);
    // A truncated read returns SQL_SUCCESS_WITH_INFO and leaves the record in place.
    if (rc == SQL_SUCCESS) {
        // Only the record returned goes; the next SQLError sees the next one.
        diagnostics_.removeRecord(1);
    }
    return rc;
}

SQLRETURN ConnectionProxy::getFunctions(SQLUSMALLINT functionId, SQLUSMALLINT* supported) {
    // getFunctions, nativeSql and endTran all answer HY010 until a connection is attached.
    if (!connection_) {
        diagnostics_.clear();
        return refuse("HY010");
    }
    connection_->diagnostics().clear();
    return connection_->getFunctions(functionId, supported);
}

SQLRETURN ConnectionProxy::nativeSql(const SQLCHAR* text, SQLINTEGER length, SQLCHAR* out,
                                     SQLINTEGER bufferLength, SQLINTEGER* outLength) {
    if (!connection_) {
        diagnostics_.clear();
        return refuse("HY010");
    }
    connection_->diagnostics().clear();
    return connection_->nativeSql(text, length, out, bufferLength, outLength);
}

SQLRETURN ConnectionProxy::endTran(SQLSMALLINT completionType) {
    if (!connection_) {
        diagnostics_.clear();
        return refuse("HY010");
    }
    connection_->diagnostics().clear();
    return connection_->endTran(completionType);
}

SQLRETURN ConnectionProxy::setConnectAttr(SQLINTEGER attribute, SQLPOINTER value,
                                          SQLINTEGER stringLength) {
    if (connection_) {
        connection_->diagnostics().clear();
        const SQLRETURN rc = connection_->setConnectAttr(attribute, value, stringLength);
        if (SQL_SUCCEEDED(rc)) {
            // A later connect makes a new connection and replays what is
            // stored: the value set now must be part of it.
            storeAttribute(attribute, value, stringLength);
            // storeAttribute's result is ignored on this path. Clearing diagnostics_ drops any
            // record it prepended, such as HY092 for an attribute the connection accepted but that
            // has no stored slot.
            diagnostics_.clear();
        }
        return rc;
    }
    diagnostics_.clear();
    // Without a connection, the stored copy is the only effect, and its result is the call's
    // result.
    return storeAttribute(attribute, value, stringLength);
}

SQLRETURN ConnectionProxy::setConnectAttrW(SQLINTEGER attribute, SQLPOINTER value,
                                           SQLINTEGER stringLength) {
    // Numbers and null pointers pass through unchanged; a null catalog or trace file then meets
    // HY009 in storeAttribute.
    if (!isTextAttribute(attribute) || value == nullptr) {
        return setConnectAttr(attribute, value, stringLength);
    }
    // A byte count of wide text, or SQL_NTS (any other negative length too);
    // a count that ends inside a character is refused, not cut.
    if (stringLength >= 0 && stringLength % static_cast<SQLINTEGER>(sizeof(SQLWCHAR)) != 0) {
        diagnostics_.clear();
        return refuse("HY090");
    }
    const std::int64_t units =
        stringLength >= 0 ? stringLength / static_cast<SQLINTEGER>(sizeof(SQLWCHAR)) : SQL_NTS;
    std::string text = wideToUtf8(static_cast<const SQLWCHAR*>(value), units);
    // The UTF-8 text is passed with its byte length, so it needs no terminator, and it outlives
    // the call, which copies it.
    return setConnectAttr(attribute, text.data(), static_cast<SQLINTEGER>(text.size()));
}

SQLRETURN ConnectionProxy::storeAttribute(SQLINTEGER attribute, SQLPOINTER value,
                                          SQLINTEGER stringLength) {
    // Numeric attributes arrive in the pointer itself, so the pointer's bits are the value.
    const auto whole = reinterpret_cast<SQLULEN>(value);
    if (const NumberAttribute* row = findNumberAttribute(attribute)) {
        // Table attributes keep only the low 32 bits of the value.
        stored_.*(row->field) = static_cast<SQLUINTEGER>(whole);
        return SQL_SUCCESS;
    }
    switch (attribute) {
        case SQL_ATTR_QUIET_MODE:
            // Kept at the stored field's full width, unlike the table rows.
            stored_.quietMode = whole;
            return SQL_SUCCESS;
        case SQL_ATTR_CURRENT_CATALOG:
        case SQL_ATTR_TRACEFILE: {
            if (value == nullptr) {
                return refuse("HY009");
            }
            // The text need not end in a NUL when its length says where it ends.
            std::string text = makeSqlString(static_cast<const char*>(value), stringLength);
            (attribute == SQL_ATTR_CURRENT_CATALOG ? stored_.currentCatalog : stored_.tracefile) =
                std::move(text);
            return SQL_SUCCESS;
        }
        case kAttrWideApi:
            // Sets both flags, and only the value 1 turns them on: 2, for example, clears both.
            stored_.wideApi = stored_.unicodeTextTypes = static_cast<SQLUINTEGER>(whole) == 1;
            return SQL_SUCCESS;
        case kAttrIgnored:
            // Accepted and dropped, and also not read back by readAttribute, which answers HY092.
            return SQL_SUCCESS;
        case SQL_ATTR_TRANSLATE_LIB:
        case SQL_ATTR_TRANSLATE_OPTION:
            // Translation attributes are refused with HY011 both when set and when read.
            return refuse("HY011");
        default:
            return refuse("HY092");
    }
}

SQLRETURN ConnectionProxy::getConnectAttr(SQLINTEGER attribute, SQLPOINTER value,
                                          SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
    if (connection_) {
        connection_->diagnostics().clear();
        return connection_->getConnectAttr(attribute, value, bufferLength, stringLength);
    }
    diagnostics_.clear();
    // Only catalog and trace file have stored text. Every other id, SQL_ATTR_TRANSLATE_LIB
    // included, goes to readAttribute.
    if (const std::string* text = storedText(attribute)) {
        copyStringOut(value, stringLength, *text, bufferLength, outputNts());
        return SQL_SUCCESS;
    }
    return readAttribute(attribute, value, bufferLength, stringLength);
}

SQLRETURN ConnectionProxy::getConnectAttrW(SQLINTEGER attribute, SQLPOINTER value,
                                           SQLINTEGER bufferLength, SQLINTEGER* stringLength) {
    if (!isTextAttribute(attribute)) {
        // Numeric attributes have the same layout in both APIs, so the narrow path serves them.
        return getConnectAttr(attribute, value, bufferLength, stringLength);
    }
    if (connection_) {
        connection_->diagnostics().clear();
        // Text is read through the connection's getters rather than its getConnectAttr, then
        // widened here. The call returns success even when the buffer was too small; the caller
        // compares the length with bufferLength.
        const std::string text =
            attribute == SQL_ATTR_CURRENT_CATALOG ? connection_->getAttrCurrentCatalog()
            : attribute == SQL_ATTR_TRACEFILE     ? connection_->getAttrTracefile()
                                                  : connection_->getAttrTranslateLib();
        copyWideOut(text, value, bufferLength, stringLength);
        return SQL_SUCCESS;
    }
    diagnostics_.clear();
    if (const std::string* text = storedText(attribute)) {
        copyWideOut(*text, value, bufferLength, stringLength);
        return SQL_SUCCESS;
    }
    return readAttribute(attribute, value, bufferLength, stringLength);
}

const std::string* ConnectionProxy::storedText(SQLINTEGER attribute) const {
    switch (attribute) {
        case SQL_ATTR_CURRENT_CATALOG:
            return &stored_.currentCatalog;
        case SQL_ATTR_TRACEFILE:
            return &stored_.tracefile;
        default:
            return nullptr;
    }
}

// The numbers a handle without a connection answers; integers are written
// as 32 bits and leave the length alone.
SQLRETURN ConnectionProxy::readAttribute(SQLINTEGER attribute, SQLPOINTER value,
                                         SQLINTEGER /*bufferLength*/,
                                         SQLINTEGER* /*stringLength*/) {
    if (const NumberAttribute* row = findNumberAttribute(attribute)) {
        // Table values are written as 32-bit unsigned integers, whatever bufferLength says.
        storeValue(value, stored_.*(row->field));
        return SQL_SUCCESS;
    }
    switch (attribute) {
        case SQL_ATTR_QUIET_MODE:
            // Written at the width of the stored field.
            storeValue(value, stored_.quietMode);
            return SQL_SUCCESS;
        case SQL_ATTR_CONNECTION_DEAD:
            // A handle with no connection always reports its connection as dead.
            storeValue<SQLUINTEGER>(value, SQL_CD_TRUE);
            return SQL_SUCCESS;
        case SQL_ATTR_AUTO_IPD:
            // Reported true here without any stored value.
            storeValue<SQLUINTEGER>(value, SQL_TRUE);
            return SQL_SUCCESS;
        case kAttrWideApi:
            // Reads back the flag kAttrWideApi set; unicodeTextTypes is not reported separately.
            storeValue<SQLUINTEGER>(value, stored_.wideApi ? 1 : 0);
            return SQL_SUCCESS;
        case SQL_ATTR_TRANSLATE_LIB:
        case SQL_ATTR_TRANSLATE_OPTION:
            return refuse("HY011");
        default:
            return refuse("HY092");
    }
}

SQLRETURN ConnectionProxy::getInfo(SQLUSMALLINT infoType, SQLPOINTER value,
                                   SQLSMALLINT bufferLength, SQLSMALLINT* stringLength) {
    if (connection_) {
        return connection_->getInfo(infoType, value, bufferLength, stringLength);
    }
    // A stale record must not seem to explain this call's answer.
    diagnostics_.clear();
    std::string text;
    switch (infoType) {
        case SQL_DRIVER_ODBC_VER:
            text = driverOdbcVersion();
            break;
        case SQL_DRIVER_VER:
            // The driver version comes from the environment's bundle identifier rather than from a
            // stored value.
            text = getBundleVersion(environment_->bundleIdentifier().c_str());
            break;
        case SQL_DRIVER_NAME:
            text = environment_->driverFileName();
            break;
        default:
            // Other info types fail with a zero length and no diagnostic record, unlike the refuse
            // paths.
            if (stringLength != nullptr) {
                *stringLength = 0;
            }
            return SQL_ERROR;
    }
    // Copied with a 32-bit length, then clamped so that a long text cannot wrap negative in the
    // 16-bit output. For example, 40000 is reported as 32767.
    SQLINTEGER length = 0;
    copyStringOut(value, &length, text, bufferLength, outputNts());
    if (stringLength != nullptr) {
        *stringLength = static_cast<SQLSMALLINT>(
            std::min<SQLINTEGER>(length, std::numeric_limits<SQLSMALLINT>::max()));
    }
    return SQL_SUCCESS;
}

SQLSMALLINT ConnectionProxy::getInfoValueType(SQLUSMALLINT infoType) {
    // Without a connection, every info type reports SQL_IS_POINTER, which matches the three text
    // types getInfo answers then.
    return connection_ ? connection_->getInfoValueType(infoType) : SQLSMALLINT{SQL_IS_POINTER};
}
