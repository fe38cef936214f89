/*
 * Rewrites and inspects SQL text the driver itself has written, treating quoted runs as opaque
 * with the help of a run scanner. It maps each character's bracket depth, matches brackets and
 * finds top-level words, and from those rewrites zero dates into NULL tests, lifts LIKE patterns
 * out as parameters, renames calls, converts backquoted names, and splits select lists, dotted
 * names and INSERT targets. Most rewrites build one depth map and copy the text in spans into a
 * new string, relying on replacements that hold no quote or bracket so the map stays valid for the
 * rest of the pass.
 */
#include "driver/adapter/DialectText.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

#include "driver/sql/SqlTextScanner.h"
#include "platform/AsciiCase.h"

namespace {

// Comparisons that rewriteZeroDates turns into " IS NULL", anywhere in the statement outside
// quotes.
constexpr std::string_view kZeroDateComparisons[] = {
    "='0000-00-00 00:00:00'", "='0000-00-00'", "IN ({ts ''})", "IN ({d ''})", "IN ({t ''})",
};
// Zero dates assigned in an UPDATE's SET list; each becomes kNullAssignment.
constexpr std::string_view kZeroDateAssignments[] = {"='0000-00-00 00:00:00'", "='0000-00-00'"};
constexpr std::string_view kNullAssignment = "=NULL";
// Ends with the literal's opening quote, so at + size - 1 points at that quote.
constexpr std::string_view kLikePattern = " LIKE '";
constexpr std::string_view kLikeMarker = " LIKE ?";

// Any byte at or above 0x80 counts as a word character, so a keyword touching a non-ASCII byte is
// not taken as a whole word.
bool isWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || c == '_' ||
           c == '$' || u >= 0x80;
}

// A position equal to the size yields an empty substring that only an empty prefix matches; a
// larger position returns false instead of letting substr throw.
bool startsAt(std::string_view text, std::size_t position, std::string_view prefix) {
    return position <= text.size() && text.substr(position, prefix.size()) == prefix;
}

// Visits every position of `text` in order with its bracket depth outside
// quoted runs, -1 inside a run (its quote characters included); a closing
// bracket has the outer depth. Returns the first position for which
// `visit` answers true, npos when none does. The text is one the face has
// written for its source: quotes doubled, no escape, no comment.
template <typename Visit>
std::size_t walkDepths(std::string_view text, Visit visit) {
    // Positions the scanner skips are reported with depth -1, as the body of a quoted run.
    const auto inside = [&visit](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (visit(i, -1)) {
                return i;
            }
        }
        return std::string::npos;
    };
    int level = 0;
    std::size_t next = 0;
    SqlRunScanner scanner(text, kWrittenTextDialect);
    while (const std::optional<std::size_t> at = scanner.next()) {
        if (const std::size_t found = inside(next, *at); found != std::string::npos) {
            return found;
        }
        int depth = -1;
        if (!scanner.atQuote()) {
            // A closing bracket lowers the level before its depth is taken, so it gets the outer
            // depth: in "f(a)" f, ( and ) are 0 and a is 1. An unmatched ")" at level 0 leaves the
            // level at 0 instead of going negative, which would read as inside a run.
            if (text[*at] == ')' && level > 0) {
                --level;
            }
            depth = level;
            if (text[*at] == '(') {
                ++level;
            }
        }
        if (visit(*at, depth)) {
            return *at;
        }
        next = *at + 1;
    }
    return inside(next, text.size());
}

// The depth of every character, as walkDepths gives it.
std::vector<int> depthMap(std::string_view text) {
    // Starts at -1 so any position the walk does not reach keeps the in-run value; the visitor
    // answers false to walk the whole text.
    std::vector<int> depth(text.size(), -1);
    walkDepths(text, [&depth](std::size_t i, int level) {
        depth[i] = level;
        return false;
    });
    return depth;
}

