/*
 * Carries each catalog call, in narrow and wide form, from a statement handle to the matching
 * Statement method, adding trace lines and turning standard exceptions into an ODBC error. Each
 * call goes through guarded, which rejects a null handle and catches exceptions, and then through
 * runNarrow or runWide. These write the call line when the statement traces, run the operation and
 * write the exit line. The narrow forms hand on the caller's pointers and lengths unchanged. The
 * wide forms first convert every text with ConvertedText, and passThrough picks, per call and per
 * connection, whether the conversion goes through the send encoding. The converted texts live only
 * until the operation returns.
 */
#include "driver/api/CatalogCalls.h"

#include <cstdio>
#include <exception>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/api/HandleCalls.h"
#include "driver/api/TraceWriter.h"
#include "driver/api/WideArguments.h"
#include "driver/core/Connection.h"
#include "driver/core/Statement.h"
#include "driver/core/TextEncoding.h"

namespace {

// How the wide forms turn their texts into the driver's 8-bit text.
enum class WideRule {
    Utf8,              // always UTF-8
    ByConnection,      // through Latin-1 unless the wide API or a UTF-8 send encoding
    LanguageEncoding,  // through Latin-1 when sending in the user's language encoding
};

// The separator SQLForeignKeys has always traced before its last text.
constexpr const char* kOddCast = ",(SQLCHAR *)  ";
// The table name among SQLColumnsW's texts.
constexpr int kTableText = 2;

// A narrow text argument as the caller gave it; runNarrow reads it only to build the trace line,
// and the operation gets the caller's own pointer and length.
struct NarrowText {
    const SQLCHAR* text;
    SQLSMALLINT length;
    // Written in front of the traced text; every text uses this default except the foreign-key
    // table of SQLForeignKeys, which passes kOddCast.
    const char* cast = ", (SQLCHAR *) ";
};

// A wide text argument as the caller gave it; a positive length counts bytes, while zero or a
// negative length goes to wideInputLength unchanged.
struct WideText {
    const SQLWCHAR* text;
    SQLSMALLINT length;
};

// An option argument of a call line and the renderer that names it.
struct Option {
    // Stored as SQLUSMALLINT but handed to render as SQLINTEGER, so every 16-bit value arrives
    // unchanged and non-negative.
    SQLUSMALLINT value;
    std::string (*render)(SQLINTEGER);
};

// A wide text argument as the operation receives it: 8-bit text and its
// length in bytes. A null stays null: for a catalog function it means "any",
// which empty text does not.
class ConvertedText {
  public:
    // All conversion happens here, once per text per call; afterwards the object is only read
    // through data, length and text.
    ConvertedText(const WideText& wide, std::optional<StringEncoding> through)
        : present_(wide.text != nullptr) {
        // A positive length counts bytes, four to a character.
        const SQLINTEGER units = wideInputLength(
            wide.text, wide.length > 0 ? wide.length / kWideCharBytes : wide.length);
        // Filled in by the conversion with its own byte count, which the cut below compares with
        // the size of the converted text.
        SQLSMALLINT bytes = 0;
        // With an encoding, the text passes through that 8-bit encoding on its way to UTF-8;
        // without one, it converts straight to UTF-8.
        text_ = through ? wideToUtf8Via(wide.text, units, &bytes, *through)
                        : wideToUtf8(wide.text, units, &bytes);
        // A length field that cannot count the whole text cuts it on a
        // whole character.
        if (text_.size() > static_cast<std::size_t>(bytes)) {
            // wholeUtf8Length sees only the first bytes bytes, and text_ takes the size it
            // returns, so length afterwards counts the cut text and not the full conversion.
            text_.resize(wholeUtf8Length(std::string_view(text_).substr(0, bytes)));
        }
    }

    // Null exactly when the caller's pointer was null; a present but empty text still gives a
    // pointer, to an empty string, so the catalog method can tell "any" from "empty".
    const SQLCHAR* data() const {
        return present_ ? reinterpret_cast<const SQLCHAR*>(text_.c_str()) : nullptr;
    }
    // The converted text's size in bytes, which is what the Statement methods receive in place of
    // the caller's wide length.
    SQLSMALLINT length() const { return static_cast<SQLSMALLINT>(text_.size()); }
    const std::string& text() const { return text_; }

