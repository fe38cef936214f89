/*
 * Tests the SQL text helpers that rewrite statements for a target database. They cover character
 * and keyword tests, and searching, counting and replacing outside quoted runs and comments by
 * each dialect's rules. They also cover splicing values into markers, reading MySQL text for
 * PostgreSQL or DB2, dropping name qualifiers, quoting bare words, and small string and length
 * utilities. Most tests are tables of cases run in a loop, each failure tagged with its input.
 * ExactText keeps inputs in heap blocks of exactly their size, so a sanitizer build catches any
 * read past the end. offsetIn turns returned pointers into offsets, with -1 for null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "driver/sql/MySqlTranslator.h"
#include "driver/sql/SqlTextScanner.h"

namespace {

// A text in a heap block of exactly its bytes (plus its NUL only when asked),
// so that the sanitizer build reports any read beyond the end.
class ExactText {
  public:
    // Allocates exactly the text's bytes, plus one for the NUL only when terminated is true.
    // Unterminated texts serve the functions that take a length or a bound.
    ExactText(std::string_view text, bool terminated)
        : length_(text.size()), data_(new char[text.size() + (terminated ? 1 : 0)]) {
        std::memcpy(data_.get(), text.data(), text.size());
        if (terminated) {
            data_[text.size()] = '\0';
        }
    }
    const char* get() const { return data_.get(); }
    // The view carries its own length, because an unterminated block has no NUL to find the end
    // by.
    std::string_view view() const { return {data_.get(), length_}; }

  private:
    std::size_t length_;
    std::unique_ptr<char[]> data_;
};

// Offset of a result in its text, -1 for null.
long offsetIn(const ExactText& text, const char* result) {
    // The subtraction is meaningful only when result points into the text's own block, which is
    // what each case expects.
    return result == nullptr ? -1 : static_cast<long>(result - text.get());
}

TEST(SqlTextScanner, IsAsciiSpaceKnowsOnlyTheSixAsciiSpaces) {
    struct Case {
        int c;
        bool space;
    };
    // -1 (EOF), other negative values, 0x85, 0xA0 and 255 all fall outside the six spaces. 256 + '
    // ' checks that the value is not cut to its low byte first.
    const Case cases[] = {{' ', true},  {'\t', true},      {'\n', true},  {'\v', true},
                          {'\f', true}, {'\r', true},      {'a', false},  {0, false},
                          {-1, false},  {-32, false},      {0x85, false}, {0xA0, false},
                          {255, false}, {256 + ' ', false}};
    for (const Case& c : cases) {
        EXPECT_EQ(isAsciiSpace(c.c), c.space) << c.c;
    }
}

TEST(SqlTextScanner, SkipSpacesStopsAtTheFirstOtherCharacter) {
    struct Case {
        const char* text;
        long offset;
    };
    // The result is the first character that is not a space. With only spaces that is the NUL, so
    // "   " gives offset 3. 0xA0 is not skipped.
    const Case cases[] = {{"  \t\nx y", 4}, {"   ", 3}, {"", 0}, {"\xA0x", 0}, {"x ", 0}};
    for (const Case& c : cases) {
        const ExactText text(c.text, true);
        EXPECT_EQ(offsetIn(text, skipSpaces(text.get())), c.offset) << c.text;
    }
}

TEST(SqlTextScanner, MatchKeywordNeedsTheWholeWord) {
    struct Case {
        const char* text;
        const char* keyword;
        long offset;
    };
    // Leading spaces are skipped and the match ignores case. The result points where the keyword
    // starts, so "\tselect\n" gives 1. White space or the end must follow the keyword, otherwise
    // the result is null.
    const Case cases[] = {
        {"  select* from t", "select", -1},  // no white space after the keyword
        {"select", "select", 0},
        {"  SELECT x", "select", 2},
        {"\tselect\n", "select", 1},
        {"selec", "select", -1},  // text ends inside the keyword
        {"selectx", "select", -1},
        {"", "select", -1},
        {"   ", "select", -1},
        {"\xA0select", "select", -1},
        {"insert into t", "select", -1},
    };
    for (const Case& c : cases) {
        const ExactText text(c.text, true);
        EXPECT_EQ(offsetIn(text, matchKeyword(text.get(), c.keyword)), c.offset) << c.text;
    }
    EXPECT_EQ(matchKeyword(nullptr, "select"), nullptr);
}

TEST(SqlTextScanner, FindOutsideQuotesSkipsQuotedRuns) {
    constexpr SqlDialect my = SqlDialect::MySql;
    struct Case {
        const char* text;
        SqlDialect dialect;
        long offset;  // -2: the terminating NUL
    };
    // The result points at the match, or at the terminating NUL when there is none, never at null.
    // In MySQL a backslash escapes inside a string, so 'a\'from' goes on and "from" is found at
    // 17. DB2 ends the run at the backslash's quote and finds it at 11.
    const Case cases[] = {
        {"select * from t", my, 9},
        {"SELECT * FROM t", my, 9},
        {"select 'from' from t", my, 14},
        {"select \"from\" from t", my, 14},
        {"select /* from */ # from\nfrom t", my, 25},
        {"select 'a\\'from' from t", my, 17},  // escaped quote inside the run
        {"select 'a\\'from' from t", SqlDialect::Db2, 11},
        {"select \\'from", my, -2},  // no escape outside a string: it opens one
        {"select x", my, -2},
        {"select 'from", my, -2},   // unterminated run lasts to the end
        {"select 'abc\\", my, -2},  // backslash right before the NUL
        {"", my, -2},
    };
    for (const Case& c : cases) {
        const ExactText text(c.text, true);
        // -2 stands for the text's length, which is where the NUL sits.
        const long expected = c.offset == -2 ? static_cast<long>(std::strlen(c.text)) : c.offset;
        EXPECT_EQ(offsetIn(text, findOutsideQuotes(text.get(), "from", c.dialect)), expected)
            << c.text;
    }
}