// For each "(" outside quoted runs, the position of its ")" (npos when it
// has none); other entries npos.
std::vector<std::size_t> matchingBrackets(std::string_view text, const std::vector<int>& depth) {
    // Brackets in quoted runs are skipped by their -1 depth; a stray ")" is ignored and an
    // unclosed "(" keeps npos. For "(a(b)" closing[2] is 4 and closing[0] stays npos.
    std::vector<std::size_t> closing(text.size(), std::string::npos);
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (depth[i] < 0) {
            continue;
        }
        if (text[i] == '(') {
            open.push_back(i);
        } else if (text[i] == ')' && !open.empty()) {
            closing[open.back()] = i;
            open.pop_back();
        }
    }
    return closing;
}

// The closing quote of the single-quoted literal opened at `open`.
std::size_t literalEnd(std::string_view text, std::size_t open) {
    // The run's end is one past its closing quote, hence the minus one; no run or an unclosed one
    // gives npos.
    const std::optional<std::size_t> end = SqlRunScanner::runEndAt(text, open, kWrittenTextDialect);
    return end && *end != std::string_view::npos ? *end - 1 : std::string::npos;
}

// Keeps the first of each pair of single quotes and drops the second, so it''s becomes it's; a
// lone quote is kept.
std::string undoubleQuotes(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        out += body[i];
        if (body[i] == '\'' && i + 1 < body.size() && body[i + 1] == '\'') {
            ++i;
        }
    }
    return out;
}

// In the SET list of an UPDATE, zero dates assigned at the top level.
std::string nullZeroDateAssignments(std::string text) {
    const std::size_t set = findTopLevelWord(text, "SET", 0);
    if (set == std::string::npos) {
        return text;
    }
    // The SET list ends at the first top-level WHERE after SET, or at the end of the text when
    // there is none.
    std::size_t end = findTopLevelWord(text, "WHERE", set + 3);
    if (end == std::string::npos) {
        end = text.size();
    }
    // One pass per token over one depth map: "=NULL" holds no quote or
    // bracket, so the text after a replacement keeps its depths.
    for (std::string_view token : kZeroDateAssignments) {
        // The map is rebuilt for each token because the previous token's replacements shortened
        // the text and shifted every later position.
        const std::vector<int> depth = depthMap(text);
        std::string out;
        out.reserve(text.size());
        std::size_t copied = 0;
        std::size_t at = set + 3;
        while (at + token.size() <= end) {
            // Only an assignment at depth 0 is replaced, so a zero date in a bracketed subquery or
            // inside a literal is left alone.
            if (depth[at] != 0 || !startsAt(text, at, token)) {
                ++at;
                continue;
            }
            out.append(text, copied, at - copied);
            out += kNullAssignment;
            at += token.size();
            copied = at;
        }
        out.append(text, copied, std::string::npos);
        // Moves the end back by the bytes this pass removed so the next token still stops at the
        // same WHERE; each "='0000-00-00'" (13 characters) turned into "=NULL" (5) takes 8 off.
        end -= text.size() - out.size();
        text = std::move(out);
    }
    return text;
}

bool isSpace(char c) {
    return isAsciiSpace(static_cast<unsigned char>(c));
}

// The whole of `text` is one name: bare, or double-quoted with inner
// quotes doubled.
bool isName(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    // A quoted name must end exactly at the first lone quote after its opener; a doubled quote
    // belongs to the name, and text that never closes is no name.
    if (text.front() == '"') {
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (text[i] != '"') {
                continue;
            }
            if (i + 1 < text.size() && text[i + 1] == '"') {
                ++i;
                continue;
            }
            return i + 1 == text.size();
        }
        return false;
    }
    // A bare name starts with an ASCII letter or underscore and continues with those, digits or $,
    // so a leading digit or any non-ASCII byte disqualifies it.
    const auto letter = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    return letter(text.front()) && std::all_of(text.begin() + 1, text.end(), [&](char c) {
               return letter(c) || (c >= '0' && c <= '9') || c == '$';
           });
}

