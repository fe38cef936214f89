/*
 * Finds where MySQL lexical runs end: quoted strings, backquoted or double-quoted names, line
 * comments and block comments. runAt decides from one character whether a run starts there and
 * returns its kind and end offset, with kOpen marking a run that never closes. Modes carries the
 * ANSI-quotes and no-backslash-escapes switches, which modesOf and dialectOf map to and from
 * SqlDialect. Executable comments are read both as plain comments and as statement text, and they
 * are flagged when the two readings end in different places. stringValue and nameValue decode the
 * inside of a closed run.
 */
#include "driver/sql/MySqlLexer.h"

#include <algorithm>

namespace {

// An end offset of kOpen means the run reaches the end of the text without closing.
constexpr std::size_t kOpen = std::string_view::npos;

// Letters outside the list stand for themselves: "\q" gives 'q' and "\\" gives '\'.
char escapedChar(char c) {
    switch (c) {
        case '0':
            return '\0';
        case 'b':
            return '\b';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'Z':
            return '\x1a';
        default:
            return c;
    }
}

// What ends "--" as a comment opener: a blank or a control character,
// DEL included.
bool endsDashes(std::string_view text, std::size_t at) {
    // "--x" is not a comment opener, while "-- x", "--\t" and "--" at the very end of the text
    // are.
    return at >= text.size() || static_cast<unsigned char>(text[at]) <= ' ' || text[at] == '\x7f';
}

std::size_t plainCommentEnd(std::string_view text, std::size_t at) {
    const std::size_t closer = text.find("*/", at + 2);
    return closer == std::string_view::npos ? std::string_view::npos : closer + 2;
}

// The length of the opener of /*! */, /*M! */ or /*+ */ at `at`; 0 for a
// plain comment.
std::size_t executableOpenerLength(std::string_view text, std::size_t at) {
    const std::string_view rest = text.substr(at + 2);
    if (rest.starts_with('!') || rest.starts_with('+')) {
        return 3;
    }
    return rest.starts_with("M!") ? 4 : 0;
}

}  // namespace

// PostgreSQL and Db2 get the default modes, with neither switch set.
MySqlLexer::Modes MySqlLexer::modesOf(SqlDialect dialect) {
    switch (dialect) {
        case SqlDialect::MySqlAnsiQuotes:
            return Modes{true, false};
        case SqlDialect::MySqlNoBackslashEscapes:
            return Modes{false, true};
        case SqlDialect::MySqlAnsiQuotesNoBackslashEscapes:
            return Modes{true, true};
        case SqlDialect::MySql:
        case SqlDialect::PostgreSQL:
        case SqlDialect::Db2:
            break;
    }
    return Modes{};
}

SqlDialect MySqlLexer::dialectOf(Modes modes) {
    if (modes.ansiQuotes) {
        return modes.noBackslashEscapes ? SqlDialect::MySqlAnsiQuotesNoBackslashEscapes
                                        : SqlDialect::MySqlAnsiQuotes;
    }
    return modes.noBackslashEscapes ? SqlDialect::MySqlNoBackslashEscapes : SqlDialect::MySql;
}

