#include "driver/sql/MySqlTranslator.h"

#include <algorithm>
#include <cstring>

#include "driver/sql/MySqlLexer.h"
#include "driver/sql/SqlTextScanner.h"
#include "platform/AsciiCase.h"

namespace {

// The bytes where a run may open or a marker stands; the rest is copied.
constexpr const char* kStopBytes = "'`\"#-/?";

bool isWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           (u >= '0' && u <= '9') || u == '_' || u == '$';
}

}  // namespace

MySqlTranslator::Result MySqlTranslator::translate(std::string& text, SqlDialect target,
                                                   MySqlLexer::Modes modes) {
    MySqlTranslator translator(text, target, modes);
    const Result result = translator.run();
    if (result.outcome == Outcome::Whole && translator.changed_) {
        text = std::move(translator.out_);
    }
    return result;
}

MySqlTranslator::Result MySqlTranslator::run() {
    // Looked for once, at the first string: strings are searched for a NUL
    // only when the text holds one.
    std::optional<bool> holdsNul;
    std::size_t i = 0;
    while ((i = nextStop(i)) < text_.size()) {
        const char c = text_[i];
        if (c == '?') {
            ++result_.markers;
            ++i;
            continue;
        }
        if (c == '\0') {
            result_.outcome = Outcome::NulOutsideString;
            return result_;
        }
        const std::optional<MySqlLexer::Run> found = MySqlLexer::runAt(text_, i, modes_);
        if (!found) {
            // Two dashes without a blank are two minus signs to MySQL but a
            // comment to the source.
            if (c == '-' && i + 1 < text_.size() && text_[i + 1] == '-') {
                catchUp(i + 1);
                out_ += ' ';
            }
            ++i;
            continue;
        }
        if (found->end == std::string_view::npos) {
            result_.outcome = Outcome::Unterminated;
            return result_;
        }
        const std::string_view run = text_.substr(i, found->end - i);
        // A NUL in a name or a comment is as much outside a string as one
        // between words: MySQL refuses all three.
        if (found->kind != MySqlLexer::Kind::String && run.find('\0') != std::string_view::npos) {
            result_.outcome = Outcome::NulOutsideString;
            return result_;
        }
        switch (found->kind) {
            case MySqlLexer::Kind::String:
                if (!readString(i, run, holdsNul)) {
                    return result_;
                }
                break;
            case MySqlLexer::Kind::BackquotedName:
                catchUp(i);
                appendDoubleQuotedName(out_, MySqlLexer::nameValue(run));
                copied_ = found->end;
                break;
            case MySqlLexer::Kind::QuotedName:
                break;
            case MySqlLexer::Kind::AmbiguousComment:
                result_.outcome = Outcome::AmbiguousComment;
                return result_;
            case MySqlLexer::Kind::LineComment:
            case MySqlLexer::Kind::BlockComment:
                // Dropped: PostgreSQL reads neither # nor an unnested /* */
                // as MySQL does. A blank keeps the words apart.
                catchUp(i);
                out_ += ' ';
                copied_ = found->end;
                break;
        }
        i = found->end;
    }
    if (changed_) {
        catchUp(text_.size());
    }
    const std::string_view written = changed_ ? std::string_view(out_) : text_;
    // "$tag$" is a quote to PostgreSQL but part of a name to MySQL: such a
    // text is sent only when PostgreSQL finds the same markers in it.
    if (target_ == SqlDialect::PostgreSQL && written.find('$') != std::string_view::npos &&
        (!SqlRunScanner::readsWhole(written, target_) ||
         countOutsideQuotes(written, "?", target_) != result_.markers)) {
        result_.outcome = Outcome::ReadOtherwise;
    }
    return result_;
}