// " AS name", "name" or a quoted name after an expression. Scanned by hand:
// a regular expression recurses once per character and overflows the stack
// on a long run of blanks or a long quoted name.
bool isAlias(std::string_view rest) {
    std::size_t begin = 0;
    while (begin < rest.size() && isSpace(rest[begin])) {
        ++begin;
    }
    std::size_t end = rest.size();
    while (end > begin && isSpace(rest[end - 1])) {
        --end;
    }
    // An alias must be set off from the expression by at least one blank.
    if (begin == 0) {
        return false;
    }
    const std::string_view body = rest.substr(begin, end - begin);
    if (isName(body)) {
        return true;
    }
    // Otherwise the body must be AS in any ASCII case, a blank and then a name: "AS  total" is an
    // alias, while "AS" alone or "AS 1" is not.
    if (body.size() < 3 || compareNoCaseAt(body, 0, 2, "AS") != 0 || !isSpace(body[2])) {
        return false;
    }
    std::size_t name = 2;
    while (name < body.size() && isSpace(body[name])) {
        ++name;
    }
    return isName(body.substr(name));
}

}  // namespace

// Sets one bit per table token found anywhere in the text, ignoring ASCII case, so at most 32
// tokens fit. The first- and second-byte masks narrow candidates before any comparison; at the
// last byte singleBytes stands in for the second-byte mask. Found tokens are dropped from the
// candidates, so each token is compared only until its first match.
std::uint32_t tokensPresent(std::string_view text, const TokenTable& table) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::uint32_t found = 0;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint32_t candidates = table.byFirstByte[bytes[i]];
        if (candidates == 0) {
            continue;
        }
        candidates &=
            (i + 1 < size ? table.bySecondByte[bytes[i + 1]] : table.singleBytes) & ~found;
        while (candidates != 0) {
            const int k = std::countr_zero(candidates);
            // Clears the lowest set bit, the one k names.
            candidates &= candidates - 1;
            const std::string_view token = table.tokens[static_cast<std::size_t>(k)];
            if (token.size() <= size - i && compareNoCaseAt(text, i, token.size(), token) == 0) {
                found |= std::uint32_t{1} << k;
            }
        }
    }
    return found;
}

namespace {

// Whether `delimiter`, its single quote on the one at `quote`, stands there
// whole; where the part it delimits begins (after `delimiter`, when it
// opens) or ends (where it starts, when it closes).
std::optional<std::size_t> delimiterAt(std::string_view text, std::size_t quote,
                                       std::string_view delimiter, bool opens) {
    // Example: for the delimiter "{ts '" and a quote at 10 the offset is 4, so the delimiter must
    // start at 6, and an opening delimiter returns 11. A delimiter without a single quote, or one
    // that would start before the text, never matches.
    const std::size_t offset = delimiter.find('\'');
    if (offset == std::string_view::npos || quote < offset) {
        return std::nullopt;
    }
    const std::size_t start = quote - offset;
    if (!startsAt(text, start, delimiter)) {
        return std::nullopt;
    }
    return opens ? start + delimiter.size() : start;
}

}  // namespace

