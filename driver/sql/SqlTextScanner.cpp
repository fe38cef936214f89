#include "driver/sql/SqlTextScanner.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

bool isSpaceChar(char c) {
    return isAsciiSpace(static_cast<unsigned char>(c));
}

bool isOneOf(char c, std::string_view set) {
    return set.find(c) != std::string_view::npos;
}

// A set of bytes as a table: the scanners test every character against one.
class ByteSet {
  public:
    constexpr explicit ByteSet(std::string_view members) {
        for (char c : members) {
            members_[static_cast<unsigned char>(c)] = true;
        }
    }
    constexpr bool contains(char c) const { return members_[static_cast<unsigned char>(c)]; }

  private:
    std::array<bool, 256> members_{};
};

char charOrNul(std::string_view text, std::size_t at) {
    return at < text.size() ? text[at] : '\0';
}

// `token` at `text`, without case, reading no further than the text's NUL.
bool startsWithNoCase(const char* text, std::string_view token) {
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (text[i] == '\0' || sql_text::compareCharsNoCase(text[i], token[i]) != 0) {
            return false;
        }
    }
    return true;
}

bool containsNoCase(std::string_view text, std::string_view token) {
    for (std::size_t i = 0; i + token.size() <= text.size(); ++i) {
        if (compareNoCaseAt(text, i, token.size(), token) == 0) {
            return true;
        }
    }
    return false;
}

// The number pattern ^[-+]?[0-9]*\.?[0-9]*([eE][-+]?[0-9]+)?$, matched by
// hand: a regular-expression engine recurses per character and could exhaust
// the stack on a long literal. It also matches "", a lone sign and ".".
bool isNumberWord(std::string_view word) {
    std::size_t i = 0;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
            ++i;
        }
        return i - start;
    };
    auto optional = [&](std::string_view set) {
        if (i < word.size() && isOneOf(word[i], set)) {
            ++i;
        }
    };
    optional("+-");
    digits();
    optional(".");
    digits();
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        optional("+-");
        if (digits() == 0) {
            return false;
        }
    }
    return i == word.size();
}

// --- stripNameQualifiers ---------------------------------------------------

constexpr ByteSet kStripWordEnd{" \t\n\v\f\r(),;<=>"};
constexpr ByteSet kStripSeparator{" \t\n\v\f\r(),<=>"};

// Clause keywords that open or close the position of a table name. Each must
// be followed by white space; `parenFollows` also accepts "(".
struct ClauseKeyword {
    std::string_view word;
    bool opensNamePosition;
    bool parenFollows;
};

constexpr ClauseKeyword kClauseKeywords[] = {
    {"FROM", true, false},       {"INTO", true, false},   {"UPDATE", true, false},
    {"SELECT", false, false},    {"WHERE", false, true},  {"JOIN", false, false},
    {"LEFT", false, false},      {"ORDER", false, false}, {"GROUP", false, false},
    {"HAVING", false, false},    {"UNION", false, false}, {"MINUS", false, false},
    {"INTERSECT", false, false}, {"SET", false, false},   {"ON", false, true},
};

bool clauseKeywordAt(std::string_view text, std::size_t at, const ClauseKeyword& keyword) {
    if (compareNoCaseAt(text, at, keyword.word.size(), keyword.word) != 0) {
        return false;
    }
    const char next = charOrNul(text, at + keyword.word.size());
    return isSpaceChar(next) || (keyword.parenFollows && next == '(');
}

class QualifierStripper {
  public:
    QualifierStripper(std::string_view text, int depth, SqlDialect dialect)
        : text_(text), depth_(depth), dialect_(dialect) {}

    std::string run() {
        out_.reserve(text_.size());
        SqlRunScanner scanner(text_, dialect_);
        std::size_t next = 0;
        while (const std::optional<std::size_t> at = scanner.next()) {
            passOver(next, *at);
            step(*at, scanner.atQuote());
            next = *at + 1;
        }
        passOver(next, text_.size());
        if (inWord_) {
            finishWord(text_.size());
        }
        return std::move(out_);
    }

  private:
    // Characters inside a run go with the word the run is part of; those of
    // a comment outside a word are copied as they stand.
    void passOver(std::size_t from, std::size_t to) {
        if (!inWord_ && from < to) {
            out_.append(text_.substr(from, to - from));
        }
    }

    void step(std::size_t i, bool quote) {
        const char c = text_[i];
        if (quote) {
            // A run is part of a word, and a word it opens gets no keyword test.
            if (!inWord_) {
                startWord(i, false);
            }
        } else if (inWord_) {
            stepInWord(i, c);
        } else if (kStripSeparator.contains(c)) {
            out_.push_back(c);
        } else {
            startWord(i, true);
        }
    }

