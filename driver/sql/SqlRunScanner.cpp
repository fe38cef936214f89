/*
 * Finds the runs of SQL text (strings, quoted names, comments and PostgreSQL dollar quotes) under
 * one dialect's lexical rules. regionAt hands each position to that dialect's reader, which
 * answers a Region: whether the run's quotes are offered to the caller, and its end, which is the
 * closing quote's index for a quoted run, just past the run otherwise, and kOpen when nothing
 * closes it. advance walks the text with these regions, returning each byte outside runs and each
 * opening and closing quote and skipping what lies between, while noteOutside keeps the current
 * word that PostgreSQL's E'...' and $ rules look back at. readsWhole and runEndAt each use one
 * fresh scanner.
 */
#include "driver/sql/SqlRunScanner.h"

#include "driver/sql/MySqlLexer.h"
#include "platform/AsciiCase.h"

namespace {

// The same npos the lexer gives for a run left open, so mySqlRegionAt can pass a lexer end through
// unchanged.
constexpr std::size_t kOpen = std::string_view::npos;

// A character of a PostgreSQL name after its first (bytes above 127
// included, as its lexer takes them).
bool isNameChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           (u >= '0' && u <= '9') || u == '_' || u == '$';
}

bool isNameStart(char c) {
    return isNameChar(c) && c != '$' && !(c >= '0' && c <= '9');
}