std::string replaceWithinDelimiters(const std::string& text, const char* open, const char* close,
                                    const char* token, const char* replacement) {
    // A null argument counts as empty; an empty open or close has no quote, so delimiterAt rejects
    // it and nothing is replaced.
    const std::string_view opening = open != nullptr ? open : "";
    const std::string_view closing = close != nullptr ? close : "";
    const std::string_view sought = token != nullptr ? token : "";
    const std::string_view replaced = replacement != nullptr ? replacement : "";
    std::string out;
    std::size_t copied = 0;
    std::size_t runOpener = std::string::npos;
    SqlRunScanner scanner(text, kWrittenTextDialect);
    while (const std::optional<std::size_t> at = scanner.next()) {
        if (!scanner.atQuote()) {
            continue;
        }
        // Quote stops are taken in pairs: the first one is held as the run's opener until the next
        // one closes the run.
        if (runOpener == std::string::npos) {
            runOpener = *at;
            continue;
        }
        const std::size_t opener = std::exchange(runOpener, std::string::npos);
        // Only single-quoted runs are searched, and only between the end of the open delimiter and
        // the start of the close delimiter around that run.
        if (text[opener] != '\'' || sought.empty()) {
            continue;
        }
        const std::optional<std::size_t> begin = delimiterAt(text, opener, opening, true);
        const std::optional<std::size_t> end = delimiterAt(text, *at, closing, false);
        if (!begin || !end || *begin > *end) {
            continue;
        }
        // Matches do not overlap: the search resumes past each replaced token, and unchanged text
        // is copied from the original in spans.
        for (std::size_t k = *begin; k + sought.size() <= *end;) {
            if (!startsAt(text, k, sought)) {
                ++k;
                continue;
            }
            out.append(text, copied, k - copied);
            out += replaced;
            k += sought.size();
            copied = k;
        }
    }
    out.append(text, copied, std::string::npos);
    return out;
}

void trimLeadingBlanksAndQuote(std::string& text) {
    if (text.empty()) {
        return;
    }
    std::size_t blanks = 0;
    // Blanks are dropped only while at least two characters remain, so an all-blank text keeps its
    // last character; then one double quote is removed from each end.
    while (text.size() - blanks >= 2 && isAsciiSpace(static_cast<unsigned char>(text[blanks]))) {
        ++blanks;
    }
    text.erase(0, blanks);
    if (!text.empty() && text.front() == '"') {
        text.erase(0, 1);
    }
    if (!text.empty() && text.back() == '"') {
        text.pop_back();
    }
}

std::string backquotesToDoubleQuotes(std::string_view text, SqlDialect dialect) {
    std::string out;
    // Text with no backquote at all is returned unchanged without scanning.
    if (text.find('`') == std::string_view::npos) {
        return std::string(text);
    }
    out.reserve(text.size());
    std::size_t copied = 0;
    std::size_t opener = std::string_view::npos;
    SqlRunScanner scanner(text, dialect);
    while (const std::optional<std::size_t> at = scanner.next()) {
        if (text[*at] != '`') {
            continue;
        }
        // A backquote the scanner does not report as a quote becomes a plain double quote; a
        // backquoted run is collected from its opener to its closer.
        if (!scanner.atQuote()) {
            out.append(text, copied, *at - copied);
            out += '"';
            copied = *at + 1;
        } else if (opener == std::string_view::npos) {
            opener = *at;
        } else {
            out.append(text, copied, opener - copied);
            std::string name;
            const std::string_view body = text.substr(opener + 1, *at - opener - 1);
            for (std::size_t i = 0; i < body.size(); ++i) {
                name += body[i];
                // Skips the twin of a doubled backquote, so the rebuilt name has one where the run
                // had two before appendDoubleQuotedName writes it.
                i += body[i] == '`' ? 1 : 0;
            }
            appendDoubleQuotedName(out, name);
            copied = *at + 1;
            opener = std::string_view::npos;
        }
    }
    out.append(text, copied, std::string_view::npos);
    return out;
}