    void stepInWord(std::size_t i, char c) {
        if (c == '.') {
            if (++dots_ == 1) {
                afterFirstDot_ = i + 1;
            }
            if (trigger_ > 0 && dots_ == trigger_) {
                copyPos_ = afterFirstDot_;
            }
        } else if (kStripWordEnd.contains(c)) {
            finishWord(i);
            out_.push_back(c);
        }
    }

    // A word that begins with a quote runs no keyword test and keeps the
    // trigger of the word before it.
    void startWord(std::size_t i, bool testKeywords) {
        inWord_ = true;
        wordStart_ = copyPos_ = i;
        dots_ = 0;
        if (!testKeywords) {
            return;
        }
        for (const ClauseKeyword& keyword : kClauseKeywords) {
            if (keyword.opensNamePosition != inNamePosition_ &&
                clauseKeywordAt(text_, i, keyword)) {
                inNamePosition_ = keyword.opensNamePosition;
                break;
            }
        }
        trigger_ = inNamePosition_ ? depth_ : depth_ + 1;
    }

    void finishWord(std::size_t end) {
        // A number such as 1.5 keeps its first part.
        if (dots_ == 1 && copyPos_ != wordStart_ &&
            isNumberWord(text_.substr(wordStart_, end - wordStart_))) {
            copyPos_ = wordStart_;
        }
        out_.append(text_.substr(copyPos_, end - copyPos_));
        inWord_ = false;
    }

    std::string_view text_;
    int depth_;
    SqlDialect dialect_;
    std::string out_;
    bool inWord_ = false;
    bool inNamePosition_ = false;
    int dots_ = 0;
    int trigger_ = -1;  // none until the first unquoted word
    std::size_t copyPos_ = 0;
    std::size_t wordStart_ = 0;
    std::size_t afterFirstDot_ = 0;
};

// --- quoteIdentifiers -------------------------------------------------------

// The operators + - * / % ! | & ^ ~ and the marker ? end a word and are
// copied bare: glued to a word they would otherwise be quoted into it ("*10"
// read as an alias, "?AS" as a name).
constexpr ByteSet kQuoteWordEnd{" \t\n\v\f\r(),.;<=>+-*/%!|&^~?"};
// ";" separates as well: a word made of it alone would otherwise be quoted
// into an identifier and break the statement.
constexpr ByteSet kQuoteSeparator{std::string_view{" \t\n\v\f\r(),.<=>;\0+-*/%!|&^~?", 26}};
// The bytes that may open a quoted run or comment of written text.
constexpr ByteSet kRunOpeners{"'\"`-/"};
// What a sign follows when it belongs to the number behind it (-3 in x*-3).
constexpr std::string_view kBeforeSignedNumber = "+-*/%!|&^~(<=>";

// Words left bare, after "SELECT"; a word that is the beginning of one of
// them (T for TABLE) stays bare as well.
constexpr std::string_view kBareWords[] = {
    "FROM",    "WHERE",     "ORDER",     "GROUP",   "BY",      "DISTINCT", "HAVING",     "UNION",
    "MINUS",   "INTERSECT", "JOIN",      "LEFT",    "ON",      "IN",       "IS",         "AS",
    "BETWEEN", "EXISTS",    "LIMIT",     "LIKE",    "AND",     "OR",       "COUNT",      "NULL",
    "*",       "?",         "NOT",       "FOR",     "INSERT",  "INTO",     "VALUES",     "UPDATE",
    "SET",     "DELETE",    "DESCRIBE",  "NEXTVAL", "LASTVAL", "CURRVAL",  "::REGCLASS", "CREATE",
    "TABLE",   "VIEW",      "INDEX",     "PRIMARY", "KEY",     "DEFAULT",  "DROP",       "TRUNCATE",
    "ESCAPE",  "EXTRACT",   "DAYOFWEEK", "LENGTH",  "DOW",     "YEAR",     "MONTH",      "DAY",
    "HOUR",    "MINUTE",    "SECOND",
};
static_assert(std::size(kBareWords) == 59);

