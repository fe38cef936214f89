#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "driver/sql/SqlRunScanner.h"

// The sql_mode settings that change how text reads.
struct MySqlReadingModes {
    bool ansiQuotes = false;
    bool noBackslashEscapes = false;
    bool operator==(const MySqlReadingModes&) const = default;
};

// MySQL's lexical rules, as the MySQL face reads what an application sends:
// '...' strings, and under the default sql_mode "..." strings too, with
// backslash escapes and doubled quotes; `...` names with doubled backquotes,
// and under ANSI_QUOTES "..." names with doubled double quotes; # and "-- "
// (dashes and a blank or control character) to the end of the line, and
// /* */ (not nested), whose executable forms /*! */, /*M! */ and the hint
// /*+ */ end where their body, read as statement text, ends.
class MySqlLexer {
  public:
    using Modes = MySqlReadingModes;
    static Modes modesOf(SqlDialect dialect);
    static SqlDialect dialectOf(Modes modes);

    enum class Kind {
        String,
        BackquotedName,
        QuotedName,
        LineComment,
        BlockComment,
        // An executable comment or hint that MySQL's servers end in two
        // places: at its first "*/" (a version it skips) and where its body
        // read as statement text ends. `end` is the first.
        AmbiguousComment,
    };
    struct Run {
        Kind kind;
        // Just past the run (a line comment stops before its line feed);
        // npos when the text ends inside it.
        std::size_t end;
    };
    static bool isComment(Kind kind) {
        return kind == Kind::LineComment || kind == Kind::BlockComment ||
               kind == Kind::AmbiguousComment;
    }

    // The run opening at `at`, read from outside any run; nullopt when
    // none opens there.
    static std::optional<Run> runAt(std::string_view text, std::size_t at, Modes modes = {});

    // The bytes a whole string run (quotes included) stands for: with
    // backslash escapes \0 \' \" \b \n \r \t \Z \\ are their characters, \%
    // and \_ keep the backslash, any other \x is x; a doubled quote is one
    // quote.
    static std::string stringValue(std::string_view run, Modes modes = {});
    // The name a whole backquoted or double-quoted run stands for.
    static std::string nameValue(std::string_view run);

  private:
    static std::size_t stringEnd(std::string_view text, std::size_t opener, Modes modes);
    static std::size_t doubledQuoteEnd(std::string_view text, std::size_t opener);
    static Run blockCommentAt(std::string_view text, std::size_t at, Modes modes);
    static std::size_t statementTextEnd(std::string_view text, std::size_t from, Modes modes);
};