std::string rewriteCallOutsideQuotes(std::string text, std::string_view opening,
                                     std::string_view replacement, std::string_view closingSuffix) {
    if (opening.empty() || opening.size() > text.size()) {
        return text;
    }
    // One depth map and one bracket match of the text as given: the
    // replacement and the suffix hold no quote, so every later character
    // stays in or out of its quoted run, and a call ends at the bracket that
    // matches the last "(" of its opening.
    const std::size_t paren = opening.rfind('(');
    const std::vector<int> depth = depthMap(text);
    const std::vector<std::size_t> closing = matchingBrackets(text, depth);
    std::vector<std::size_t> calls;
    std::vector<std::size_t> suffixes;  // just past each call's closing bracket
    for (std::size_t at = 0; at + opening.size() <= text.size();) {
        if (depth[at] < 0 || compareNoCaseAt(text, at, opening.size(), opening) != 0) {
            ++at;
            continue;
        }
        calls.push_back(at);
        if (paren != std::string_view::npos && closing[at + paren] != std::string::npos) {
            suffixes.push_back(closing[at + paren] + 1);
        }
        at += opening.size();
    }
    // Nested calls close in reverse order: with opening "f(" in "f(f(x))" the suffixes are found
    // at 7 then 6, and sorting puts 6 first.
    std::sort(suffixes.begin(), suffixes.end());

    std::string out;
    out.reserve(text.size() + calls.size() * (replacement.size() + closingSuffix.size()));
    std::size_t copied = 0;
    std::size_t call = 0;
    std::size_t suffix = 0;
    while (call < calls.size() || suffix < suffixes.size()) {
        // A suffix goes before a call that starts where it is inserted.
        if (suffix < suffixes.size() && (call == calls.size() || suffixes[suffix] <= calls[call])) {
            // Taking the max keeps the copy from going backwards when a suffix position falls
            // inside an opening that was already replaced.
            const std::size_t at = std::max(suffixes[suffix++], copied);
            out.append(text, copied, at - copied);
            out += closingSuffix;
            copied = at;
        } else {
            const std::size_t at = calls[call++];
            out.append(text, copied, at - copied);
            out += replacement;
            copied = at + opening.size();
        }
    }
    out.append(text, copied, std::string::npos);
    return out;
}

std::string rewriteZeroDates(std::string text) {
    // The SET rewrite runs only when matchKeyword finds update; the comparisons below are
    // rewritten in any statement.
    if (matchKeyword(text.c_str(), "update") != nullptr) {
        text = nullZeroDateAssignments(std::move(text));
    }
    for (std::string_view token : kZeroDateComparisons) {
        text = replaceAllPairsOutsideQuotes(std::move(text), token, " IS NULL");
    }
    return text;
}

std::vector<std::string> extractLikePatterns(std::string& text) {
    std::vector<std::string> patterns;
    // " LIKE ?" holds no quote and a literal's quotes pair up, so the text
    // after a replacement keeps the depths of one map of the whole text.
    const std::vector<int> depth = depthMap(text);
    std::string out;
    std::size_t copied = 0;
    std::size_t at = 0;
    while (at + kLikePattern.size() <= text.size()) {
        if (depth[at] < 0 || !startsAt(text, at, kLikePattern)) {
            ++at;
            continue;
        }
        // open is the quote that ends " LIKE '" and close is the quote that ends its literal.
        const std::size_t open = at + kLikePattern.size() - 1;
        const std::size_t close = literalEnd(text, open);
        // An unclosed literal ends the search; replacements already made are kept and the rest is
        // copied as it stands.
        if (close == std::string::npos) {
            break;
        }
        const std::string_view body(text.data() + open + 1, close - open - 1);
        // Only a pattern that both starts and ends with % is lifted out, undoubled, and replaced
        // by the marker: LIKE '%ab%' becomes LIKE ? returning %ab%, while LIKE 'ab%' stays as
        // written.
        if (!body.empty() && body.front() == '%' && body.back() == '%') {
            patterns.push_back(undoubleQuotes(body));
            out.append(text, copied, at - copied);
            out += kLikeMarker;
            copied = close + 1;
        }
        at = close + 1;
    }
    // The text is reassigned only when a pattern was lifted; otherwise it is untouched and the
    // result is empty.
    if (!patterns.empty()) {
        out.append(text, copied, std::string::npos);
        text = std::move(out);
    }
    return patterns;
}