  private:
    // Set from the pointer alone, before any conversion, so the caller's length has no say in
    // whether the text is present.
    bool present_;
    std::string text_;
};

using ConvertedTexts = std::vector<ConvertedText>;

// The 8-bit encoding a wide text passes through on its way to UTF-8, by
// the rule and the connection's text settings; nothing for a direct one.
std::optional<StringEncoding> passThrough(WideRule rule, const Connection& connection) {
    // Read once and used twice: in the test and as the encoding returned.
    const StringEncoding send = connection.sendEncoding();
    bool through = false;
    // Every rule is handled here, so the result is never left undecided.
    switch (rule) {
        case WideRule::Utf8:
            break;
        case WideRule::ByConnection:
            // Example: a narrow-API connection sending Latin-1 goes through Latin-1; a narrow-API
            // connection sending UTF-8, or any wide-API connection, converts directly.
            through = !connection.isWideApi() && send != kEncodingUtf8;
            break;
        case WideRule::LanguageEncoding:
            // The opposite test on the send encoding: only a narrow-API connection whose send
            // encoding equals its language encoding goes through it; every other case converts
            // directly.
            through = !connection.isWideApi() && send == connection.languageEncoding();
            break;
    }
    // An empty optional tells ConvertedText to convert straight to UTF-8.
    return through ? std::optional(send) : std::nullopt;
}

// Each option becomes ", " and its rendered name, kept in the order given; an empty list yields
// empty text, so the call line gains no stray separator.
std::string options(std::initializer_list<Option> list) {
    std::string text;
    for (const Option& option : list) {
        text += ", " + option.render(option.value);
    }
    return text;
}

// Writes the entry line and then the call as rc = function(stmt<pointer><arguments>); the
// arguments must already start with their own separators. Unlike traceExit, it does not check
// tracing itself; both runners call it only while the statement traces.
void traceEntry(Statement& statement, const char* function, SQLHSTMT handle,
                const std::string& arguments) {
    statement.writeTrace(traceEnterLine() + "\nrc = " + function + "(stmt" + tracePointer(handle) +
                         arguments + ");\n");
}

// Checks tracing on its own, which is why the runners call it after every operation without a test
// of their own.
void traceExit(Statement& statement, SQLRETURN rc) {
    if (statement.isTracing()) {
        statement.writeTrace(traceExitLine(rc) + "\n");
    }
}

// A standard exception anywhere in a catalog call: the line on standard
// error and in the trace, and a record that says what failed.
SQLRETURN reportFailure(const char* function, Statement& statement,
                        const std::exception& exception) {
    // Written first and without conditions, so the failure is visible even if the trace line or
    // the diagnostic record below throws.
    std::fprintf(stderr, "ODBC Err: %s %s\n", function, exception.what());
    std::fflush(stderr);
    // The SQLSTATE is chosen from the caught exception's type: HY001 for bad_alloc and HY000 for
    // every other standard exception.
    const bool outOfMemory = dynamic_cast<const std::bad_alloc*>(&exception) != nullptr;
    // The trace write and the record each sit in their own try, so an exception from the first
    // cannot skip the second.
    try {
        if (statement.isTracing()) {
            statement.writeTrace(std::string("ODBC Err: ") + function + " " + exception.what() +
                                 "\n");
        }
    } catch (...) {
        // The error line on standard error is written already.
    }
    // Prepended, so this record comes before any record the operation had already posted.
    try {
        statement.diagnostics().prependRecord(outOfMemory ? "HY001" : "HY000", 0, "", -1, -1);
    } catch (...) {
        // SQL_ERROR still tells the caller the call failed.
    }
    return SQL_ERROR;
}

// Every catalog call runs through here; only std::exception and its subclasses are caught and
// turned into SQL_ERROR.
template <typename Call>
SQLRETURN guarded(const char* function, SQLHSTMT handle, Call&& call) {
    // Checked before statementOf, so a null handle is never dereferenced, and nothing is traced or
    // recorded for it.
    if (handle == SQL_NULL_HSTMT) {
        return SQL_INVALID_HANDLE;
    }
    Statement& statement = *statementOf(handle);
    try {
        // The trace writes and the operation all run inside this try, so an exception from any of
        // them reaches reportFailure.
        return call(statement);
    } catch (const std::exception& exception) {
        return reportFailure(function, statement, exception);
    }
}

// The traced arguments run in this order: the before options, each text with its cast, traced text
// and length, then the after options.
template <typename Operation>
SQLRETURN runNarrow(const char* function, SQLHSTMT handle, std::initializer_list<Option> before,
                    std::initializer_list<NarrowText> texts, std::initializer_list<Option> after,
                    Operation&& operation) {
    return guarded(function, handle, [&](Statement& statement) {
        if (statement.isTracing()) {
            std::string arguments = options(before);
            for (const NarrowText& text : texts) {
                // Never read past the length the caller gave.
                arguments += text.cast + traceString(text.text, text.length) + ", " +
                             traceLength(text.length);
            }
            // Written before the operation runs, so the trace shows the call even when the
            // operation throws and reportFailure adds its own line.
            traceEntry(statement, function, handle, arguments + options(after));
        }
        // Its return code goes back unchanged, after the exit line.
        const SQLRETURN rc = operation(statement);
        traceExit(statement, rc);
        return rc;
    });
}

// Unlike runNarrow, converts every text before tracing and before the operation. tracedTable
// indexes the texts, with -1 for none; when the texts pass through an encoding, it must be below
// their count.
template <typename Operation>
SQLRETURN runWide(const char* function, SQLHSTMT handle, WideRule rule,
                  std::initializer_list<Option> before, std::initializer_list<WideText> texts,
                  std::initializer_list<Option> after, Operation&& operation,
                  int tracedTable = -1) {
    return guarded(function, handle, [&](Statement& statement) {
        // Decided once per call, so every text of one call converts the same way.
        const std::optional<StringEncoding> through = passThrough(rule, *statement.connection());
        ConvertedTexts converted;
        // One ConvertedText per text, in the caller's order, which is the order the operations
        // read as t[0], t[1] and so on.
        converted.reserve(texts.size());
        for (const WideText& text : texts) {
            converted.emplace_back(text, through);
        }
        if (statement.isTracing()) {
            // Only columnsW passes a table index, and even then this line appears only when the
            // texts went through an 8-bit encoding.
            if (through && tracedTable >= 0) {
                statement.writeTrace("// converted tableName: " + converted[tracedTable].text() +
                                     "\n");
            }
            std::string arguments = options(before);
            for (const ConvertedText& text : converted) {
                // An absent text is traced as NULL with length 0; a present one shows its
                // converted text and converted byte length, not what the caller passed.
                arguments += text.data() == nullptr
                                 ? ", (SQLTCHAR *) NULL, 0"
                                 : ", (SQLTCHAR *) _T(" + traceString(text.text().c_str()) + "), " +
                                       traceLength(text.length());
            }
            traceEntry(statement, function, handle, arguments + options(after));
        }
        // converted lives until this lambda returns, so the pointers from data stay valid for the
        // whole operation.
        const SQLRETURN rc = operation(statement, converted);
        traceExit(statement, rc);
        return rc;
    });
}

}  // namespace