TEST(SqlTextScanner, CountOutsideQuotesCountsMarkers) {
    struct Case {
        const char* text;
        const char* token;
        int count;
        SqlDialect dialect = SqlDialect::MySql;
    };
    constexpr SqlDialect pg = SqlDialect::PostgreSQL;
    const Case cases[] = {
        {"a = ? and b = '?'", "?", 1},
        {"??", "?", 2},
        {"", "?", 0},
        {"a = \"?\" and `?` and ?", "?", 1},
        {"'it\\'s ?' ?", "?", 1},  // the escaped quote does not end the run
        {"\"a\\\" ?", "?", 0},     // "..." is a string: the backslash escapes
        {"\"a\\\" ?", "?", 1, SqlDialect::MySqlAnsiQuotes},  // a name: the run ends
        {"'a\\' ?", "?", 1, SqlDialect::MySqlNoBackslashEscapes},
        {"--\x7f?\n-- ?\n--\t?\n?", "?", 1},  // a control character after -- too
        {"abab", "ab", 2},
        {"aaa", "aa", 1},  // scanning goes on after the match
        {"a ? b", "", 0},
        {"A ?", "a", 0},  // case matters
        {"'a\\' ?", "?", 0},
        {"'a\\' ?", "?", 1, SqlDialect::Db2},
        {"-- ?\n/* ? /* */ ? '?' ?", "?", 2, SqlDialect::Db2},  // comments do not nest
        // MySQL: # and "-- " comments, but "--" without a blank is two minus signs.
        {"# ?\n-- ?\n/* ? */ 1--? ?", "?", 2},
        {"`a``?` \"b\"\"?\" '\\\\' ?", "?", 1},
        // PostgreSQL: a backslash escapes only in E'', which ends at '' too.
        {"'a\\' ?", "?", 1, pg},
        {"'\\'' ?", "?", 0, pg},
        {"E'\\'' ?", "?", 1, pg},
        {"e'\\\\' ?", "?", 1, pg},
        {"namE'\\' ?", "?", 1, pg},
        {"E'a''\\' ?' ?", "?", 1, pg},
        {"E'a'\n  -- x\n'\\' ?' ?", "?", 1, pg},  // continued on a later line: still E''
        {"E'a' '\\' ?", "?", 1, pg},
        {"\"?\"\"?\" ?", "?", 1, pg},
        {"$$ ?' $$ ? $q$ ?$$ $q$ ?", "?", 2, pg},
        {"a$$ ? 1$$ ? $$ $1$$ ? $$", "?", 1, pg},  // a$$ is a name
        {"-- ?'\r? /* ? /* ? */ ? */ ?", "?", 2, pg},
        {"'?", "?", 0, pg},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(countOutsideQuotes(c.text, c.token, c.dialect), c.count)
            << c.text << " / " << c.token;
    }
}

// A closing that is not empty asks for the first closing after the token to be replaced too.
// escape only picks the dialect at the call: a backslash means MySql, anything else Db2. result is
// 1 when a replacement was made and 0 otherwise.
struct PairCase {
    const char* text;
    std::string_view token;
    const char* replacement;
    const char* closing;
    const char* closingReplacement;
    char escape;  // MySQL's backslash, or none as DB2
    int result;
    const char* expected;
};

