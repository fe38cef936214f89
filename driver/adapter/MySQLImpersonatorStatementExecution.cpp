/*
 * Runs statements for the MySQL face. executeStatement applies the connection's rewrite, refuses
 * text that does not read whole by MySQL's rules, and times executeQuery for the query log.
 * executeQuery sends SET sql_mode, describe and SELECT LAST_INSERT_ID() to local answers; other
 * text goes through rewriteDialectText for the adapted database's family and runs natively. After
 * that it records the row count and notes inserts for LAST_INSERT_ID(). DB2 LUW LIKE patterns live
 * in likeParameters_ only for one execution. Select-list rewriting reads the connection's
 * column-type cache, which forceColumnTypeLoad fills through a temporary statement's SQLColumns.
 */
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/adapter/DialectText.h"
#include "driver/adapter/AdapterText.h"
#include "driver/adapter/MySQLImpersonatorConnection.h"
#include "driver/adapter/MySQLImpersonatorStatement.h"
#include "driver/adapter/ODBCRepeaterConnection.h"
#include "driver/core/Connection.h"
#include "driver/core/Descriptor.h"
#include "driver/core/MemoryRecordset.h"
#include "driver/core/TextEncoding.h"
#include "driver/sql/MySqlSqlMode.h"
#include "driver/sql/MySqlTranslator.h"
#include "driver/sql/SqlTextScanner.h"
#include "platform/AsciiCase.h"