std::size_t MySqlTranslator::nextStop(std::size_t from) const {
    // The text ends in a NUL (it is a std::string's): the C library's
    // vectorised search passes the plain stretches and stops at an
    // embedded NUL, which is a stop too.
    if (from >= text_.size()) {
        return text_.size();
    }
    const char* const begin = text_.data();
    const char* found = std::strpbrk(begin + from, kStopBytes);
    return found != nullptr ? static_cast<std::size_t>(found - begin)
                            : from + std::strlen(begin + from);
}

bool MySqlTranslator::readString(std::size_t at, std::string_view run,
                                 std::optional<bool>& holdsNul) {
    const char quote = text_[at];
    // A prefix glued to the quote (X'..', N'..'), or AS before it.
    const bool glued = at > 0 && isWordChar(text_[at - 1]);
    if (glued && target_ == SqlDialect::PostgreSQL && opensBitString(at)) {
        result_.outcome = Outcome::BitStringLiteral;
        return false;
    }
    if (!glued && at > 0 && isAsciiSpace(text_[at - 1]) && followsAs(at)) {
        // MySQL takes a string after AS for the alias's name.
        const std::string alias = MySqlLexer::stringValue(run, modes_);
        if (alias.find('\0') != std::string::npos) {
            result_.outcome = Outcome::NulInString;
            return false;
        }
        catchUp(at);
        appendDoubleQuotedName(out_, alias);
        copied_ = at + run.size();
    } else if (quote == '"' || run.find('\\') != std::string_view::npos ||
               (textHoldsNul(holdsNul) && std::memchr(run.data(), '\0', run.size()) != nullptr)) {
        // A '...' string without a backslash or NUL reads the same everywhere.
        catchUp(at);
        if (!writeString(run)) {
            result_.outcome = Outcome::NulInString;
            return false;
        }
        copied_ = at + run.size();
    }
    return true;
}

bool MySqlTranslator::textHoldsNul(std::optional<bool>& known) const {
    if (!known) {
        known = std::memchr(text_.data(), '\0', text_.size()) != nullptr;
    }
    return *known;
}

bool MySqlTranslator::followsAs(std::size_t at) const {
    std::size_t end = at;
    while (end > 0 && isAsciiSpace(text_[end - 1])) {
        --end;
    }
    // Asked at every string: plain comparisons, the last letter first.
    return end >= 2 && lowerAscii(text_[end - 1]) == 's' && lowerAscii(text_[end - 2]) == 'a' &&
           (end == 2 || !isWordChar(text_[end - 3]));
}

bool MySqlTranslator::opensBitString(std::size_t at) const {
    if (at == 0 || text_[at] != '\'') {
        return false;
    }
    const char prefix = lowerAscii(text_[at - 1]);
    return (prefix == 'x' || prefix == 'b') && (at == 1 || !isWordChar(text_[at - 2]));
}

void MySqlTranslator::catchUp(std::size_t to) {
    if (!changed_) {
        changed_ = true;
        out_.reserve(text_.size() + 16);
    }
    out_.append(text_, copied_, to - copied_);
    copied_ = to;
}

bool MySqlTranslator::writeString(std::string_view run) {
    const std::string value = MySqlLexer::stringValue(run, modes_);
    const bool escapes = target_ != SqlDialect::Db2 &&
                         value.find_first_of(std::string_view("\\\0", 2)) != std::string::npos;
    if (target_ == SqlDialect::Db2 && value.find('\0') != std::string::npos) {
        return false;
    }
    if (escapes && target_ == SqlDialect::PostgreSQL) {
        // E glued to a word would join it.
        if (!out_.empty() && isWordChar(out_.back())) {
            out_ += ' ';
        }
        out_ += 'E';
    }
    out_ += '\'';
    for (const char c : value) {
        if (c == '\'') {
            out_ += "''";
        } else if (escapes && c == '\\') {
            out_ += "\\\\";
        } else if (c == '\0') {
            // PostgreSQL refuses the character itself; MySQL takes it back.
            out_ += target_ == SqlDialect::PostgreSQL ? "\\000" : "\\0";
        } else {
            out_ += c;
        }
    }
    out_ += '\'';
    return true;
}