// Matches in any ASCII case at depth 0, at or after `from`, and only where neither neighbour is a
// word character: SET is found in "UPDATE t SET a=1" but not in "OFFSET" or "f(SET)".
std::size_t findTopLevelWord(std::string_view text, std::string_view word, std::size_t from) {
    if (word.empty() || word.size() > text.size()) {
        return std::string::npos;
    }
    const std::size_t last = text.size() - word.size();
    return walkDepths(text, [&](std::size_t i, int depth) {
        if (i < from || i > last || depth != 0 ||
            compareNoCaseAt(text, i, word.size(), word) != 0) {
            return false;
        }
        const bool before = i == 0 || !isWordChar(text[i - 1]);
        const bool after = i + word.size() == text.size() || !isWordChar(text[i + word.size()]);
        return before && after;
    });
}

// Like findTopLevelWord but compared exactly and with no word-boundary test, so it also matches
// inside a longer word.
std::size_t findTopLevel(std::string_view text, std::string_view word, std::size_t from) {
    if (word.empty() || word.size() > text.size()) {
        return std::string::npos;
    }
    const std::size_t last = text.size() - word.size();
    return walkDepths(text, [&](std::size_t i, int depth) {
        return i >= from && i <= last && depth == 0 && startsAt(text, i, word);
    });
}

// Splits between begin and end (clamped to the text) at top-level commas; each item's position is
// its start, just past the comma, and items that are all blank are dropped.
std::vector<SelectListItem> splitSelectList(std::string_view text, std::size_t begin,
                                            std::size_t end) {
    std::vector<SelectListItem> items;
    end = std::min(end, text.size());
    if (begin >= end) {
        return items;
    }
    const std::vector<int> depth = depthMap(text);
    const auto addItem = [&](std::size_t start, std::size_t stop) {
        std::size_t first = start;
        while (first < stop && isAsciiSpace(static_cast<unsigned char>(text[first]))) {
            ++first;
        }
        if (first == stop) {
            return;
        }
        // The expression ends at its first top-level blank when the rest is blank or an alias;
        // "price AS p" gives expression price, while in "a + b total" the rest is no alias, so the
        // whole item is the expression. Leading blanks stay in the expression.
        std::size_t blank = first;
        while (blank < stop &&
               !(depth[blank] == 0 && isAsciiSpace(static_cast<unsigned char>(text[blank])))) {
            ++blank;
        }
        SelectListItem item;
        item.position = start;
        const std::string_view rest = text.substr(blank, stop - blank);
        const bool restBlank = rest.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
        item.hasAlias = !restBlank && isAlias(rest);
        const std::size_t expressionEnd = restBlank || item.hasAlias ? blank : stop;
        item.expression = std::string(text.substr(start, expressionEnd - start));
        items.push_back(std::move(item));
    };
    std::size_t start = begin;
    for (std::size_t i = begin; i < end; ++i) {
        if (text[i] == ',' && depth[i] == 0) {
            addItem(start, i);
            start = i + 1;
        }
    }
    addItem(start, end);
    return items;
}

// A default that opens with a single quote is shown as its literal's body with doubled quotes made
// single, up to the closing quote, so 'it''s'::text shows as it's; any other default is returned
// as given.
std::string shownDefault(const std::string& columnDef) {
    if (columnDef.empty() || columnDef.front() != '\'') {
        return columnDef;
    }
    std::string value;
    for (std::size_t i = 1; i < columnDef.size(); ++i) {
        if (columnDef[i] != '\'') {
            value += columnDef[i];
        } else if (i + 1 < columnDef.size() && columnDef[i + 1] == '\'') {
            value += '\'';
            ++i;
        } else {
            break;
        }
    }
    return value;
}