// The bare words with "SELECT", grouped by first character: a word is
// compared only with those that begin as it does.
class BareWordIndex {
  public:
    consteval BareWordIndex() {
        std::array<std::string_view, kCount> all{};
        std::copy(std::begin(kBareWords), std::end(kBareWords), all.begin());
        all.back() = "SELECT";
        for (std::string_view word : all) {
            ++first_[static_cast<unsigned char>(word.front()) + 1];
        }
        for (std::size_t c = 1; c < first_.size(); ++c) {
            first_[c] += first_[c - 1];
        }
        std::array<std::uint8_t, 256> filled{};
        for (std::string_view word : all) {
            const auto c = static_cast<unsigned char>(word.front());
            words_[first_[c] + filled[c]++] = word;
        }
    }

    // Whether the word begins a keyword, case-blind (an empty word does).
    bool contains(std::string_view word) const {
        if (word.empty()) {
            return true;
        }
        const auto c = static_cast<unsigned char>(upperAscii(word.front()));
        return std::any_of(
            words_.begin() + first_[c], words_.begin() + first_[c + 1],
            [word](std::string_view bare) {
                // Past the keyword's end only NULs compare equal.
                if (word.size() > bare.size() && word[bare.size()] != '\0') {
                    return false;
                }
                // Most candidates differ at the second character.
                if (word.size() > 1 && bare.size() > 1 && upperAscii(word[1]) != bare[1]) {
                    return false;
                }
                return compareNoCase(word, bare) == 0;
            });
    }

  private:
    static constexpr std::size_t kCount = std::size(kBareWords) + 1;
    std::array<std::uint8_t, 257> first_{};
    std::array<std::string_view, kCount> words_{};
};

constexpr BareWordIndex kBareWordIndex;

bool isBareKeyword(std::string_view word) {
    return kBareWordIndex.contains(word);
}

class IdentifierQuoter {
  public:
    IdentifierQuoter(std::string_view text, char quote) : text_(text), quote_(quote) {}

    std::string run() {
        out_.reserve(text_.size() + text_.size() / 4);
        std::size_t i = 0;
        while (i < text_.size()) {
            if (inWord_ && !inBraces_) {
                i = wordBodyEnd(i);
                if (i == text_.size()) {
                    break;
                }
            }
            i = step(i);
        }
        if (inWord_) {
            writeWord(text_.size(), true);
        }
        return std::move(out_);
    }

  private:
    // Where a word must stop to look: a byte that may open a run or a
    // comment, an escape's brace, or a word's end.
    static bool stopsWord(char c) {
        return c == '{' || kRunOpeners.contains(c) || kQuoteWordEnd.contains(c);
    }

    // The first character from `i` on that step must look at inside a word:
    // the others only lengthen it.
    std::size_t wordBodyEnd(std::size_t i) const {
        while (i < text_.size() && !stopsWord(text_[i])) {
            ++i;
        }
        return i;
    }

    std::size_t step(std::size_t i) {
        const char c = text_[i];
        if (const std::optional<std::size_t> end =
                kRunOpeners.contains(c) ? SqlRunScanner::runEndAt(text_, i, kWrittenTextDialect)
                                        : std::nullopt) {
            return passRun(i, std::min(*end, text_.size()));
        }
        if (inBraces_) {
            out_.push_back(c);
            inBraces_ = c != '}';
        } else if (c == '{') {
            endWordBefore(i);
            inBraces_ = true;
            out_.push_back(c);
        } else if (inWord_) {
            if (kQuoteWordEnd.contains(c) && !isExponentSign(i)) {
                writeWord(i, false);
                out_.push_back(c);
            }
        } else if (kQuoteSeparator.contains(c) && !isLeadingSign(i)) {
            out_.push_back(c);
        } else {
            inWord_ = true;
            wordStart_ = i;
        }
        return i + 1;
    }

    // A quoted run or comment goes as it stands.
    std::size_t passRun(std::size_t i, std::size_t end) {
        if (text_[i] == '\'' || text_[i] == '"' || text_[i] == '`') {
            endWordBefore(i);
        } else if (inWord_) {
            writeWord(i, false);
        }
        out_.append(text_.substr(i, end - i));
        return end;
    }

    // A prefix glued to a literal (N'abc', E'\n') stays as written.
    void endWordBefore(std::size_t i) {
        if (inWord_) {
            out_.append(text_.substr(wordStart_, i - wordStart_));
            inWord_ = false;
        }
    }

    // The sign of an exponent inside a number word (1e-5).
    bool isExponentSign(std::size_t i) const {
        if (text_[i] != '+' && text_[i] != '-') {
            return false;
        }
        const std::string_view word = text_.substr(wordStart_, i - wordStart_);
        if (word.size() < 2 || (word.back() != 'e' && word.back() != 'E')) {
            return false;
        }
        const std::string_view mantissa = word.substr(0, word.size() - 1);
        return mantissa.find_first_of("0123456789") != std::string_view::npos &&
               isNumberWord(mantissa);
    }