namespace calls {

// Four texts, traced with the default cast and without options; the Statement method gets the
// caller's pointers, so a null text reaches it as null.
SQLRETURN columnPrivileges(SQLHSTMT statement, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                           SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                           SQLSMALLINT tableLength, SQLCHAR* column, SQLSMALLINT columnLength) {
    return runNarrow("SQLColumnPrivileges", statement, {},
                     {{catalog, catalogLength},
                      {schema, schemaLength},
                      {table, tableLength},
                      {column, columnLength}},
                     {}, [&](Statement& s) {
                         return s.columnPrivileges(catalog, catalogLength, schema, schemaLength,
                                                   table, tableLength, column, columnLength);
                     });
}

// Utf8 rule: the texts convert straight to UTF-8 whatever the connection's settings; t[0] to t[3]
// are catalog, schema, table and column.
SQLRETURN columnPrivilegesW(SQLHSTMT statement, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                            SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                            SQLSMALLINT tableLength, SQLWCHAR* column, SQLSMALLINT columnLength) {
    return runWide("SQLColumnPrivilegesW", statement, WideRule::Utf8, {},
                   {{catalog, catalogLength},
                    {schema, schemaLength},
                    {table, tableLength},
                    {column, columnLength}},
                   {}, [&](Statement& s, const ConvertedTexts& t) {
                       return s.columnPrivileges(t[0].data(), t[0].length(), t[1].data(),
                                                 t[1].length(), t[2].data(), t[2].length(),
                                                 t[3].data(), t[3].length());
                   });
}

// Same shape as columnPrivileges, ending in Statement::columns.
SQLRETURN columns(SQLHSTMT statement, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                  SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                  SQLCHAR* column, SQLSMALLINT columnLength) {
    return runNarrow("SQLColumns", statement, {},
                     {{catalog, catalogLength},
                      {schema, schemaLength},
                      {table, tableLength},
                      {column, columnLength}},
                     {}, [&](Statement& s) {
                         return s.columns(catalog, catalogLength, schema, schemaLength, table,
                                          tableLength, column, columnLength);
                     });
}

// ByConnection: on a narrow-API connection not sending UTF-8, the texts go through the send
// encoding, and kTableText also has runWide trace the converted table name.
SQLRETURN columnsW(SQLHSTMT statement, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                   SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                   SQLSMALLINT tableLength, SQLWCHAR* column, SQLSMALLINT columnLength) {
    return runWide(
        "SQLColumnsW", statement, WideRule::ByConnection, {},
        {{catalog, catalogLength},
         {schema, schemaLength},
         {table, tableLength},
         {column, columnLength}},
        {},
        [&](Statement& s, const ConvertedTexts& t) {
            return s.columns(t[0].data(), t[0].length(), t[1].data(), t[1].length(), t[2].data(),
                             t[2].length(), t[3].data(), t[3].length());
        },
        kTableText);
}

// The sixth text, the foreign-key table, is traced with kOddCast in place of the default cast; the
// other five use the default.
SQLRETURN foreignKeys(SQLHSTMT statement, SQLCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                      SQLCHAR* pkSchema, SQLSMALLINT pkSchemaLength, SQLCHAR* pkTable,
                      SQLSMALLINT pkTableLength, SQLCHAR* fkCatalog, SQLSMALLINT fkCatalogLength,
                      SQLCHAR* fkSchema, SQLSMALLINT fkSchemaLength, SQLCHAR* fkTable,
                      SQLSMALLINT fkTableLength) {
    return runNarrow("SQLForeignKeys", statement, {},
                     {{pkCatalog, pkCatalogLength},
                      {pkSchema, pkSchemaLength},
                      {pkTable, pkTableLength},
                      {fkCatalog, fkCatalogLength},
                      {fkSchema, fkSchemaLength},
                      {fkTable, fkTableLength, kOddCast}},
                     {}, [&](Statement& s) {
                         return s.foreignKeys(pkCatalog, pkCatalogLength, pkSchema, pkSchemaLength,
                                              pkTable, pkTableLength, fkCatalog, fkCatalogLength,
                                              fkSchema, fkSchemaLength, fkTable, fkTableLength);
                     });
}

// Every text here is traced with runWide's own cast, so kOddCast plays no part; t[0] to t[2] hold
// the primary-key side and t[3] to t[5] the foreign-key side.
SQLRETURN foreignKeysW(SQLHSTMT statement, SQLWCHAR* pkCatalog, SQLSMALLINT pkCatalogLength,
                       SQLWCHAR* pkSchema, SQLSMALLINT pkSchemaLength, SQLWCHAR* pkTable,
                       SQLSMALLINT pkTableLength, SQLWCHAR* fkCatalog, SQLSMALLINT fkCatalogLength,
                       SQLWCHAR* fkSchema, SQLSMALLINT fkSchemaLength, SQLWCHAR* fkTable,
                       SQLSMALLINT fkTableLength) {
    return runWide("SQLForeignKeysW", statement, WideRule::Utf8, {},
                   {{pkCatalog, pkCatalogLength},
                    {pkSchema, pkSchemaLength},
                    {pkTable, pkTableLength},
                    {fkCatalog, fkCatalogLength},
                    {fkSchema, fkSchemaLength},
                    {fkTable, fkTableLength}},
                   {}, [&](Statement& s, const ConvertedTexts& t) {
                       return s.foreignKeys(t[0].data(), t[0].length(), t[1].data(), t[1].length(),
                                            t[2].data(), t[2].length(), t[3].data(), t[3].length(),
                                            t[4].data(), t[4].length(), t[5].data(), t[5].length());
                   });
}

// Three texts and no options in the trace line.
SQLRETURN primaryKeys(SQLHSTMT statement, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                      SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                      SQLSMALLINT tableLength) {
    return runNarrow("SQLPrimaryKeys", statement, {},
                     {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}}, {},
                     [&](Statement& s) {
                         return s.primaryKeys(catalog, catalogLength, schema, schemaLength, table,
                                              tableLength);
                     });
}