bool isNewline(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

SqlRunScanner::SqlRunScanner(std::string_view text, SqlDialect dialect)
    : text_(text), dialect_(dialect) {}

// Calls next until it answers false, then answers complete(); advance clears complete_ at a run
// that never closes.
bool SqlRunScanner::readsWhole(std::string_view text, SqlDialect dialect) {
    SqlRunScanner scanner(text, dialect);
    while (scanner.next()) {
    }
    return scanner.complete();
}

std::optional<std::size_t> SqlRunScanner::runEndAt(std::string_view text, std::size_t at,
                                                   SqlDialect dialect) {
    const std::optional<Region> region = SqlRunScanner(text, dialect).regionAt(at);
    if (!region) {
        return std::nullopt;
    }
    if (region->end == kOpen) {
        return std::string_view::npos;
    }
    // A closing quote's index becomes just past it: for 'ab' at 0 the region ends at 3 and the
    // answer is 4; a comment's end is already past it.
    return region->offersCloser ? region->end + 1 : region->end;
}

// Each call returns one position: for a'b'c the calls give 0, 1 (the opener), 3 (the closer,
// through atCloser_ on the next call) and 4, never 2; a comment or dollar quote is stepped over
// within one call.
std::optional<std::size_t> SqlRunScanner::advance() {
    while (position_ < text_.size()) {
        const std::size_t at = position_;
        // The previous call returned a quoted run's opener and left position_ on its closing
        // quote, which is returned now.
        if (atCloser_) {
            atCloser_ = false;
            atQuote_ = true;
            position_ = at + 1;
            return at;
        }
        const std::optional<Region> region = regionAt(at);
        if (!region) {
            noteOutside(at);
            atQuote_ = false;
            position_ = at + 1;
            return at;
        }
        // Any run breaks the current word, so a name after a string or comment starts a new word.
        inWord_ = false;
        atQuote_ = region->offersCloser;
        // The run never closes: the scan ends here and is marked incomplete.
        if (region->end == kOpen) {
            complete_ = false;
            position_ = text_.size();
            // An opening quote is offered even when nothing closes it.
            if (region->offersCloser) {
                return at;
            }
            return std::nullopt;
        }
        position_ = region->end;
        if (region->offersCloser) {
            atCloser_ = true;
            return at;
        }
    }
    return std::nullopt;
}

// Records where a stretch of name characters began; wordStart_ keeps its value after the word ends
// and postgresRegionAt reads it only while inWord_ holds.
void SqlRunScanner::noteOutside(std::size_t at) {
    if (!isNameChar(text_[at])) {
        inWord_ = false;
    } else if (!inWord_) {
        inWord_ = true;
        wordStart_ = at;
    }
}

std::optional<SqlRunScanner::Region> SqlRunScanner::regionAt(std::size_t at) const {
    switch (dialect_) {
        case SqlDialect::PostgreSQL:
            return postgresRegionAt(at);
        case SqlDialect::Db2:
            return db2RegionAt(at);
        case SqlDialect::MySql:
        case SqlDialect::MySqlAnsiQuotes:
        case SqlDialect::MySqlNoBackslashEscapes:
        case SqlDialect::MySqlAnsiQuotesNoBackslashEscapes:
            break;
    }
    return mySqlRegionAt(at);
}

std::optional<SqlRunScanner::Region> SqlRunScanner::mySqlRegionAt(std::size_t at) const {
    const std::optional<MySqlLexer::Run> run =
        MySqlLexer::runAt(text_, at, MySqlLexer::modesOf(dialect_));
    if (!run) {
        return std::nullopt;
    }
    const bool comment = MySqlLexer::isComment(run->kind);
    // The lexer's end is just past the closing quote, so one less is the quote itself, as the
    // other readers give it; a comment is not offered and keeps the lexer's end.
    if (comment || run->end == kOpen) {
        return Region{!comment, run->end};
    }
    return Region{true, run->end - 1};
}

std::optional<SqlRunScanner::Region> SqlRunScanner::db2RegionAt(std::size_t at) const {
    const char c = text_[at];
    const char after = at + 1 < text_.size() ? text_[at + 1] : '\0';
    if (c == '-' && after == '-') {
        return Region{false, lineCommentEnd(at)};
    }
    if (c == '/' && after == '*') {
        // DB2's comments do not nest.
        const std::size_t closer = text_.find("*/", at + 2);
        return Region{false, closer == kOpen ? kOpen : closer + 2};
    }
    if (c != '\'' && c != '"' && c != '`') {
        return std::nullopt;
    }
    // All three quote characters close only on their own kind, a doubled one standing for itself.
    return Region{true, doubledQuoteCloser(at)};
}

std::optional<SqlRunScanner::Region> SqlRunScanner::postgresRegionAt(std::size_t at) const {
    const char c = text_[at];
    const char after = at + 1 < text_.size() ? text_[at + 1] : '\0';
    if (c == '\'') {
        // E'...' only when the E is a word of its own: "namE'x'" is a name
        // followed by a plain literal.
        const bool prefixed = inWord_ && wordStart_ + 1 == at &&
                              (text_[wordStart_] == 'E' || text_[wordStart_] == 'e');
        return Region{true, postgresStringCloser(at, prefixed)};
    }
    if (c == '"') {
        return Region{true, doubledQuoteCloser(at)};
    }
    if (c == '-' && after == '-') {
        return Region{false, lineCommentEnd(at)};
    }
    if (c == '/' && after == '*') {
        return Region{false, blockCommentEnd(at)};
    }
    // A $ inside a name ("a$$") belongs to it; after a number or a
    // parameter ("1$$", "$1$$") it may open a quote.
    const bool nameGoesOn = inWord_ && isNameStart(text_[wordStart_]);
    if (c == '$' && !nameGoesOn) {
        const std::size_t end = dollarQuoteEnd(at);
        // 0 means no delimiter opens here, and the '$' is then an ordinary byte.
        if (end != 0) {
            return Region{false, end};
        }
    }
    return std::nullopt;
}

// Returns the closing quote's index. With backslash escapes a backslash skips the byte after it,
// so E'a\'b' closes at the last quote; without them only a doubled quote is skipped.
std::size_t SqlRunScanner::postgresStringCloser(std::size_t opener, bool backslashEscapes) const {
    std::size_t i = opener + 1;
    while (i < text_.size()) {
        const char c = text_[i];
        if (backslashEscapes && c == '\\') {
            i += 2;
        } else if (c != '\'') {
            ++i;
        } else if (i + 1 < text_.size() && text_[i + 1] == '\'') {
            i += 2;
        } else if (const std::size_t resumed = continuationQuote(i + 1); resumed != kOpen) {
            // 'a'<newline>'b' is one literal of the first part's kind.
            i = resumed + 1;
        } else {
            return i;
        }
    }
    return kOpen;
}

// The index of a quote that continues a literal after nothing but blanks and -- comments with at
// least one line break among them; kOpen otherwise, so 'a' 'b' on one line stays two literals.
std::size_t SqlRunScanner::continuationQuote(std::size_t from) const {
    bool newline = false;
    std::size_t i = from;
    while (i < text_.size()) {
        const char c = text_[i];
        if (c == '-' && i + 1 < text_.size() && text_[i + 1] == '-') {
            i = lineCommentEnd(i);
        } else if (isAsciiSpace(static_cast<unsigned char>(c))) {
            newline = newline || isNewline(c);
            ++i;
        } else {
            break;
        }
    }
    return newline && i < text_.size() && text_[i] == '\'' ? i : kOpen;
}

std::size_t SqlRunScanner::doubledQuoteCloser(std::size_t opener) const {
    const char quote = text_[opener];
    for (std::size_t i = opener + 1; i < text_.size(); ++i) {
        if (text_[i] != quote) {
            continue;
        }
        if (i + 1 < text_.size() && text_[i + 1] == quote) {
            ++i;
            continue;
        }
        return i;
    }
    return kOpen;
}

// Stops at the line break, which stays outside the comment, or at the text's end, so a line
// comment is never left open.
std::size_t SqlRunScanner::lineCommentEnd(std::size_t opener) const {
    std::size_t i = opener + 2;
    while (i < text_.size() && !isNewline(text_[i])) {
        ++i;
    }
    return i;
}

std::size_t SqlRunScanner::blockCommentEnd(std::size_t opener) const {
    int depth = 1;
    std::size_t i = opener + 2;
    while (i + 1 < text_.size()) {
        if (text_[i] == '/' && text_[i + 1] == '*') {
            ++depth;
            i += 2;
        } else if (text_[i] == '*' && text_[i + 1] == '/') {
            i += 2;
            if (--depth == 0) {
                return i;
            }
        } else {
            ++i;
        }
    }
    return kOpen;
}

// Just past the closing delimiter of a dollar quote opening at `opener`;
// kOpen when none closes it, 0 when no delimiter ($tag$, the tag a name
// not starting with a digit, or empty) opens there.
std::size_t SqlRunScanner::dollarQuoteEnd(std::size_t opener) const {
    // A tag is a name whose first character is not a digit, and it stops at '$': for "$a$x$a$" at
    // 0 the delimiter is "$a$", found again at 4, so the end is 7; "$$" has an empty tag, and
    // "$1$" gives 0.
    std::size_t i = opener + 1;
    if (i < text_.size() && isNameStart(text_[i])) {
        while (i < text_.size() && isNameChar(text_[i]) && text_[i] != '$') {
            ++i;
        }
    }
    if (i >= text_.size() || text_[i] != '$') {
        return 0;
    }
    const std::string_view delimiter = text_.substr(opener, i + 1 - opener);
    const std::size_t closer = text_.find(delimiter, i + 1);
    return closer == std::string_view::npos ? kOpen : closer + delimiter.size();
}
