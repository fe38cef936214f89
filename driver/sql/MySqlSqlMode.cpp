/*
 * Recognises a statement that sets the session's sql_mode and turns its value into the lexer's two
 * reading flags or a refusal. readSet first tests cheaply for a leading SET, then reads the
 * variable with readTarget, the = or := and one value with readValue, and hands the value to
 * readList. readList splits it at commas and applies each name through applyMode, which expands a
 * combination by reading its parts with readList again and looks every other name up in kModes. A
 * failing name stops the list and clears the flags, so a refused setting never carries part of its
 * modes.
 */
#include "driver/sql/MySqlSqlMode.h"

#include <algorithm>

#include "platform/AsciiCase.h"

namespace {

// How the face takes a mode listed in kModes: the first two set the MySqlReadingModes flag of the
// same meaning.
enum class Effect {
    AnsiQuotes,
    NoBackslashEscapes,
    // What every source behind the face does whatever the mode.
    AsSource,
    // What the face cannot make a source do.
    Refused,
};

struct Mode {
    std::string_view name;
    Effect effect;
};

// applyMode looks names up here ignoring ASCII case; a name found neither here nor in
// kCombinations gets the server's own message.
constexpr Mode kModes[] = {
    {"ANSI_QUOTES", Effect::AnsiQuotes},
    {"NO_BACKSLASH_ESCAPES", Effect::NoBackslashEscapes},
    // The sources refuse bad values and zero dates, divide by zero with an
    // error, check GROUP BY, concatenate with ||, take a blank before a
    // call's parenthesis and read REAL as single precision; they have no
    // engines, users made by GRANT or MySQL's table options.
    {"STRICT_TRANS_TABLES", Effect::AsSource},
    {"STRICT_ALL_TABLES", Effect::AsSource},
    {"NO_ZERO_DATE", Effect::AsSource},
    {"NO_ZERO_IN_DATE", Effect::AsSource},
    {"ERROR_FOR_DIVISION_BY_ZERO", Effect::AsSource},
    {"ONLY_FULL_GROUP_BY", Effect::AsSource},
    {"PIPES_AS_CONCAT", Effect::AsSource},
    {"IGNORE_SPACE", Effect::AsSource},
    {"REAL_AS_FLOAT", Effect::AsSource},
    {"NO_ENGINE_SUBSTITUTION", Effect::AsSource},
    {"NO_AUTO_CREATE_USER", Effect::AsSource},
    {"NO_DIR_IN_CREATE", Effect::AsSource},
    {"NO_KEY_OPTIONS", Effect::AsSource},
    {"NO_TABLE_OPTIONS", Effect::AsSource},
    {"NO_FIELD_OPTIONS", Effect::AsSource},
    {"ALLOW_INVALID_DATES", Effect::Refused},
    {"HIGH_NOT_PRECEDENCE", Effect::Refused},
    {"NO_AUTO_VALUE_ON_ZERO", Effect::Refused},
    {"NO_UNSIGNED_SUBTRACTION", Effect::Refused},
    {"PAD_CHAR_TO_FULL_LENGTH", Effect::Refused},
    {"TIME_TRUNCATE_FRACTIONAL", Effect::Refused},
    {"EMPTY_STRING_IS_NULL", Effect::Refused},
    {"SIMULTANEOUS_ASSIGNMENT", Effect::Refused},
    // Combinations whose servers read more than their parts.
    {"MSSQL", Effect::Refused},
    {"ORACLE", Effect::Refused},
    {"MAXDB", Effect::Refused},
    {"MYSQL323", Effect::Refused},
    {"MYSQL40", Effect::Refused},
};

// Combination modes and the modes they stand for, as the servers define them.
struct Combination {
    std::string_view name;
    std::string_view parts;
};

// applyMode reads a combination's parts through readList and ORs in only their two flags, so ANSI,
// DB2 and POSTGRESQL set ansiQuotes and TRADITIONAL sets neither.
constexpr Combination kCombinations[] = {
    {"ANSI", "REAL_AS_FLOAT,PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,ONLY_FULL_GROUP_BY"},
    {"TRADITIONAL",
     "STRICT_TRANS_TABLES,STRICT_ALL_TABLES,NO_ZERO_IN_DATE,NO_ZERO_DATE,"
     "ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION"},
    {"DB2",
     "PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,NO_KEY_OPTIONS,NO_TABLE_OPTIONS,NO_FIELD_OPTIONS"},
    {"POSTGRESQL",
     "PIPES_AS_CONCAT,ANSI_QUOTES,IGNORE_SPACE,NO_KEY_OPTIONS,NO_TABLE_OPTIONS,NO_FIELD_OPTIONS"},
};

// Ends the reasons given by refused() and by an Effect::Refused mode; the message for an unknown
// name does not carry it.
constexpr std::string_view kUnchanged = "; the session's sql_mode is unchanged";

// Applies one named mode; false, with the refusal, when it cannot be.
bool applyMode(std::string_view name, MySqlSqlMode::Setting& setting) {
    for (const Combination& combination : kCombinations) {
        if (equalsIgnoringAsciiCase(name, combination.name)) {
            const MySqlSqlMode::Setting parts = MySqlSqlMode::readList(combination.parts);
            // ORed, not assigned: in "NO_BACKSLASH_ESCAPES,ANSI" the earlier name keeps its flag
            // while ANSI adds ansiQuotes.
            setting.modes.ansiQuotes |= parts.modes.ansiQuotes;
            setting.modes.noBackslashEscapes |= parts.modes.noBackslashEscapes;
            return true;
        }
    }
    const auto* mode = std::find_if(std::begin(kModes), std::end(kModes), [name](const Mode& m) {
        return equalsIgnoringAsciiCase(name, m.name);
    });
    // Unknown names stop the list; readList then clears the flags gathered so far.
    if (mode == std::end(kModes)) {
        // As the server words it.
        setting.refusal =
            "Variable 'sql_mode' can't be set to the value of '" + std::string(name) + "'";
        return false;
    }
    switch (mode->effect) {
        case Effect::AnsiQuotes:
            setting.modes.ansiQuotes = true;
            break;
        case Effect::NoBackslashEscapes:
            setting.modes.noBackslashEscapes = true;
            break;
        case Effect::AsSource:
            break;
        case Effect::Refused:
            setting.refusal = "The sql_mode " + std::string(mode->name) +
                              " cannot be honoured by this driver's MySQL face" +
                              std::string(kUnchanged);
            return false;
    }
    return true;
}

// A refusal that reads no list: the modes keep their defaults, both false, and the reason ends
// with kUnchanged.
MySqlSqlMode::Setting refused(std::string_view why) {
    return MySqlSqlMode::Setting{{}, std::string(why) + std::string(kUnchanged)};
}

// '@' counts as a word character so that @@sql_mode and @@session read as one word each, whose
// leading @@ readTarget then looks past.
bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '@';
}