namespace {

// The match is exact and case-sensitive: only this lowercase spelling followed by one blank is
// answered by describeTable.
constexpr std::string_view kDescribe = "describe ";
constexpr std::string_view kLastInsertId = "SELECT LAST_INSERT_ID()";
constexpr std::string_view kForUpdate = " FOR UPDATE";
constexpr std::string_view kFrom = " FROM ";
// Native error number of the "Connection lost" record that executeQuery puts first.
constexpr SQLINTEGER kConnectionLostNative = 1000;

// On a text shorter than the prefix, compare sees only the whole text, which differs from the
// prefix, so the answer is false.
bool startsWith(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The size test comes first: without it, text.size() - suffix.size() would wrap around for a short
// text.
bool endsWith(const std::string& text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Writes nothing unless tracing is on; each line gets its own newline.
void trace(const Statement& statement, std::string_view line) {
    if (statement.isTracing()) {
        std::string text(line);
        text += '\n';
        statement.writeTrace(text);
    }
}

bool isDb2(MySQLImpersonatorStatement::DatabaseFamily family) {
    return family == MySQLImpersonatorStatement::DatabaseFamily::Db2Luw ||
           family == MySQLImpersonatorStatement::DatabaseFamily::Db2400;
}

// Accepts both the ODBC 3 and the older ODBC 2 timestamp codes, as a cached column may carry
// either.
bool isTimestampType(SQLSMALLINT type) {
    return type == SQL_TYPE_TIMESTAMP || type == SQL_TIMESTAMP;
}

// What a select-list item naming a cached column becomes.
std::string selectItemReplacement(const std::string& item, SQLSMALLINT type, bool db2) {
    // On DB2 the item becomes VARCHAR(item, 16383). On PostgreSQL, a timestamp whose milliseconds
    // are 0 is formatted 'YYYY-MM-DD HH24:MI:SS', and with nonzero milliseconds the .MS form is
    // used; other types take the time-only formats.
    if (db2) {
        return "VARCHAR(" + item + ", 16383)";
    }
    const char* withMs = isTimestampType(type) ? "'YYYY-MM-DD HH24:MI:SS.MS'" : "'HH24:MI:SS.MS'";
    const char* withoutMs = isTimestampType(type) ? "'YYYY-MM-DD HH24:MI:SS'" : "'HH24:MI:SS'";
    return "CASE WHEN EXTRACT(MS FROM " + item + ")>0 THEN TO_CHAR(" + item + "," + withMs +
           ") ELSE TO_CHAR(" + item + "," + withoutMs + ") END";
}

// A label that names the column as the item did.
std::string columnLabel(const std::string& name) {
    // Without this label the result column would be named after the CASE or VARCHAR expression,
    // not after the column.
    std::string label = " AS ";
    appendDoubleQuotedName(label, name);
    return label;
}

// What each pass of the dialect rewrite looks for: a text without it passes
// unchanged. Every zero-date token begins with one of the last two.
enum DialectToken : unsigned {
    // Each value is a bit position in the mask that tokensPresent returns, so this order must
    // match kDialectTokens below.
    kDayOfWeekCall,
    kExtractSecondCall,
    kQuotedLike,
    kPatternSlash,
    kTimeFraction,
    kZeroDate,
    kEmptyDateList,
};
constexpr std::string_view kDialectTokens[] = {
    "DAYOFWEEK(", "EXTRACT(SECOND ", "\" LIKE ", "/\\", ".999", "='0000-00-00", "IN ({",
};
constexpr TokenTable kDialectTokenTable = makeTokenTable(kDialectTokens);

// The last dot-separated part names the column; for " t.price" the parts are " t" and "price",
// giving "price". An empty expression gives an empty name.
std::string columnNameOf(const std::string& expression) {
    const std::vector<std::string> parts = splitString(expression, ".");
    std::string name = parts.empty() ? std::string() : parts.back();
    trimLeadingBlanksAndQuote(name);
    return name;
}

// Runs `action` when the scope ends, however it ends.
template <typename Action>
class ScopeExit {
  public:
    // Copying is deleted so that the action runs exactly once, when the single owner is destroyed.
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

  private:
    Action action_;
};

}  // namespace

// checkConnected also clears the diagnostics. The old own recordset is dropped before anything can
// fail, and the connection's rewrite comes before the MySQL reading, so that reading judges the
// rewritten text.
SQLRETURN MySQLImpersonatorStatement::executeStatement(std::string& text) {
    if (!checkConnected()) {
        return SQL_ERROR;
    }
    releaseRecordset();
    connection_->rewriteSql(text);
    if (!readMySqlText(text)) {
        return SQL_ERROR;
    }
    const bool logged = connection_->isQueryLogOn();
    // The timer starts only when the log is on; the logged text is the one readMySqlText wrote.
    if (logged) {
        startTimer();
    }
    const SQLRETURN result = executeQuery(text, 0);
    if (logged) {
        logQueryTime(text);
    }
    return result;
}

// Other keeps MySQL's own reading, so the translation leaves that source's text in MySQL form.
SqlDialect MySQLImpersonatorStatement::sourceDialect() {
    switch (databaseFamily()) {
        case DatabaseFamily::PostgreSQL:
            return SqlDialect::PostgreSQL;
        case DatabaseFamily::Db2Luw:
        case DatabaseFamily::Db2400:
            return SqlDialect::Db2;
        case DatabaseFamily::Other:
            break;
    }
    return SqlDialect::MySql;
}

SqlDialect MySQLImpersonatorStatement::textDialect() const {
    return kWrittenTextDialect;
}

// Any outcome other than Whole is refused with 42000, and the text is then not executed.
bool MySQLImpersonatorStatement::readMySqlText(std::string& text) {
    using Outcome = MySqlTranslator::Outcome;
    struct Refusal {
        Outcome outcome;
        const char* text;
    };
    static constexpr Refusal kRefusals[] = {
        {Outcome::Unterminated,
         "The statement ends inside a quoted string, quoted name or comment"},
        {Outcome::NulInString,
         "A string holds a NUL character, which the data source cannot take in a statement"},
        {Outcome::ReadOtherwise,
         "The data source would read the statement's quotes or markers otherwise than MySQL "
         "does"},
        {Outcome::NulOutsideString,
         "The statement holds a NUL character outside a string, where the data source would "
         "end it"},
        {Outcome::BitStringLiteral,
         "MySQL's hexadecimal and bit literals (X'...', b'...') would be read as bit strings by "
         "the data source"},
        {Outcome::AmbiguousComment,
         "An executable comment or optimizer hint holds \"*/\" or a comment inside its text, so "
         "MySQL's servers end it in different places"},
    };
    const Outcome outcome =
        MySqlTranslator::translate(text, sourceDialect(), impersonator()->readingModes()).outcome;
    if (outcome == Outcome::Whole) {
        return true;
    }
    // An outcome missing from the table still refuses, with the generic reason.
    const auto* refusal = std::find_if(std::begin(kRefusals), std::end(kRefusals),
                                       [&](const Refusal& row) { return row.outcome == outcome; });
    const std::string reason = refusal != std::end(kRefusals)
                                   ? refusal->text
                                   : "The statement could not be read as MySQL reads it";
    postState("42000", (reason + "; it is not sent").c_str());
    return false;
}

// The local answers are chosen before the connection test, each by an exact, case-sensitive prefix
// of the finalized text.
SQLRETURN MySQLImpersonatorStatement::executeQuery(std::string text, SQLULEN /*parameterRow*/) {
    if (isTracing()) {
        trace(*this, "// finalized query: " + text);
    }
    ird_->clearRecords();
    if (const std::optional<MySqlSqlMode::Setting> setting = MySqlSqlMode::readSet(text)) {
        return setSqlMode(*setting);
    }
    if (startsWith(text, kDescribe)) {
        return describeTable(text.substr(kDescribe.size()));
    }
    if (startsWith(text, kLastInsertId)) {
        return selectLastInsertId();
    }
    // The record goes first, ahead of any that are already posted.
    if (!connection_->isConnected()) {
        diagnostics_.prependRecord("HY000", kConnectionLostNative, "Connection lost", -1, -1);
        return SQL_ERROR;
    }

    // The LIKE parameters bound while rewriting never outlive this call.
    const ScopeExit release([this] { releaseLikeParameters(); });
    rewriteForDatabase(text);
    if (isTracing()) {
        trace(*this, "// quoted query: " + text);
    }

    const SQLRETURN result = executeNativeQuery(text);
    releaseLikeParameters();
    // SQL_NEED_DATA leaves data-at-execution pending, so the row count is not asked for. The row
    // count is kept only when the inner statement can report one.
    if (SQL_SUCCEEDED(result) || result == SQL_NO_DATA || result == SQL_NEED_DATA) {
        // An UPDATE that matched nothing answers SQL_NO_DATA: no error to repost.
        SQLLEN count = 0;
        if (result != SQL_NEED_DATA && SQL_SUCCEEDED(inner_->rowCount(&count))) {
            setRowCount(count);
            noteInsert(text, count);
        }
        return result;
    }
    return repostInnerError(result);
}

// One row is noted on any family and for any statement. More than one row is noted only for a
// PostgreSQL INSERT, with its table and count, e.g. {t, 3} for three rows. Zero or negative counts
// note nothing.
void MySQLImpersonatorStatement::noteInsert(const std::string& text, SQLLEN rows) {
    // PostgreSQL's LASTVAL() is the last row's id; MySQL answers the first.
    // A single row's id is the last: only a larger INSERT needs its table.
    if (rows == 1) {
        impersonator()->noteSingleRow(text);
    } else if (rows > 1 && databaseFamily() == DatabaseFamily::PostgreSQL &&
               startsWithIgnoringAsciiCase(text, "INSERT")) {
        impersonator()->noteInsert({insertedTable(text), rows});
    }
}

// Supplies the two steps that need this statement: binding LIKE patterns, and the select-list
// rewrite through the connection's cache.
void MySQLImpersonatorStatement::rewriteForDatabase(std::string& text) {
    const DatabaseFamily family = databaseFamily();
    rewriteDialectText(
        text, family,
        [this](std::string& rewritten) {
            trace(*this, "// on DB2/LUW");
            bindLikeParameters(rewritten);
        },
        [this, family](std::string& rewritten) { rewriteSelectList(rewritten, family); });
}

void MySQLImpersonatorStatement::rewriteDialectText(std::string& text, DatabaseFamily family,
                                                    const TextStep& likeParameters,
                                                    const TextStep& selectList) {
    // Identifiers are double-quoted first; the kQuotedLike token (closing quote, then LIKE) can
    // only appear after this step.
    text = quoteIdentifiers(text, '"');
    // A pass changes the text only where its token occurs: one scan finds
    // the tokens, and is redone after any step that changed the text.
    std::uint32_t present = tokensPresent(text, kDialectTokenTable);
    const auto rescan = [&] { present = tokensPresent(text, kDialectTokenTable); };
    // A step that seldom changes anything: a comparison is cheaper than a scan.
    const auto runStep = [&](const TextStep& action) {
        const std::string before = text;
        action(text);
        if (text != before) {
            rescan();
        }
    };
    // A step runs only when its token's bit is set, and the mask is then refreshed for the passes
    // that follow.
    const auto pass = [&](DialectToken token, const auto& step) {
        if ((present & (std::uint32_t{1} << token)) != 0) {
            step();
            rescan();
        }
    };
    if (isDb2(family)) {
        pass(kPatternSlash, [&] { text = replaceWithinDelimiters(text, "'%", "%'", "/\\", "\\"); });
        if (family == DatabaseFamily::Db2Luw) {
            runStep(likeParameters);
        }
        // Inside {t '...'} escapes the ".999" is dropped, e.g. {t '12:00:00.999'} becomes {t
        // '12:00:00'}.
        pass(kTimeFraction,
             [&] { text = replaceWithinDelimiters(text, "{t '", "'}", ".999", ""); });
        // Only text that begins with the keyword select has a select list to rewrite.
        if (matchKeyword(text.c_str(), "select") != nullptr) {
            runStep(selectList);
        }
    } else if (family == DatabaseFamily::PostgreSQL) {
        // The parentheses keep DAYOFWEEK(d)*2 a product of the whole day number.
        pass(kDayOfWeekCall, [&] {
            text = rewriteCallOutsideQuotes(std::move(text), "DAYOFWEEK(", "(1+EXTRACT(DOW FROM ",
                                            ")");
        });
        // The SECOND extraction is wrapped in TRUNC, which drops its fraction.
        pass(kExtractSecondCall, [&] {
            text = rewriteCallOutsideQuotes(std::move(text), "EXTRACT(SECOND ",
                                            "TRUNC(EXTRACT( SECOND ", ")");
        });
        // A pattern with a backslash is written E'...'.
        pass(kQuotedLike, [&] {
            text =
                replaceAllPairsOutsideQuotes(std::move(text), "\" LIKE '", "\"::varchar ILIKE '");
            text =
                replaceAllPairsOutsideQuotes(std::move(text), "\" LIKE E'", "\"::varchar ILIKE E'");
        });
        if (matchKeyword(text.c_str(), "select") != nullptr) {
            runStep(selectList);
        }
    }
    // Uses the mask from the last rescan, so it sees the text as every earlier step left it.
    // Either token is enough to start the zero-date rewrite.
    if ((present & ((std::uint32_t{1} << kZeroDate) | (std::uint32_t{1} << kEmptyDateList))) != 0) {
        text = rewriteZeroDates(std::move(text));
    }
}

// --- DB2 LUW LIKE patterns ---------------------------------------------------------------

void MySQLImpersonatorStatement::bindLikeParameters(std::string& text) {
    // Bindings from an earlier call are freed first, so markers are always numbered from 1.
    releaseLikeParameters();
    const ODBCRepeaterConnection* native = impersonator()->nativeConnection();
    // Numbering would clash with the application's own markers, and without
    // binding nothing would put the values in place of the markers.
    if (native == nullptr || !native->usesParameterBinding() ||
        countOutsideQuotes(text, "?", kWrittenTextDialect) > 0) {
        return;
    }
    // Extraction works on a copy, so a text without patterns stays exactly as it was.
    std::string rewritten = text;
    const std::vector<std::string> patterns = extractLikePatterns(rewritten);
    if (patterns.empty()) {
        return;
    }
    // Every buffer gets its final address before the inner statement sees it.
    likeParameters_.resize(patterns.size());
    for (std::size_t k = 0; k < patterns.size(); ++k) {
        LikeParameter& parameter = likeParameters_[k];
        // A pattern's UTF-8 byte count bounds its wide character count, and one more slot holds
        // the terminator. For "abc%" this gives 5 SQLWCHARs: 10 bytes of buffer and a length of 8
        // where SQLWCHAR is 2 bytes.
        parameter.value.assign(patterns[k].size() + 1, 0);
        const auto bytes = static_cast<SQLLEN>(parameter.value.size() * sizeof(SQLWCHAR));
        utf8ToWide(std::string_view(patterns[k]), parameter.value.data(), bytes);
        parameter.length =
            static_cast<SQLLEN>(wideLength(parameter.value.data()) * sizeof(SQLWCHAR));
        // Markers are numbered from 1, in the order extractLikePatterns returned the patterns.
        const auto number = static_cast<SQLUSMALLINT>(k + 1);
        trace(*this, "// parm: " + std::to_string(number) +
                         " length: " + std::to_string(parameter.length));
        inner_->bindParameter(number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                              static_cast<SQLULEN>(bytes), 0, parameter.value.data(),
                              parameter.length, &parameter.length);
    }
    text = std::move(rewritten);
}

void MySQLImpersonatorStatement::releaseLikeParameters() {
    if (likeParameters_.empty()) {
        return;
    }
    // The inner statement must not keep pointers into the buffers freed here.
    try {
        if (inner_ != nullptr) {
            inner_->freeStmt(SQL_RESET_PARAMS);
        }
    } catch (...) {
        // Runs from a destructor too: nothing may leave here.
    }
    likeParameters_.clear();
}

// --- Select-list rewriting -----------------------------------------------------------------

void MySQLImpersonatorStatement::forceColumnTypeLoad(const std::string& schema,
                                                     const std::string& table) {
    trace(*this, "// forcing load of time columns for: " + schema + "." + table);
    // The temporary statement is dropped and deleted when it leaves scope. If none can be made,
    // the cache simply stays as it was.
    TemporaryStatement temporary = makeTemporaryStatement();
    if (!temporary) {
        return;
    }
    const auto* schemaText = reinterpret_cast<const SQLCHAR*>(schema.c_str());
    const auto* tableText = reinterpret_cast<const SQLCHAR*>(table.c_str());
    // Only the side effect counts: the connection's cache now knows the table.
    temporary->columns(nullptr, 0, schema.empty() ? nullptr : schemaText, SQL_NTS, tableText,
                       SQL_NTS, nullptr, 0);
}

void MySQLImpersonatorStatement::rewriteSelectList(std::string& text, DatabaseFamily family) {
    // With no column type cached there is nothing to rewrite, and without a
    // "." no schema is named whose table would be loaded: the table name
    // need not be read (unless the trace tells about it).
    if (!impersonator()->hasColumnTypes() && text.find('.') == std::string::npos &&
        !endsWith(text, kForUpdate) && !isTracing()) {
        return;
    }
    // The table follows the statement's own FROM, not one inside an
    // expression such as EXTRACT(DOW FROM ...).
    const std::size_t from = findTopLevelWord(text, "FROM");
    if (from == std::string::npos) {
        return;
    }
    // "SELECT " is put in front so that extractTableName reads the FROM clause as part of a
    // statement. With three parts the middle one is the schema ("db.s.t" gives schema s, table t),
    // with two the first, and with one there is none.
    const std::vector<std::string> parts =
        splitString(extractTableName("SELECT " + text.substr(from)), ".");
    if (parts.empty()) {
        return;
    }
    std::string table = parts.back();
    std::string schema = parts.size() == 3 ? parts[1] : (parts.size() == 2 ? parts[0] : "");
    trimLeadingBlanksAndQuote(table);
    trimLeadingBlanksAndQuote(schema);

    const bool db2 = isDb2(family);
    const bool redshift = !db2 && impersonator()->isRedshift();
    // A trailing FOR UPDATE is stripped on Redshift. On every other source, the table's column
    // types are loaded whether or not they are cached.
    if (endsWith(text, kForUpdate)) {
        if (redshift) {
            text.erase(text.size() - kForUpdate.size());
        } else {
            forceColumnTypeLoad(schema, table);
        }
    } else {
        const bool tracing = isTracing();
        if (tracing) {
            trace(*this,
                  "// check whether column types have been loaded for: " + schema + "." + table);
        }
        const std::string known = impersonator()->tableSchema(table);
        if (tracing) {
            trace(*this, "// schema check: " + known);
        }
        // An empty cached schema means the table is not in the cache. It is loaded only when the
        // text names a schema.
        if (known.empty() && !schema.empty()) {
            forceColumnTypeLoad(schema, table);
        }
    }

    const std::vector<MySQLImpersonatorConnection::ColumnType> entries =
        impersonator()->getColumnsForTable(schema, table, !db2, db2);
    // With no cached columns for the table, the text stays unchanged.
    if (entries.empty()) {
        return;
    }
    rewriteSelectItems(text, entries, db2, redshift,
                       [this](const std::string& line) { trace(*this, line); });
}

void MySQLImpersonatorStatement::rewriteSelectItems(
    std::string& text, const std::vector<MySQLImpersonatorConnection::ColumnType>& columns,
    bool db2, bool redshift, const TraceLine& trace) {
    const char* listed = matchKeyword(text.c_str(), "select");
    if (listed == nullptr) {
        return;
    }
    // The select list starts after "select" and one blank and ends at the
    // first FROM of the statement itself, not one inside an expression.
    const auto begin = static_cast<std::size_t>(listed - text.c_str()) + 7;
    const std::size_t end = findTopLevel(text, kFrom, begin);
    if (end == std::string::npos) {
        return;
    }

    // Item positions refer to the unrewritten text. The shift adds each replacement's growth:
    // replacing "t" with 30 characters moves every later item by 29.
    std::ptrdiff_t shift = 0;
    for (const SelectListItem& item : splitSelectList(text, begin, end)) {
        trace("// column identifier: " + item.expression);
        const std::string name = columnNameOf(item.expression);
        trace("// column name: " + name);
        for (const auto& entry : columns) {
            trace(std::string(db2 ? "// clob column: " : "// time column: ") + entry.schema + "." +
                  entry.table + "." + entry.column);
            // On Redshift every entry is skipped, so the text is never changed and only the traces
            // are written. Names compare without regard to case, and the first matching entry ends
            // the search.
            if (redshift || upperCase(entry.column) != upperCase(name)) {
                continue;
            }
            // Each item is replaced where it stands, so a column listed twice
            // is rewritten twice and never inside an earlier replacement.
            std::string replacement = selectItemReplacement(item.expression, entry.type, db2);
            // An item that has its own alias keeps it; only an unaliased item gets the column's
            // name as a label.
            if (!item.hasAlias) {
                replacement += columnLabel(name);
            }
            trace("// before replace: " + text);
            const auto at =
                static_cast<std::size_t>(static_cast<std::ptrdiff_t>(item.position) + shift);
            text.replace(at, item.expression.size(), replacement);
            shift += static_cast<std::ptrdiff_t>(replacement.size()) -
                     static_cast<std::ptrdiff_t>(item.expression.size());
            trace("// after replace: " + text);
            break;
        }
    }
}