// ByConnection like columnsW, but without a table index, so no separate converted-name line is
// traced.
SQLRETURN primaryKeysW(SQLHSTMT statement, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                       SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                       SQLSMALLINT tableLength) {
    return runWide("SQLPrimaryKeysW", statement, WideRule::ByConnection, {},
                   {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}}, {},
                   [&](Statement& s, const ConvertedTexts& t) {
                       return s.primaryKeys(t[0].data(), t[0].length(), t[1].data(), t[1].length(),
                                            t[2].data(), t[2].length());
                   });
}

// The procedure name stands third among the four traced texts.
SQLRETURN procedureColumns(SQLHSTMT statement, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                           SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* procedure,
                           SQLSMALLINT procedureLength, SQLCHAR* column, SQLSMALLINT columnLength) {
    return runNarrow("SQLProcedureColumns", statement, {},
                     {{catalog, catalogLength},
                      {schema, schemaLength},
                      {procedure, procedureLength},
                      {column, columnLength}},
                     {}, [&](Statement& s) {
                         return s.procedureColumns(catalog, catalogLength, schema, schemaLength,
                                                   procedure, procedureLength, column,
                                                   columnLength);
                     });
}

// Utf8 rule, with texts in the narrow form's order.
SQLRETURN procedureColumnsW(SQLHSTMT statement, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                            SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                            SQLSMALLINT procedureLength, SQLWCHAR* column,
                            SQLSMALLINT columnLength) {
    return runWide("SQLProcedureColumnsW", statement, WideRule::Utf8, {},
                   {{catalog, catalogLength},
                    {schema, schemaLength},
                    {procedure, procedureLength},
                    {column, columnLength}},
                   {}, [&](Statement& s, const ConvertedTexts& t) {
                       return s.procedureColumns(t[0].data(), t[0].length(), t[1].data(),
                                                 t[1].length(), t[2].data(), t[2].length(),
                                                 t[3].data(), t[3].length());
                   });
}