// A word of letters, digits, '_' and '@' at the start of `text`.
std::string_view leadingWord(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && isWordChar(text[n])) {
        ++n;
    }
    return text.substr(0, n);
}

// The sql_mode variable as the session's after SET: sql_mode, SESSION
// sql_mode, LOCAL sql_mode, @@sql_mode, @@session.sql_mode,
// @@local.sql_mode. `scope` tells GLOBAL apart.
enum class Target { None, Session, Global };

// Consumes the target from `text`, leaving it trimmed just past "sql_mode" on success; on None it
// may be left partly consumed, and readSet then reads no further.
Target readTarget(std::string_view& text) {
    text = trimAsciiSpace(text);
    std::string_view word = leadingWord(text);
    bool global = false;
    if (equalsIgnoringAsciiCase(word, "SESSION") || equalsIgnoringAsciiCase(word, "LOCAL") ||
        equalsIgnoringAsciiCase(word, "GLOBAL")) {
        global = equalsIgnoringAsciiCase(word, "GLOBAL");
        text = trimAsciiSpace(text.substr(word.size()));
        word = leadingWord(text);
    } else if (word.starts_with("@@")) {
        const std::string_view scoped = text.substr(2);
        for (const std::string_view scope : {"session.", "local.", "global."}) {
            if (startsWithIgnoringAsciiCase(scoped, scope)) {
                global = scope == "global.";
                text = scoped.substr(scope.size());
                word = leadingWord(text);
                break;
            }
        }
        // No scope matched: "@@sql_mode" drops its two @ and is read again from there.
        if (word.starts_with("@@")) {
            text = scoped;
            word = leadingWord(text);
        }
    }
    // Any other variable, as in "SET @x = 1" or "SET NAMES utf8", reads None, so readSet answers
    // nullopt.
    if (!equalsIgnoringAsciiCase(word, "sql_mode")) {
        return Target::None;
    }
    text = trimAsciiSpace(text.substr(word.size()));
    return global ? Target::Global : Target::Session;
}