    // A sign that begins a number: right before its digits, at the start of
    // the text or after an operator or an opening parenthesis.
    bool isLeadingSign(std::size_t i) const {
        if (text_[i] != '+' && text_[i] != '-') {
            return false;
        }
        const char next = charOrNul(text_, i + 1);
        const bool digitFollows =
            (next >= '0' && next <= '9') ||
            (next == '.' && charOrNul(text_, i + 2) >= '0' && charOrNul(text_, i + 2) <= '9');
        if (!digitFollows) {
            return false;
        }
        std::size_t before = i;
        while (before > 0 && isSpaceChar(text_[before - 1])) {
            --before;
        }
        return before == 0 || isOneOf(text_[before - 1], kBeforeSignedNumber);
    }

    // At the end of the text a word beginning with E or e is not taken for
    // a number.
    bool isBare(std::string_view word, bool atEnd) const {
        if (isBareKeyword(word)) {
            return true;
        }
        const char first = word.front();
        const bool couldBeNumber = (first >= '0' && first <= '9') || first == '+' || first == '-' ||
                                   first == '.' || (!atEnd && (first == 'E' || first == 'e'));
        return couldBeNumber && isNumberWord(word);
    }

    void writeWord(std::size_t end, bool atEnd) {
        const std::string_view word = text_.substr(wordStart_, end - wordStart_);
        if (isBare(word, atEnd)) {
            out_.append(word);
        } else {
            out_.push_back(quote_);
            out_.append(word);
            out_.push_back(quote_);
        }
        inWord_ = false;
    }

    std::string_view text_;
    char quote_;
    std::string out_;
    bool inBraces_ = false;
    bool inWord_ = false;
    std::size_t wordStart_ = 0;
};

// --- pair replacement -------------------------------------------------------

struct Replaced {
    std::size_t end;  // just past the last text inserted
};

// Position of the first `token` outside quoted runs at or after `from`
// (runs are read from the start of the text).
std::optional<std::size_t> findTokenOutsideRuns(std::string_view text, std::string_view token,
                                                SqlDialect dialect, std::size_t from) {
    if (token.empty()) {
        return std::nullopt;
    }
    SqlRunScanner scanner(text, dialect);
    while (const std::optional<std::size_t> at = scanner.next()) {
        // A match lies wholly inside the text: compareNoCaseAt would read its
        // end as NUL, and a token ending in NUL would match there forever.
        if (*at >= from && token.size() <= text.size() - *at &&
            compareNoCaseAt(text, *at, token.size(), token) == 0) {
            return *at;
        }
    }
    return std::nullopt;
}

std::optional<Replaced> replacePairFrom(std::string& text, std::string_view token,
                                        std::string_view replacement, std::string_view closingToken,
                                        std::string_view closingReplacement, SqlDialect dialect,
                                        std::size_t from) {
    const std::optional<std::size_t> at = findTokenOutsideRuns(text, token, dialect, from);
    if (!at) {
        return std::nullopt;
    }
    text.replace(*at, token.size(), replacement);
    Replaced done{*at + replacement.size()};
    if (closingToken.empty()) {
        return done;
    }
    for (std::size_t i = done.end; i + closingToken.size() <= text.size(); ++i) {
        if (compareNoCaseAt(text, i, closingToken.size(), closingToken) == 0) {
            text.replace(i, closingToken.size(), closingReplacement);
            done.end = i + closingReplacement.size();
            break;
        }
    }
    return done;
}

}  // namespace

const char* skipSpaces(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    while (isSpaceChar(*text)) {
        ++text;
    }
    return text;
}

const char* matchKeyword(const char* text, const char* keyword) {
    if (text == nullptr || keyword == nullptr) {
        return nullptr;
    }
    const char* start = skipSpaces(text);
    const std::size_t length = std::strlen(keyword);
    if (*start == '\0' || !startsWithNoCase(start, keyword)) {
        return nullptr;
    }
    const char after = start[length];
    return after == '\0' || isSpaceChar(after) ? start : nullptr;
}

const char* findOutsideQuotes(const char* text, const char* token, SqlDialect dialect) {
    if (text == nullptr) {
        return nullptr;
    }
    const std::string_view whole(text);
    const std::string_view wanted = token == nullptr ? std::string_view() : token;
    SqlRunScanner scanner(whole, dialect);
    while (const std::optional<std::size_t> at = scanner.next()) {
        if (!scanner.atQuote() && startsWithNoCase(text + *at, wanted)) {
            return text + *at;
        }
    }
    return text + whole.size();
}

