#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

// The rules a server reads quoted runs and comments of a statement by.
// The values index per-dialect tables, in their order.
enum class SqlDialect {
    // MySQL's default sql_mode, as MySqlLexer reads it: "..." a string.
    MySql,
    // PostgreSQL with standard_conforming_strings on: '...' with doubled
    // quotes and no escape, E'...' with backslash escapes (a literal
    // continued on a later line keeps its kind), "..." with doubled quotes,
    // $tag$...$tag$, -- to the end of the line and nested /* */.
    PostgreSQL,
    // Runs of ', " and ` with doubled quotes and no escape character, --
    // to the end of the line and /* */ (not nested).
    Db2,
    // MySQL under the sql_mode ANSI_QUOTES ("..." a name),
    // NO_BACKSLASH_ESCAPES (no escape in strings), or both.
    MySqlAnsiQuotes,
    MySqlNoBackslashEscapes,
    MySqlAnsiQuotesNoBackslashEscapes,
};

constexpr bool isMySqlDialect(SqlDialect dialect) {
    return dialect != SqlDialect::PostgreSQL && dialect != SqlDialect::Db2;
}

// Every source reads the text MySqlTranslator writes for it as DB2 reads
// text: quotes doubled, no escape (an E'...' holds only \\ and \000), and
// no comment is left in it.
inline constexpr SqlDialect kWrittenTextDialect = SqlDialect::Db2;

namespace sql_run_scanner {

using ByteFlags = std::array<bool, 256>;

constexpr ByteFlags openers(std::string_view bytes) {
    ByteFlags flags{};
    for (const char c : bytes) {
        flags[static_cast<unsigned char>(c)] = true;
    }
    return flags;
}

// Per dialect, the bytes that may open a run or comment.
inline constexpr std::array<ByteFlags, 6> kOpeners = {
    openers("'\"`#-/"),  // MySql
    openers("'\"-/$"),   // PostgreSQL
    openers("'\"`-/"),   // Db2
    openers("'\"`#-/"),  // the MySql variants
    openers("'\"`#-/"), openers("'\"`#-/"),
};

}  // namespace sql_run_scanner

// Walks a statement as its server reads it and offers each offset where a
// token may begin: every offset outside quoted runs and comments, the quote
// opening a run and the quote closing it included; nothing inside a
// comment or a dollar quote.
class SqlRunScanner {
  public:
    SqlRunScanner(std::string_view text, SqlDialect dialect);

    // The next such offset; nullopt once the text is read.
    std::optional<std::size_t> next() {
        // Most characters open nothing: they are offered at once.
        if (position_ < text_.size() && !atCloser_ &&
            !sql_run_scanner::kOpeners[static_cast<std::size_t>(dialect_)]
                                      [static_cast<unsigned char>(text_[position_])]) {
            if (dialect_ == SqlDialect::PostgreSQL) {
                noteOutside(position_);
            }
            atQuote_ = false;
            return position_++;
        }
        return advance();
    }
    // Once next() gave nullopt: false when the text ended inside a run or
    // comment, which the server would refuse or read otherwise.
    bool complete() const { return complete_; }

    // Whether the offset next() gave last is a quote opening or closing a
    // run (not an outside character).
    bool atQuote() const { return atQuote_; }

    // Just past the quoted run or comment opening at `at`, read from
    // outside any (npos when the text ends inside it); nullopt when none
    // opens there.
    static std::optional<std::size_t> runEndAt(std::string_view text, std::size_t at,
                                               SqlDialect dialect);

    // Whether the whole text reads to its end outside runs and comments.
    static bool readsWhole(std::string_view text, SqlDialect dialect);

  private:
    std::optional<std::size_t> advance();

    // Where a region opening at an outside offset ends: at its closing
    // quote (which next() offers), or just past it (which it does not).
    struct Region {
        bool offersCloser;
        std::size_t end;  // npos: the text ends inside it
    };
    std::optional<Region> regionAt(std::size_t at) const;
    std::optional<Region> postgresRegionAt(std::size_t at) const;
    std::optional<Region> mySqlRegionAt(std::size_t at) const;
    std::optional<Region> db2RegionAt(std::size_t at) const;
    std::size_t postgresStringCloser(std::size_t opener, bool backslashEscapes) const;
    std::size_t continuationQuote(std::size_t from) const;
    std::size_t doubledQuoteCloser(std::size_t opener) const;
    std::size_t lineCommentEnd(std::size_t opener) const;
    std::size_t blockCommentEnd(std::size_t opener) const;
    std::size_t dollarQuoteEnd(std::size_t opener) const;
    void noteOutside(std::size_t at);

    std::string_view text_;
    SqlDialect dialect_;
    std::size_t position_ = 0;
    bool atCloser_ = false;
    bool complete_ = true;
    bool atQuote_ = false;
    // The identifier or number the last outside characters form: an E
    // starting one prefixes a literal, a $ inside a name is no quote.
    bool inWord_ = false;
    std::size_t wordStart_ = 0;
};
