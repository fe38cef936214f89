// The MySQL face's whole rewriting of a statement text for each database
// family, without a server: the name qualifiers of the SQL hook, the
// MySQL text read and written for the family, then the dialect rules, with the DB2 LUW patterns
// extracted and the select list rewritten for a few cached columns. Input: family byte, flags byte,
// SQL text.

#include "driver/adapter/DialectText.h"
#include "driver/adapter/MySQLImpersonatorStatement.h"
#include "driver/sql/MySqlTranslator.h"
#include "driver/sql/SqlTextScanner.h"
#include "tests/fuzz/FuzzInput.h"

namespace {

using Family = MySQLImpersonatorStatement::DatabaseFamily;

const std::vector<MySQLImpersonatorConnection::ColumnType> kColumns = {
    {"s", "t", "stamp", 93}, {"s", "t", "clock", 92}, {"s", "t", "doc", -1}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const Family families[] = {Family::Other, Family::PostgreSQL, Family::Db2Luw, Family::Db2400};
    const std::size_t familyIndex = input.byte() % 4;
    const Family family = families[familyIndex];
    const bool redshift = (input.byte() & 1) != 0;
    const SqlDialect dialects[] = {SqlDialect::MySql, SqlDialect::PostgreSQL, SqlDialect::Db2,
                                   SqlDialect::Db2};
    std::string text(input.rest());
    stripNameQualifiers(text, 2, SqlDialect::MySql);
    if (MySqlTranslator::translate(text, dialects[familyIndex]).outcome !=
        MySqlTranslator::Outcome::Whole) {
        return 0;
    }

    const bool db2 = family == Family::Db2Luw || family == Family::Db2400;
    MySQLImpersonatorStatement::rewriteDialectText(
        text, family, [](std::string& t) { extractLikePatterns(t); },
        [&](std::string& t) {
            MySQLImpersonatorStatement::rewriteSelectItems(t, kColumns, db2, redshift,
                                                           [](const std::string&) {});
        });
    return 0;
}