std::int32_t countOutsideQuotes(std::string_view text, std::string_view token, SqlDialect dialect) {
    if (token.empty()) {
        return 0;
    }
    std::int32_t count = 0;
    std::size_t after = 0;  // matches do not overlap
    SqlRunScanner scanner(text, dialect);
    while (const std::optional<std::size_t> at = scanner.next()) {
        if (*at >= after && text.substr(*at, token.size()) == token) {
            ++count;
            after = *at + token.size();
        }
    }
    return count;
}

int replacePairOutsideQuotes(std::string& text, std::string_view token,
                             std::string_view replacement, std::string_view closingToken,
                             std::string_view closingReplacement, SqlDialect dialect) {
    return replacePairFrom(text, token, replacement, closingToken, closingReplacement, dialect, 0)
               ? 1
               : 0;
}

SpliceOutcome spliceMarkers(std::string& text, const std::vector<std::string>& literals,
                            SqlDialect dialect) {
    std::string spliced;
    std::size_t copied = 0;
    std::size_t markers = 0;
    SqlRunScanner scanner(text, dialect);
    while (const std::optional<std::size_t> at = scanner.next()) {
        if (text[*at] != '?') {
            continue;
        }
        if (markers < literals.size()) {
            spliced.append(text, copied, *at - copied);
            spliced += literals[markers];
            copied = *at + 1;
        }
        ++markers;
    }
    if (!scanner.complete()) {
        return SpliceOutcome::Unterminated;
    }
    // Values bound for an earlier text of the handle stay unused by one
    // without markers; otherwise each marker takes exactly one value.
    if (markers != literals.size() && markers != 0 && !literals.empty()) {
        return SpliceOutcome::CountDiffers;
    }
    if (markers == 0) {
        return SpliceOutcome::Spliced;  // nothing replaced: the text stays as it is
    }
    spliced.append(text, copied, std::string::npos);
    text = std::move(spliced);
    return SpliceOutcome::Spliced;
}

void appendDoubleQuotedName(std::string& out, std::string_view name) {
    out += '"';
    for (const char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
}

std::string replaceAllPairsOutsideQuotes(std::string text, std::string_view token,
                                         std::string_view replacement,
                                         std::string_view closingToken,
                                         std::string_view closingReplacement) {
    // Rescanning from the start would find a token inside its own replacement
    // forever; such a replacement is stepped over instead.
    const bool feedsItself = containsNoCase(replacement, token) ||
                             (!closingToken.empty() && containsNoCase(closingReplacement, token));
    std::size_t from = 0;
    while (const auto done = replacePairFrom(text, token, replacement, closingToken,
                                             closingReplacement, kWrittenTextDialect, from)) {
        from = feedsItself ? done->end : 0;
    }
    return text;
}

void stripNameQualifiers(std::string& text, int qualifierDepth, SqlDialect dialect) {
    // Only a dotted name loses anything; the clause tests are not needed.
    if (text.find('.') != std::string::npos) {
        text = QualifierStripper(text, qualifierDepth, dialect).run();
    }
}

std::string quoteIdentifiers(std::string_view text, char quoteChar) {
    return IdentifierQuoter(text, quoteChar).run();
}

std::vector<std::string> splitString(std::string_view text, std::string_view delimiters) {
    std::vector<std::string> pieces;
    std::size_t start = text.find_first_not_of(delimiters);
    while (start != std::string_view::npos) {
        const std::size_t end = text.find_first_of(delimiters, start);
        pieces.emplace_back(text.substr(start, end - start));
        start = text.find_first_not_of(delimiters, end);
    }
    return pieces;
}

const char* findCharBounded(const char* text, char c, int maximum) {
    if (text == nullptr) {
        return nullptr;
    }
    for (int i = 0; (maximum < 0 || i < maximum) && text[i] != '\0'; ++i) {
        if (text[i] == c) {
            return text + i;
        }
    }
    return nullptr;
}

std::size_t wideLength(const SQLWCHAR* units) {
    std::size_t length = 0;
    if (units != nullptr) {
        while (units[length] != 0) {
            ++length;
        }
    }
    return length;
}

std::int64_t wideLengthBounded(const SQLWCHAR* units, std::int64_t maximum) {
    std::int64_t length = 0;
    if (units != nullptr) {
        while (length < maximum && units[length] != 0) {
            ++length;
        }
    }
    return length;
}
