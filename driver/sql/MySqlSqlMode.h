#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "driver/sql/MySqlLexer.h"

// SET sql_mode as the MySQL face answers it itself: the session's forms of
// the statement, and the modes of a list that the face can honour. Two
// modes change how later text reads (ANSI_QUOTES, NO_BACKSLASH_ESCAPES);
// others describe what every source does anyway; the rest are refused.
class MySqlSqlMode {
  public:
    struct Setting {
        MySqlLexer::Modes modes;
        // Why the statement is refused; empty when it sets `modes`.
        std::string refusal;
    };

    // Whether `text`, as the face writes it for the source (comments
    // dropped, strings in '...'), sets sql_mode: nullopt when it does not.
    static std::optional<Setting> readSet(std::string_view text);
    // The reading modes of a comma-separated list of modes.
    static Setting readList(std::string_view list);
};
