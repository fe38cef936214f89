#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// MySQL's lexical rules under its default sql_mode, as the MySQL face reads
// what an application sends: '...' strings with backslash escapes and
// doubled quotes, `...` names with doubled backquotes, "..." names with
// doubled double quotes, # and "-- " (dashes and a blank or control
// character) to the end of the line, and /* */ (not nested).
class MySqlLexer {
  public:
    enum class Kind { String, BackquotedName, QuotedName, LineComment, BlockComment };
    struct Run {
        Kind kind;
        // Just past the run (a line comment stops before its line feed);
        // npos when the text ends inside it.
        std::size_t end;
    };

    // The run opening at `at`, read from outside any run; nullopt when
    // none opens there.
    static std::optional<Run> runAt(std::string_view text, std::size_t at);

    // The bytes a whole string run (quotes included) stands for: \0 \' \"
    // \b \n \r \t \Z \\ are their characters, \% and \_ keep the
    // backslash, any other \x is x, and a doubled quote is one quote.
    static std::string stringValue(std::string_view run);
    // The name a whole backquoted or double-quoted run stands for.
    static std::string nameValue(std::string_view run);

  private:
    static std::size_t stringEnd(std::string_view text, std::size_t opener);
    static std::size_t doubledQuoteEnd(std::string_view text, std::size_t opener);
};