// The list a value stands for: '...' with doubled quotes, "..." (a name
// under ANSI_QUOTES) or a bare word; nullopt for anything else.
std::optional<std::string> readValue(std::string_view& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    const char quote = text.front();
    if (quote != '\'' && quote != '"') {
        const std::string_view word = leadingWord(text);
        // A leading '@' would be a variable, as in "= @old", not a list; a bare number passes here
        // and is refused later as an unknown mode.
        if (word.empty() || word.front() == '@') {
            return std::nullopt;
        }
        text.remove_prefix(word.size());
        return std::string(word);
    }
    std::string value;
    // Inside the quotes only a doubled quote is special: 'a''b' yields a'b and leaves `text` just
    // past the closing quote.
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] != quote) {
            value += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == quote) {
            value += quote;
            ++i;
        } else {
            text.remove_prefix(i + 1);
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<MySqlSqlMode::Setting> MySqlSqlMode::readSet(std::string_view text) {
    // Asked of every statement: most begin otherwise.
    std::size_t first = 0;
    while (first < text.size() && isAsciiSpace(text[first])) {
        ++first;
    }
    // Tests for "set" and a blank or '@' in place, before trimming or copying anything: "SETTINGS"
    // fails on its fourth byte, while "SET@@sql_mode" passes.
    if (first + 4 > text.size() || lowerAscii(text[first + 2]) != 't' ||
        lowerAscii(text[first]) != 's' || lowerAscii(text[first + 1]) != 'e' ||
        (!isAsciiSpace(text[first + 3]) && text[first + 3] != '@')) {
        return std::nullopt;
    }
    // The leading blanks were already counted in `first`, so after the trim the first three bytes
    // are the SET just tested.
    text = trimAsciiSpace(text);
    text.remove_prefix(3);
    const Target target = readTarget(text);
    if (target == Target::None) {
        return std::nullopt;
    }
    // A GLOBAL target is refused rather than read as not setting sql_mode.
    if (target == Target::Global) {
        return refused("Only the session's sql_mode can be set through this driver");
    }
    constexpr std::string_view kForm =
        "SET sql_mode is taken only as one assignment of a list of modes in quotes, a mode's "
        "name or DEFAULT";
    if (text.starts_with(":=")) {
        text.remove_prefix(2);
    } else if (text.starts_with('=')) {
        text.remove_prefix(1);
    } else {
        return refused(kForm);
    }
    text = trimAsciiSpace(text);
    const std::optional<std::string> value = readValue(text);
    text = trimAsciiSpace(text);
    // One trailing ';' is allowed; anything after it, such as a second value, makes the form
    // refused.
    if (text.starts_with(';')) {
        text = trimAsciiSpace(text.substr(1));
    }
    if (!value || !text.empty()) {
        return refused(kForm);
    }
    // DEFAULT, bare or quoted, gives both flags false and no refusal.
    if (equalsIgnoringAsciiCase(*value, "DEFAULT")) {
        return Setting{};
    }
    return readList(*value);
}

MySqlSqlMode::Setting MySqlSqlMode::readList(std::string_view list) {
    Setting setting;
    while (!list.empty()) {
        // A name without a following comma runs to the end: "ANSI_QUOTES, ,NO_BACKSLASH_ESCAPES"
        // gives "ANSI_QUOTES", an empty name that is skipped, then "NO_BACKSLASH_ESCAPES", after
        // which the list is empty.
        const std::size_t comma = std::min(list.find(','), list.size());
        const std::string_view name = trimAsciiSpace(list.substr(0, comma));
        list.remove_prefix(std::min(comma + 1, list.size()));
        if (!name.empty() && !applyMode(name, setting)) {
            // A refused name also drops flags set by earlier names: "ANSI_QUOTES,ORACLE" returns
            // no flags and ORACLE's refusal.
            setting.modes = {};
            return setting;
        }
    }
    return setting;
}