// nullopt means no run starts at `at`, and the caller moves on by one character. A line comment's
// end is the offset of its newline, which is not part of the run, or the end of the text.
std::optional<MySqlLexer::Run> MySqlLexer::runAt(std::string_view text, std::size_t at,
                                                 Modes modes) {
    const char c = text[at];
    const char after = at + 1 < text.size() ? text[at + 1] : '\0';
    switch (c) {
        case '\'':
            return Run{Kind::String, stringEnd(text, at, modes)};
        case '`':
            return Run{Kind::BackquotedName, doubledQuoteEnd(text, at)};
        case '"':
            if (modes.ansiQuotes) {
                return Run{Kind::QuotedName, doubledQuoteEnd(text, at)};
            }
            return Run{Kind::String, stringEnd(text, at, modes)};
        case '#':
            return Run{Kind::LineComment, std::min(text.find('\n', at), text.size())};
        case '-':
            // "--" followed by a blank or by the end of the text is a comment; otherwise the first
            // '-' is left as an ordinary character.
            if (after == '-' && endsDashes(text, at + 2)) {
                return Run{Kind::LineComment, std::min(text.find('\n', at), text.size())};
            }
            return std::nullopt;
        case '/':
            if (after == '*') {
                return blockCommentAt(text, at, modes);
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

MySqlLexer::Run MySqlLexer::blockCommentAt(std::string_view text, std::size_t at, Modes modes) {
    const std::size_t plainEnd = plainCommentEnd(text, at);
    const std::size_t opener = executableOpenerLength(text, at);
    // Plain comments, and executable ones that never close, need no second reading.
    if (opener == 0 || plainEnd == kOpen) {
        return Run{Kind::BlockComment, plainEnd};
    }
    // A server that runs the body reads its strings and names; one that
    // skips it (a later version) ends at the first "*/". Only a comment
    // both end in one place can be dropped as either would read it.
    const bool agreed = statementTextEnd(text, at + opener, modes) == plainEnd;
    return Run{agreed ? Kind::BlockComment : Kind::AmbiguousComment, plainEnd};
}

std::size_t MySqlLexer::statementTextEnd(std::string_view text, std::size_t from, Modes modes) {
    std::size_t i = from;
    while ((i = text.find_first_of("*'\"`#-/", i)) != kOpen) {
        if (text[i] == '*') {
            if (i + 1 < text.size() && text[i + 1] == '/') {
                return i + 2;
            }
            ++i;
            continue;
        }
        // A comment nested in the body ends at its first "*/", read plainly:
        // no recursion however deep the text nests them.
        const std::optional<Run> run = text.compare(i, 2, "/*") == 0
                                           ? Run{Kind::BlockComment, plainCommentEnd(text, i)}
                                           : runAt(text, i, modes);
        // A lone '-' or '/' that starts no run is stepped over like any other character.
        if (!run) {
            ++i;
        } else if (run->end == kOpen) {
            return kOpen;
        } else {
            i = run->end;
        }
    }
    return kOpen;
}

// A backslash skips the next character unless escapes are off, and a doubled quote stays inside
// the string. For 'a\'b' the run ends at 6, just past the closing quote. A skip that passes the
// end of the text gives kOpen.
std::size_t MySqlLexer::stringEnd(std::string_view text, std::size_t opener, Modes modes) {
    const char quote = text[opener];
    std::size_t i = opener + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\' && !modes.noBackslashEscapes) {
            i += 2;
        } else if (c != quote) {
            ++i;
        } else if (i + 1 < text.size() && text[i + 1] == quote) {
            i += 2;
        } else {
            return i + 1;
        }
    }
    return kOpen;
}

// Names have no backslash escapes: `a``b` ends after its last backquote.
std::size_t MySqlLexer::doubledQuoteEnd(std::string_view text, std::size_t opener) {
    const char quote = text[opener];
    std::size_t i = opener + 1;
    while ((i = text.find(quote, i)) != kOpen) {
        if (i + 1 < text.size() && text[i + 1] == quote) {
            i += 2;
            continue;
        }
        return i + 1;
    }
    return kOpen;
}

// Expects a closed run, with a quote at both ends: 'it''s' gives it's.
std::string MySqlLexer::stringValue(std::string_view run, Modes modes) {
    const char quote = run.front();
    const std::string_view body = run.substr(1, run.size() - 2);
    std::string value;
    value.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == quote) {
            ++i;  // the second of a doubled quote
        } else if (c == '\\' && !modes.noBackslashEscapes && i + 1 < body.size()) {
            const char next = body[++i];
            // Before % or _ the backslash is kept: "\%" gives the two characters \% rather than %.
            if (next == '%' || next == '_') {
                value += '\\';
            }
            value += escapedChar(next);
            continue;
        }
        value += c;
    }
    return value;
}

// Collapses each doubled quote: `a``b` gives a`b.
std::string MySqlLexer::nameValue(std::string_view run) {
    const char quote = run.front();
    const std::string_view body = run.substr(1, run.size() - 2);
    std::string value;
    value.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        value += body[i];
        if (body[i] == quote) {
            ++i;
        }
    }
    return value;
}
