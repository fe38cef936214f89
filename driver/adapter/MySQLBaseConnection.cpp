/*
 * Provides the MySQL-facing behaviour shared by the adapter's connections. The constructor sets
 * UTF-8 with narrow text types. rewriteSql strips name qualifiers in the dialect that the
 * session's reading modes select. The two sql_mode flags are packed into one atomic byte, so a
 * reader on another thread always sees both from the same update. The info methods are generated
 * from the MORVANEX_MYSQL_INFO_ANSWERS list, which the header expands the same way.
 */
#include "driver/adapter/MySQLBaseConnection.h"

#include <iterator>

#include "driver/sql/SqlTextScanner.h"

namespace {

// Depth handed to stripNameQualifiers for every statement this connection rewrites.
constexpr int kQualifierDepth = 2;
// Bit masks packing MySqlLexer::Modes into readingModes_: ANSI_QUOTES is bit 0 and
// NO_BACKSLASH_ESCAPES is bit 1, so a session with both set stores 3.
constexpr std::uint8_t kAnsiQuotesBit = 1;
constexpr std::uint8_t kNoBackslashEscapesBit = 2;

}  // namespace

MySQLBaseConnection::MySQLBaseConnection(Environment* environment) : Connection(environment) {
    setDatabaseEncoding("UTF-8");
    setUnicodeTextTypes(false);
}

MySQLBaseConnection::~MySQLBaseConnection() = default;

void MySQLBaseConnection::rewriteSql(std::string& text) {
    stripNameQualifiers(text, kQualifierDepth, MySqlLexer::dialectOf(readingModes()));
}

MySqlLexer::Modes MySQLBaseConnection::readingModes() const {
    // One atomic load takes both flags together, so a concurrent setReadingModes never shows one
    // old flag with one new.
    const std::uint8_t bits = readingModes_.load();
    return MySqlLexer::Modes{(bits & kAnsiQuotesBit) != 0, (bits & kNoBackslashEscapesBit) != 0};
}

void MySQLBaseConnection::setReadingModes(MySqlLexer::Modes modes) {
    readingModes_.store(
        static_cast<std::uint8_t>((modes.ansiQuotes ? kAnsiQuotesBit : 0) |
                                  (modes.noBackslashEscapes ? kNoBackslashEscapesBit : 0)));
}

bool MySQLBaseConnection::avoidServerCursors() const {
    return true;
}

bool MySQLBaseConnection::tolerateCloseWithoutCursor() const {
    return true;
}

int MySQLBaseConnection::supportedFunctionCount() const {
    return static_cast<int>(std::size(kMySqlSupportedFunctions));
}

SQLUSMALLINT MySQLBaseConnection::supportedFunction(int index) const {
    // Out-of-range indexes, negative ones included, yield 0 instead of reading outside
    // kMySqlSupportedFunctions.
    if (index < 0 || index >= supportedFunctionCount()) {
        return 0;
    }
    return kMySqlSupportedFunctions[index];
}

SQLRETURN MySQLBaseConnection::setAttrTxnIsolation(SQLUINTEGER value) {
    if (value != SQL_TXN_READ_COMMITTED) {
        postState("HYC00");
        return SQL_ERROR;
    }
    // The base refuses a change inside a transaction; that refusal must reach
    // the application.
    return Connection::setAttrTxnIsolation(value);
}

std::uint64_t MySQLBaseConnection::serverVersion() const {
    return serverVersion_;
}

std::string MySQLBaseConnection::versionText() const {
    return std::to_string(versionMajor_) + "." + std::to_string(versionMinor_) + "." +
           std::to_string(versionPatch_);
}

#define MORVANEX_DEFINE_MYSQL_INFO(Name, shape, answer)             \
    InfoValue<InfoShape::shape> MySQLBaseConnection::info##Name() { \
        return answer;                                              \
    }
// Each entry of the answer list becomes one info method that returns its answer expression.
MORVANEX_MYSQL_INFO_ANSWERS(MORVANEX_DEFINE_MYSQL_INFO)
#undef MORVANEX_DEFINE_MYSQL_INFO