// Three texts, with the procedure name last.
SQLRETURN procedures(SQLHSTMT statement, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                     SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* procedure,
                     SQLSMALLINT procedureLength) {
    return runNarrow(
        "SQLProcedures", statement, {},
        {{catalog, catalogLength}, {schema, schemaLength}, {procedure, procedureLength}}, {},
        [&](Statement& s) {
            return s.procedures(catalog, catalogLength, schema, schemaLength, procedure,
                                procedureLength);
        });
}

// Utf8 rule; t[2] is the procedure name.
SQLRETURN proceduresW(SQLHSTMT statement, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                      SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* procedure,
                      SQLSMALLINT procedureLength) {
    return runWide("SQLProceduresW", statement, WideRule::Utf8, {},
                   {{catalog, catalogLength}, {schema, schemaLength}, {procedure, procedureLength}},
                   {}, [&](Statement& s, const ConvertedTexts& t) {
                       return s.procedures(t[0].data(), t[0].length(), t[1].data(), t[1].length(),
                                           t[2].data(), t[2].length());
                   });
}

// identifierType is traced before the three texts, and scope and nullable after them, each through
// its own renderer.
SQLRETURN specialColumns(SQLHSTMT statement, SQLUSMALLINT identifierType, SQLCHAR* catalog,
                         SQLSMALLINT catalogLength, SQLCHAR* schema, SQLSMALLINT schemaLength,
                         SQLCHAR* table, SQLSMALLINT tableLength, SQLUSMALLINT scope,
                         SQLUSMALLINT nullable) {
    return runNarrow("SQLSpecialColumns", statement, {{identifierType, &traceIdentifierType}},
                     {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}},
                     {{scope, &traceScope}, {nullable, &traceNullable}}, [&](Statement& s) {
                         return s.specialColumns(identifierType, catalog, catalogLength, schema,
                                                 schemaLength, table, tableLength, scope, nullable);
                     });
}

// The three option arguments go on unconverted; only the texts pass through ConvertedText under
// the ByConnection rule.
SQLRETURN specialColumnsW(SQLHSTMT statement, SQLUSMALLINT identifierType, SQLWCHAR* catalog,
                          SQLSMALLINT catalogLength, SQLWCHAR* schema, SQLSMALLINT schemaLength,
                          SQLWCHAR* table, SQLSMALLINT tableLength, SQLUSMALLINT scope,
                          SQLUSMALLINT nullable) {
    return runWide("SQLSpecialColumnsW", statement, WideRule::ByConnection,
                   {{identifierType, &traceIdentifierType}},
                   {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}},
                   {{scope, &traceScope}, {nullable, &traceNullable}},
                   [&](Statement& s, const ConvertedTexts& t) {
                       return s.specialColumns(identifierType, t[0].data(), t[0].length(),
                                               t[1].data(), t[1].length(), t[2].data(),
                                               t[2].length(), scope, nullable);
                   });
}

