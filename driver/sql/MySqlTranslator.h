#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "driver/sql/MySqlLexer.h"
#include "driver/sql/SqlRunScanner.h"

// A statement of MySQL's dialect, read once by MySqlLexer under the
// session's reading modes, written as the source behind the face reads it:
// each string, '...' or "...", as a '...' literal holding the bytes MySQL's
// string stands for (PostgreSQL: E'...' when it holds a backslash; DB2:
// doubled quotes only; MySQL: doubled quotes and \\), each backquoted name
// double-quoted, comments dropped. The written text reads by
// kWrittenTextDialect.
class MySqlTranslator {
  public:
    enum class Outcome {
        Whole,
        // The text ends inside a string, name or comment.
        Unterminated,
        // A string holds a NUL, which DB2's literals cannot carry.
        NulInString,
        // A NUL stands outside a string, where the source would end the
        // statement.
        NulOutsideString,
        // An executable comment or hint ends in two places, as its body is
        // run or skipped.
        AmbiguousComment,
        // A hexadecimal or bit literal (X'41', b'1'), which PostgreSQL
        // reads as a bit string.
        BitStringLiteral,
        // The source would read the written text otherwise (a PostgreSQL
        // dollar quote in what MySQL reads as names).
        ReadOtherwise,
    };
    struct Result {
        Outcome outcome = Outcome::Whole;
        // The "?" markers the application wrote, outside strings, names
        // and comments.
        std::int32_t markers = 0;
    };

    // Rewrites `text` in place when it reads whole; otherwise leaves it.
    // Takes a std::string: the reading relies on its terminating NUL.
    static Result translate(std::string& text, SqlDialect target, MySqlLexer::Modes modes = {});

  private:
    MySqlTranslator(std::string_view text, SqlDialect target, MySqlLexer::Modes modes)
        : text_(text), target_(target), modes_(modes) {}
    Result run();
    // The first byte at or after `from` that may open a run or is a marker.
    std::size_t nextStop(std::size_t from) const;
    // Writes the string `run` opening at `at` as the source reads it, or
    // an alias's name; false, with the outcome set, when it is refused.
    bool readString(std::size_t at, std::string_view run, std::optional<bool>& holdsNul);
    // Whether the text holds a NUL, found once into `known`.
    bool textHoldsNul(std::optional<bool>& known) const;
    // Whether the keyword AS stands right before `at`.
    bool followsAs(std::size_t at) const;
    // Whether the quote at `at` opens X'...' or B'...'.
    bool opensBitString(std::size_t at) const;
    // Copies the text read but not yet written, up to `to`.
    void catchUp(std::size_t to);
    bool writeString(std::string_view run);

    std::string_view text_;
    SqlDialect target_;
    MySqlLexer::Modes modes_;
    Result result_;
    // Filled from the first change on; until then the text stands as it is.
    std::string out_;
    bool changed_ = false;
    std::size_t copied_ = 0;
};