namespace {

// The closing character of a quoted name part opened by `c`; '\0' for none.
char closingQuoteOf(char c) {
    constexpr std::pair<char, char> kQuotes[] = {{'`', '`'}, {'"', '"'}, {'\'', '\''}, {'[', ']'}};
    for (const auto& [open, close] : kQuotes) {
        if (c == open) {
            return close;
        }
    }
    return '\0';
}

// The quoted part that opens at `i`, which moves past its closing quote;
// nothing when the quote is not closed.
std::optional<std::string> quotedPart(std::string_view text, std::size_t& i) {
    // A doubled closing character stands for one inside the part, except for "]", which is never
    // doubled here; on success i ends just past the closer.
    const char close = closingQuoteOf(text[i]);
    std::string part;
    for (++i; i < text.size(); ++i) {
        if (text[i] != close) {
            part += text[i];
        } else if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
            part += close;
            ++i;
        } else {
            ++i;
            return part;
        }
    }
    return std::nullopt;
}

}  // namespace

// Accepts one to three dot-separated parts, each bare or quoted, after trimming blanks and one
// trailing semicolon. The last part is the table and the one before it the schema, so a leading
// catalog part is dropped. An empty part, a trailing dot, a fourth part, or anything but a dot
// after a quoted part gives nothing.
std::optional<DescribedName> describedName(std::string_view text) {
    text = trimAsciiSpace(text);
    if (!text.empty() && text.back() == ';') {
        text = trimAsciiSpace(text.substr(0, text.size() - 1));
    }
    constexpr std::size_t kMostParts = 3;
    std::vector<std::string> parts;
    std::size_t i = 0;
    for (;;) {
        std::optional<std::string> part;
        if (i < text.size() && closingQuoteOf(text[i]) != '\0') {
            part = quotedPart(text, i);
            while (i < text.size() && isAsciiSpace(text[i])) {
                ++i;
            }
        } else {
            const std::size_t end = std::min(text.find('.', i), text.size());
            part = std::string(trimAsciiSpace(text.substr(i, end - i)));
            i = end;
        }
        if (!part || part->empty() || parts.size() == kMostParts) {
            return std::nullopt;
        }
        parts.push_back(std::move(*part));
        if (i == text.size()) {
            break;
        }
        if (text[i] != '.') {
            return std::nullopt;
        }
        ++i;
        while (i < text.size() && isAsciiSpace(text[i])) {
            ++i;
        }
    }
    DescribedName name;
    name.table = parts.back();
    if (parts.size() > 1) {
        name.schema = parts[parts.size() - 2];
    }
    return name;
}

// Returns the target after INSERT and INTO, each followed by a blank, up to the first blank or "("
// outside double quotes, and empty text when either keyword is missing. In insert into "my tab"(a)
// the result is "my tab" with its quotes.
std::string insertedTable(std::string_view text) {
    const auto skipBlanks = [&text](std::size_t i) {
        while (i < text.size() && isAsciiSpace(text[i])) {
            ++i;
        }
        return i;
    };
    std::size_t i = skipBlanks(0);
    for (const std::string_view keyword : {"INSERT", "INTO"}) {
        if (!startsWithIgnoringAsciiCase(text.substr(i), keyword) ||
            i + keyword.size() >= text.size() || !isAsciiSpace(text[i + keyword.size()])) {
            return {};
        }
        i = skipBlanks(i + keyword.size());
    }
    const std::size_t start = i;
    while (i < text.size() && !isAsciiSpace(text[i]) && text[i] != '(') {
        if (text[i] == '"') {
            const std::size_t closer = text.find('"', i + 1);
            // A quote that never closes runs the name to the end of the text.
            i = closer == std::string_view::npos ? text.size() : closer;
            // A doubled quote goes on with the name.
            while (i + 1 < text.size() && text[i + 1] == '"') {
                const std::size_t next = text.find('"', i + 2);
                i = next == std::string_view::npos ? text.size() : next;
            }
        }
        if (i < text.size()) {
            ++i;
        }
    }
    return std::string(text.substr(start, i - start));
}