// unique and reserved are traced after the texts, with reserved rendered by traceAccuracy.
SQLRETURN statistics(SQLHSTMT statement, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                     SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                     SQLSMALLINT tableLength, SQLUSMALLINT unique, SQLUSMALLINT reserved) {
    return runNarrow("SQLStatistics", statement, {},
                     {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}},
                     {{unique, &traceUnique}, {reserved, &traceAccuracy}}, [&](Statement& s) {
                         return s.statistics(catalog, catalogLength, schema, schemaLength, table,
                                             tableLength, unique, reserved);
                     });
}

// ByConnection rule; unique and reserved go to Statement::statistics as the caller gave them.
SQLRETURN statisticsW(SQLHSTMT statement, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                      SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                      SQLSMALLINT tableLength, SQLUSMALLINT unique, SQLUSMALLINT reserved) {
    return runWide("SQLStatisticsW", statement, WideRule::ByConnection, {},
                   {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}},
                   {{unique, &traceUnique}, {reserved, &traceAccuracy}},
                   [&](Statement& s, const ConvertedTexts& t) {
                       return s.statistics(t[0].data(), t[0].length(), t[1].data(), t[1].length(),
                                           t[2].data(), t[2].length(), unique, reserved);
                   });
}

// Three texts and no options, like primaryKeys.
SQLRETURN tablePrivileges(SQLHSTMT statement, SQLCHAR* catalog, SQLSMALLINT catalogLength,
                          SQLCHAR* schema, SQLSMALLINT schemaLength, SQLCHAR* table,
                          SQLSMALLINT tableLength) {
    return runNarrow("SQLTablePrivileges", statement, {},
                     {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}}, {},
                     [&](Statement& s) {
                         return s.tablePrivileges(catalog, catalogLength, schema, schemaLength,
                                                  table, tableLength);
                     });
}

// Utf8 rule for catalog, schema and table.
SQLRETURN tablePrivilegesW(SQLHSTMT statement, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                           SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                           SQLSMALLINT tableLength) {
    return runWide("SQLTablePrivilegesW", statement, WideRule::Utf8, {},
                   {{catalog, catalogLength}, {schema, schemaLength}, {table, tableLength}}, {},
                   [&](Statement& s, const ConvertedTexts& t) {
                       return s.tablePrivileges(t[0].data(), t[0].length(), t[1].data(),
                                                t[1].length(), t[2].data(), t[2].length());
                   });
}

// tableType is the fourth text, traced and passed like the other three.
SQLRETURN tables(SQLHSTMT statement, SQLCHAR* catalog, SQLSMALLINT catalogLength, SQLCHAR* schema,
                 SQLSMALLINT schemaLength, SQLCHAR* table, SQLSMALLINT tableLength,
                 SQLCHAR* tableType, SQLSMALLINT tableTypeLength) {
    return runNarrow("SQLTables", statement, {},
                     {{catalog, catalogLength},
                      {schema, schemaLength},
                      {table, tableLength},
                      {tableType, tableTypeLength}},
                     {}, [&](Statement& s) {
                         return s.tables(catalog, catalogLength, schema, schemaLength, table,
                                         tableLength, tableType, tableTypeLength);
                     });
}

// LanguageEncoding is used by this call alone, so only here does the language-encoding test in
// passThrough decide the conversion.
SQLRETURN tablesW(SQLHSTMT statement, SQLWCHAR* catalog, SQLSMALLINT catalogLength,
                  SQLWCHAR* schema, SQLSMALLINT schemaLength, SQLWCHAR* table,
                  SQLSMALLINT tableLength, SQLWCHAR* tableType, SQLSMALLINT tableTypeLength) {
    return runWide("SQLTablesW", statement, WideRule::LanguageEncoding, {},
                   {{catalog, catalogLength},
                    {schema, schemaLength},
                    {table, tableLength},
                    {tableType, tableTypeLength}},
                   {}, [&](Statement& s, const ConvertedTexts& t) {
                       return s.tables(t[0].data(), t[0].length(), t[1].data(), t[1].length(),
                                       t[2].data(), t[2].length(), t[3].data(), t[3].length());
                   });
}

}  // namespace calls