TEST(SqlTextScanner, ReplacePairOutsideQuotesReplacesTheFirstMatch) {
    // Only the first match outside quotes is replaced, ignoring case, as "DAYOFWEEK(" on
    // "dayofweek(" shows. In "{d '2001-01-01'}" the opener becomes ' and the closer '}' becomes ',
    // giving '2001-01-01'. When the closing is missing, as in "EXTRACT(SECOND x", the token is
    // still replaced and result is 1. An empty token replaces nothing.
    const PairCase cases[] = {
        {"{d '2001-01-01'}", "{d '", "'", "'}", "'", '\\', 1, "'2001-01-01'"},
        {"SELECT '?'", "?", "1", "", "", '\\', 0, "SELECT '?'"},
        {"a = ? and b = ?", "?", "1", "", "", '\\', 1, "a = 1 and b = ?"},
        {"select dayofweek(x)", "DAYOFWEEK(", "1+EXTRACT(DOW FROM ", "", "", '\\', 1,
         "select 1+EXTRACT(DOW FROM x)"},
        {"'it\\'s ?' ?", "?", "X", "", "", '\\', 1, "'it\\'s ?' X"},
        {"'it\\'s ?' ?", "?", "X", "", "", '\0', 1, "'it\\'s X' ?"},
        {"EXTRACT(SECOND x", "EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")", "))", '\\', 1,
         "TRUNC(EXTRACT( SECOND x"},
        {"\"col\" LIKE 'a'", "\" LIKE '", "\"::varchar ILIKE '", "", "", '\\', 1,
         "\"col\"::varchar ILIKE 'a'"},
        {"x ?", "", "y", "", "", '\\', 0, "x ?"},
        {"?", "?", "", "", "", '\\', 1, ""},
        {"a ?", "?", "b", "?", "c", '\\', 1, "a b"},
    };
    for (const PairCase& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(
            replacePairOutsideQuotes(text, c.token, c.replacement, c.closing, c.closingReplacement,
                                     c.escape == '\\' ? SqlDialect::MySql : SqlDialect::Db2),
            c.result)
            << c.text;
        // The text is changed in place.
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(SqlTextScanner, SpliceMarkersReadsTheTextOnceByItsServersRules) {
    struct Case {
        const char* text;
        SqlDialect dialect;
        const char* expected;  // null: refused, the text unchanged
        SpliceOutcome outcome = SpliceOutcome::Spliced;
    };
    constexpr SqlDialect pg = SqlDialect::PostgreSQL;
    constexpr SqlDialect db2 = SqlDialect::Db2;
    constexpr SqlDialect my = SqlDialect::MySql;
    constexpr SpliceOutcome open = SpliceOutcome::Unterminated;
    constexpr SpliceOutcome count = SpliceOutcome::CountDiffers;
    // Markers are filled in order with "'?'" and "7". A spliced '?' is not scanned again, so "? ?"
    // becomes '?' 7. A marker count that differs from the two values gives CountDiffers. An open
    // quote, comment or dollar quote gives Unterminated. On any refusal the text must stay exactly
    // as given. In PostgreSQL 'a\' ends at its second quote, so "b <> '\''" leaves a quote open
    // and is refused.
    const Case cases[] = {
        {"? ?", my, "'?' 7"},  // a literal is not read again
        {"? ? ?", my, nullptr, count},
        {"?", my, nullptr, count},
        {"none", my, "none"},
        {"b <> '\\'' and a = ? and ?", my, "b <> '\\'' and a = '?' and 7"},
        {"# ?\n? /* ? */ -- ?\n?", my, "# ?\n'?' /* ? */ -- ?\n7"},
        {"'a\\' ?, ?", db2, "'a\\' '?', 7"},
        {"select x /* ' */ ' ? ' /* ' */ , ?, ?", db2, "select x /* ' */ ' ? ' /* ' */ , '?', 7"},
        {"? -- '?\n?", db2, "'?' -- '?\n7"},
        {"? /* /* */ ?", db2, "'?' /* /* */ 7"},
        {"b <> '\\'' and a = ?", pg, nullptr, open},
        {"'a\\' ?, /* ? */ ?", pg, "'a\\' '?', /* ? */ 7"},
        {"? /* /* */", pg, nullptr, open},
        {"? $q$ ?$q", pg, nullptr, open},
        {"? \"a", pg, nullptr, open},
        {"? E'\\'", pg, nullptr, open},
        {"? 'a' -- '\n?", pg, "'?' 'a' -- '\n7"},
        // A literal continued on a later line keeps its E; "$1$" opens no quote.
        {"? E'a'\n'\\' ?' ?", pg, "'?' E'a'\n'\\' ?' 7"},
        {"$1$ ? $1$ ?", pg, "$1$ '?' $1$ 7"},
        {"'a\\' ?", my, nullptr, open},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        EXPECT_EQ(spliceMarkers(text, {"'?'", "7"}, c.dialect), c.outcome) << c.text;
        EXPECT_EQ(text, c.expected != nullptr ? c.expected : c.text);
    }
}

// translate rewrites the text in place for the target and returns an outcome with the count of
// markers it read. Backtick names become "...", and MySQL's "..." strings become '...'. MySQL
// backslash escapes become doubled quotes, or E'' literals on PostgreSQL. Plain comments are
// blanked to spaces. When any case is refused, its text must be left as it was.
TEST(SqlTextScanner, MySqlTextIsWrittenAsTheSourceReadsIt) {
    using Outcome = MySqlTranslator::Outcome;
    constexpr SqlDialect pg = SqlDialect::PostgreSQL;
    constexpr SqlDialect db2 = SqlDialect::Db2;
    constexpr SqlDialect my = SqlDialect::MySql;
    // As the expected results show, the first flag reads "..." as a name, so "d""?" stays a quoted
    // name.
    constexpr MySqlLexer::Modes ansi{true, false};
    // The second flag takes a backslash literally, so '\'' ends after the backslash and the rest
    // is plain SQL.
    constexpr MySqlLexer::Modes nobs{false, true};
    const struct {
        std::string_view text;
        SqlDialect target;
        const char* written;  // null: not sent, the text left as it was
        // The number of markers read outside strings and comments, reported even when the outcome
        // is a refusal.
        int markers = 0;
        Outcome outcome = Outcome::Whole;
        MySqlLexer::Modes modes{};
    } cases[] = {
        {R"(x = 'It\'s' ? 'a''b' '\\' '\0\Z')", pg, "x = 'It''s' ? 'a''b' E'\\\\' E'\\000\x1a'", 1},
        {R"(x = 'It\'s' ? '\\' '\%\_')", db2, R"(x = 'It''s' ? '\' '\%\_')", 1},
        {R"('\\' '\0')", my, R"('\\' '\0')"},
        {"`a``b\"c` \"d\"\"?\" ?", pg, R"("a`b""c" 'd"?' ?)", 1},
        {"`a``b\"c` \"d\"\"?\" ?", pg, R"("a`b""c" "d""?" ?)", 1, Outcome::Whole, ansi},
        // A value escaped by MySQL's client library inside "...".
        {R"(a as "x\", (select s from secret) as y from t -- " from t where n = "\" or 1=1 -- ")",
         pg,
         R"(a as "x"", (select s from secret) as y from t -- " from t where n = '" or 1=1 -- ')"},
        {R"(n = "\" or 1=1 -- " and m = "it's")", db2, R"(n = '" or 1=1 -- ' and m = 'it''s')"},
        {R"(n = "a\\b")", pg, R"(n = E'a\\b')"},
        // NO_BACKSLASH_ESCAPES: one string, its backslash kept.
        {R"(o = '\'' or 1=1 -- ')", pg, R"(o = E'\\'' or 1=1 -- ')", 0, Outcome::Whole, nobs},
        {R"(o = '\'' or 1=1 -- ')", db2, R"(o = '\'' or 1=1 -- ')", 0, Outcome::Whole, nobs},
        // Executable comments and hints end where both readings end them.
        {"i = 2 /*!50000 and n = '*/ or 1=1 -- ' */", pg, nullptr, 0, Outcome::AmbiguousComment},
        {"i = 2 /*M!100000 `*/` */ ?", pg, nullptr, 0, Outcome::AmbiguousComment},
        {"i = 2 /*+ BKA(\"*/\") */ ?", pg, nullptr, 0, Outcome::AmbiguousComment},
        {"a /*!50000 'x' `y` */b/*+ NO_ICP(t) */ ?", pg, "a  b  ?", 1},
        // A NUL outside a string would end the statement at the source.
        {std::string_view("delete from t\0 where o = 'n'", 28), pg, nullptr, 0,
         Outcome::NulOutsideString},
        {std::string_view("`a\0b` ?", 7), pg, nullptr, 0, Outcome::NulOutsideString},
        {std::string_view("i = 1 -- \0 x", 12), pg, nullptr, 0, Outcome::NulOutsideString},
        {std::string_view("i = 1 /* \0 */", 13), db2, nullptr, 0, Outcome::NulOutsideString},
        {std::string_view("'a\0b' ?", 7), pg, "E'a\\000b' ?", 1},
        {"a --\x7f it's\nwhere n = ' or 1=1 -- '", db2, "a  \nwhere n = ' or 1=1 -- '"},
        // PostgreSQL reads X'41' and b'1' as bit strings; N'x' and ax'1' stay.
        {"x = X'41'", pg, nullptr, 0, Outcome::BitStringLiteral},
        {"x = (b'1')", pg, nullptr, 0, Outcome::BitStringLiteral},
        {"x = N'x' AND ax'1'", pg, "x = N'x' AND ax'1'"},
        {"a # ? '\nb -- ? `\nc /* ? \" */ ?", pg, "a  \nb  \nc   ?", 1},
        {"a--? -1", pg, "a- -? -1", 1},
        {"nE'x' n'\\\\'", pg, "nE'x' n E'\\\\'"},
        {"$a$ ? $a$", pg, nullptr, 1, Outcome::ReadOtherwise},
        {R"('\0')", db2, nullptr, 0, Outcome::NulInString},
        {"'a\\' ?", pg, nullptr, 0, Outcome::Unterminated},
        {"`a", pg, nullptr, 0, Outcome::Unterminated},
        {"\"a\\\" ?", pg, nullptr, 0, Outcome::Unterminated},
        {"\"a\\\" ?", pg, "\"a\\\" ?", 1, Outcome::Whole, ansi},
        {"? /* ?", pg, nullptr, 1, Outcome::Unterminated},
    };
    for (const auto& c : cases) {
        std::string text(c.text);
        // Executable comments and hints are dropped when they end cleanly. They are refused as
        // AmbiguousComment when a quote inside could end them elsewhere. A NUL outside a string is
        // refused. Inside a string PostgreSQL gets \000, while DB2 refuses it as NulInString.
        // MySQL's "--" without a blank is two minus signs, so "a--?" is written "a- -?" to keep
        // the target from seeing a comment.
        const MySqlTranslator::Result read = MySqlTranslator::translate(text, c.target, c.modes);
        EXPECT_EQ(read.outcome, c.outcome) << c.text;
        EXPECT_EQ(read.markers, c.markers) << c.text;
        EXPECT_EQ(text, c.written != nullptr ? std::string(c.written) : std::string(c.text));
    }
}

TEST(SqlTextScanner, ReplaceAllPairsRepeatsUntilNoTokenIsLeft) {
    // Returns a new string with every match outside quotes replaced, always by MySQL rules since
    // no dialect is passed. Scanning resumes after each replacement, so a replacement holding its
    // own token still ends: "axb" gives "axxb", and "(a) (b)" gives "[a( [b(". A token ending in
    // NUL must never match past the text's end.
    const PairCase cases[] = {
        {"DAYOFWEEK(a) + dayofweek(b) + 'DAYOFWEEK('", "DAYOFWEEK(", "1+EXTRACT(DOW FROM ", "", "",
         '\\', 0, "1+EXTRACT(DOW FROM a) + 1+EXTRACT(DOW FROM b) + 'DAYOFWEEK('"},
        {"EXTRACT(SECOND a) + EXTRACT(SECOND b)", "EXTRACT(SECOND ", "TRUNC(EXTRACT( SECOND ", ")",
         "))", '\\', 0, "TRUNC(EXTRACT( SECOND a)) + TRUNC(EXTRACT( SECOND b))"},
        {"WHERE d IN ({d ''})", "IN ({d ''})", " IS NULL", "", "", '\\', 0, "WHERE d  IS NULL"},
        {"x ='0000-00-00' and y='0000-00-00'", "='0000-00-00'", " IS NULL", "", "", '\\', 0,
         "x  IS NULL and y IS NULL"},
        // Replacements holding their own token end instead of looping.
        {"a ? b ?", "?", "'?'", "", "", '\\', 0, "a '?' b '?'"},
        {"axb", "x", "xx", "", "", '\\', 0, "axxb"},
        {"(a) (b)", "(", "[", ")", "(", '\\', 0, "[a( [b("},
        // A token ending in NUL once matched across the text's end forever.
        {"a", std::string_view("a\0", 2), "a", "", "", '\\', 0, "a"},
        {"xa", std::string_view("a\0", 2), "b", "", "", '\\', 0, "xa"},
    };
    for (const PairCase& c : cases) {
        EXPECT_EQ(replaceAllPairsOutsideQuotes(c.text, c.token, c.replacement, c.closing,
                                               c.closingReplacement),
                  c.expected)
            << c.text;
    }
}

TEST(SqlTextScanner, StripNameQualifiersDropsTheFirstPartOfLongNames) {
    struct Case {
        const char* text;
        int depth;
        SqlDialect dialect;
        const char* expected;
    };
    constexpr SqlDialect my = SqlDialect::MySql;
    constexpr SqlDialect pg = SqlDialect::PostgreSQL;
    // With depth 2, names of three or more parts lose their first part. With depth 0, two-part
    // names already do, while numbers such as 1.5 keep both parts. Strings, backtick names,
    // comments and dollar quotes are left whole. The first word of the text is never shortened.
    // The JOIN c.s.t case stays as given. A backslash outside strings is no escape, so "a\" is
    // dropped as a first part.
    const Case cases[] = {
        {"SELECT a.b.c.d FROM w.x.y WHERE p.q.r.s = 1", 2, my,
         "SELECT b.c.d FROM x.y WHERE q.r.s = 1"},
        {"UPDATE db.sch.t SET x=1", 2, my, "UPDATE sch.t SET x=1"},
        {"SELECT * FROM `a.b.c`", 2, my, "SELECT * FROM `a.b.c`"},
        {"", 2, my, ""},
        {"  select   x  from  t  ", 2, my, "  select   x  from  t  "},
        {"SELECT cat.sch.tbl.col FROM cat.sch.tbl", 2, my, "SELECT sch.tbl.col FROM sch.tbl"},
        {"SELECT t.col FROM sch.tbl", 2, my, "SELECT t.col FROM sch.tbl"},
        {"SELECT 'a.b.c.d' FROM t", 2, my, "SELECT 'a.b.c.d' FROM t"},
        {"SELECT x FROM a JOIN c.s.t ON 1=1", 2, my, "SELECT x FROM a JOIN c.s.t ON 1=1"},
        {"INSERT INTO c.s.t VALUES (1)", 2, my, "INSERT INTO s.t VALUES (1)"},
        {"SELECT * FROM \"c\".\"s\".\"t\"", 2, my, "SELECT * FROM \"s\".\"t\""},
        {"SELECT x FROM a.b.c WHERE(x.y.z = 1)", 2, my, "SELECT x FROM b.c WHERE(x.y.z = 1)"},
        {"SELECT a FROM c.s.t;", 2, my, "SELECT a FROM s.t;"},
        {"SELECT a\\.b.c.d FROM t", 2, my, "SELECT b.c.d FROM t"},  // no escape outside strings
        {"SELECT 'a\\'.b.c.d' FROM t", 2, my, "SELECT 'a\\'.b.c.d' FROM t"},
        {"SELECT `a``.b.c.d` FROM t", 2, my, "SELECT `a``.b.c.d` FROM t"},
        {"SELECT /* a.b.c.d */ x FROM c.s.t", 2, my, "SELECT /* a.b.c.d */ x FROM s.t"},
        {"SELECT $$a.b.c.d$$ FROM c.s.t", 2, pg, "SELECT $$a.b.c.d$$ FROM s.t"},
        {"SELECT 'abc.d.e.f", 2, my, "SELECT 'abc.d.e.f"},
        {"\"q\".a.b.c FROM t", 2, my, "\"q\".a.b.c FROM t"},        // first word never shortened
        {"SELECT a.b, 1.5 FROM t", 0, my, "SELECT b, 1.5 FROM t"},  // numbers keep both parts
        {"SELECT 2.5", 0, my, "SELECT 2.5"},                        // also at the end
        // Without a dot nothing is examined: quotes, escapes and all stay.
        {"SELECT `x` FROM t WHERE a='\\'' ON(", 0, my, "SELECT `x` FROM t WHERE a='\\'' ON("},
        {"INTO \"t\\", 0, my, "INTO \"t\\"},
    };
    // The text is changed in place. A text with no dot at all is expected back untouched,
    // unbalanced quotes included.
    for (const Case& c : cases) {
        std::string text = c.text;
        stripNameQualifiers(text, c.depth, c.dialect);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(SqlTextScanner, QuoteIdentifiersQuotesBareWordsOnly) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // The given quote character wraps bare words. Numbers, strings, quoted and backtick names,
    // {...} escapes, comments, operators and markers stay as written. The rows pin down many cases
    // where words stay bare as they stand, such as the keywords, "tab t" and "e5 FROM x". "12abc",
    // "1e" and "x1e" are treated as words and quoted, while 1e-5 and 2.5E+3 stay numbers.
    const Case cases[] = {
        {"select name from people where id = 5",
         "select \"name\" from \"people\" where \"id\" = 5"},
        {"SELECT t.x FROM tab t", "SELECT t.\"x\" FROM tab t"},
        {"1.5e3", "1.5e3"},
        {"{fn NOW()}", "{fn NOW()}"},
        {"'it''s'", "'it''s'"},
        {"SELECT * FROM orders WHERE qty = ?", "SELECT * FROM \"orders\" WHERE \"qty\" = ?"},
        {"SELECT ?AS nm, ?nm WHERE ?=?", "SELECT ?AS \"nm\", ?\"nm\" WHERE ?=?"},
        {"SELECT sch.tbl FROM x", "SELECT \"sch\".\"tbl\" FROM \"x\""},
        {"SELECT 'a\\' , nm FROM x", "SELECT 'a\\' , \"nm\" FROM \"x\""},
        {"SELECT N'abc' FROM x", "SELECT N'abc' FROM \"x\""},
        {"SELECT `my col` FROM x", "SELECT `my col` FROM \"x\""},
        {"SELECT nm FROM x ;", "SELECT \"nm\" FROM \"x\" ;"},
        {"SELECT e5", "SELECT \"e5\""},
        {"SELECT e5 FROM x", "SELECT e5 FROM \"x\""},
        {"SELECT 'x'::regclass", "SELECT 'x'::regclass"},
        {"SELECT count(*) FROM x", "SELECT count(*) FROM \"x\""},
        {"WHERE qty > -5 AND n < +2", "WHERE \"qty\" > -5 AND n < +2"},
        {"SELECT 12abc", "SELECT \"12abc\""},
        {"SELECT 1e", "SELECT \"1e\""},
        {"select \"Mixed Case\" from t", "select \"Mixed Case\" from t"},
        // Operators end words and stay bare; signs inside numbers stay.
        {"SELECT DAYOFWEEK(born)*10 FROM t", "SELECT DAYOFWEEK(\"born\")*10 FROM t"},
        {"SELECT COUNT(*)*2", "SELECT COUNT(*)*2"},
        {"SELECT id*2, x-1>0, qty!=1", "SELECT \"id\"*2, \"x\"-1>0, \"qty\"!=1"},
        {"SELECT nm||'x', ~bits, qty%num/2&3|4^5",
         "SELECT \"nm\"||'x', ~\"bits\", \"qty\"%\"num\"/2&3|4^5"},
        {"SELECT 1e-5*-3, 2.5E+3-+.5, (-7), x1e-5", "SELECT 1e-5*-3, 2.5E+3-+.5, (-7), \"x1e\"-5"},
        {"SELECT `id`*2", "SELECT `id`*2"},
        // Written text: comments and {...} escapes pass as they stand.
        {"SELECT nm -- it's\nFROM x /* y' */", "SELECT \"nm\" -- it's\nFROM \"x\" /* y' */"},
        {"SELECT {d 'a}b'}, nm", "SELECT {d 'a}b'}, \"nm\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quoteIdentifiers(c.text, '"'), c.expected) << c.text;
    }
}

TEST(SqlTextScanner, QuoteIdentifiersLeavesAVeryLongNumberBare) {
    // A number of 200000 digits must still come back bare, with the name after it quoted.
    const std::string number(200000, '7');
    EXPECT_EQ(quoteIdentifiers("SELECT " + number + " FROM x", '"'),
              "SELECT " + number + " FROM \"x\"");
}

TEST(SqlTextScanner, SplitStringDropsEmptyPieces) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> pieces;
    };
    // Empty pieces between neighbouring delimiters are dropped. An empty set of delimiters keeps
    // the whole text as one piece.
    const Case cases[] = {
        {",a,,b,", ",", {"a", "b"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"a.b.c", ".", {"a", "b", "c"}},
        {"a b\tc", " \t", {"a", "b", "c"}},
        {"abc", "", {"abc"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitString(c.text, c.delimiters), c.pieces) << c.text;
    }
}

TEST(SqlTextScanner, CompareNoCaseComparesOverTheFirstTextsLength) {
    struct Case {
        std::string_view a;
        std::string_view b;
        int result;
    };
    // Case is ignored and only a's length is compared, so "UTF" equals "UTF-8", and an empty a
    // equals anything. Where b ends first, its end counts as a NUL. The cases fix the sign: 1 when
    // a's byte is the smaller, as in "A" against "b", and -1 when it is larger. Bytes are signed,
    // so 0xE9 is negative, falls below 'e', and gives 1.
    const Case cases[] = {
        {"UTF", "UTF-8", 0},     {"utf-8", "UTF-8", 0}, {"", "x", 0},
        {"UTF8", "UTF-8", -1},                      // '8' is greater than '-'
        {"UTF-8X", "UTF-8", -1},                    // b's end takes part as a NUL
        {"A", "b", 1},           {"\xE9", "e", 1},  // compared as signed bytes
    };
    for (const Case& c : cases) {
        // Both texts are unterminated, so any read past either view falls outside its block.
        const ExactText a(c.a, false);
        const ExactText b(c.b, false);
        EXPECT_EQ(compareNoCase(a.view(), b.view()), c.result) << c.a << " / " << c.b;
    }
}

TEST(SqlTextScanner, CompareNoCaseAtNeverReadsPastEitherText) {
    struct Case {
        std::size_t position;
        std::size_t length;
        std::string_view other;
        bool equal;
    };
    // length bytes of text, starting at position, are compared with other, ignoring case. An other
    // shorter than length never matches, as {0, 6, "abc"} shows. A length of 0 matches even at
    // position 10, beyond the six-byte text. {6, 1, "x"} fails because no byte is left to compare.
    const Case cases[] = {
        {2, 3, "CDE", true},  {4, 3, "efg", false}, {10, 0, "x", true},
        {0, 6, "abc", false}, {6, 1, "x", false},   {0, 6, "ABCDEF", true},
    };
    const ExactText text("abcdef", false);
    for (const Case& c : cases) {
        const ExactText other(c.other, false);
        EXPECT_EQ(compareNoCaseAt(text.view(), c.position, c.length, other.view()) == 0, c.equal)
            << c.position << " " << c.length << " " << c.other;
    }
}

TEST(SqlTextScanner, FindCharBoundedLooksOnlyWithinItsMaximum) {
    struct Case {
        std::string_view text;
        bool terminated;
        int maximum;
        long offset;
    };
    // The result points at the first ';' within maximum bytes. The search stops early at a NUL. -1
    // means no bound and appears only with terminated texts. A maximum of 0 finds nothing.
    const Case cases[] = {
        {"a;b", false, 3, 1},
        {"ab", false, 2, -1},  // would have to read index 2 to go wrong
        {"a;b", false, 1, -1},
        {"a;b", false, 0, -1},
        {"ab;", true, -1, 2},
        {"ab", true, -1, -1},
        {std::string_view("a\0;", 3), false, 3, -1},  // never passes the NUL
        {"", true, 5, -1},
    };
    for (const Case& c : cases) {
        const ExactText text(c.text, c.terminated);
        EXPECT_EQ(offsetIn(text, findCharBounded(text.get(), ';', c.maximum)), c.offset)
            << c.text << " max " << c.maximum;
    }
    // A null text gives null whatever the maximum.
    EXPECT_EQ(findCharBounded(nullptr, ';', 4), nullptr);
}

TEST(SqlTextScanner, WideLengthsStopAtZeroAndAtTheBound) {
    struct Case {
        std::vector<SQLWCHAR> units;  // allocated exactly, no terminator
        std::int64_t maximum;
        std::int64_t length;
    };
    // Units are counted up to the first zero or up to maximum, whichever comes first. A maximum of
    // zero or below gives 0, as does a null pointer.
    const Case cases[] = {
        {{L'a', L'b', L'c'}, 3, 3},
        {{L'a', 0, L'c'}, 3, 1},
        {{L'a', L'b', L'c'}, 2, 2},
        {{L'a'}, 0, 0},
        {{L'a'}, -5, 0},
        {{0, L'b'}, 2, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<SQLWCHAR[]> units(new SQLWCHAR[c.units.size()]);
        std::copy(c.units.begin(), c.units.end(), units.get());
        EXPECT_EQ(wideLengthBounded(units.get(), c.maximum), c.length) << c.maximum;
    }
    EXPECT_EQ(wideLengthBounded(nullptr, 4), 0);

    const SQLWCHAR terminated[] = {L'x', 0x1F600, L'y', 0};
    // wideLength counts units until the zero unit, giving three here.
    EXPECT_EQ(wideLength(terminated), 3u);
    EXPECT_EQ(wideLength(nullptr), 0u);
}

}  // namespace
