#include "driver/sql/MySqlTranslator.h"

#include <algorithm>
#include <array>

#include "driver/sql/MySqlLexer.h"
#include "driver/sql/SqlTextScanner.h"

namespace {

// The bytes where a run may open or a marker stands; the rest is copied.
constexpr std::array<bool, 256> kStops = [] {
    std::array<bool, 256> stops{};
    for (char c : std::string_view("'`\"#-/?")) {
        stops[static_cast<unsigned char>(c)] = true;
    }
    return stops;
}();

bool isWordChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
           (u >= '0' && u <= '9') || u == '_' || u == '$';
}

}  // namespace

MySqlTranslator::Result MySqlTranslator::translate(std::string_view text, SqlDialect target) {
    return MySqlTranslator(text, target).run();
}

MySqlTranslator::Result MySqlTranslator::run() {
    std::string& out = result_.text;
    out.reserve(text_.size() + 8);
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < text_.size()) {
        if (!kStops[static_cast<unsigned char>(text_[i])]) {
            ++i;
            continue;
        }
        if (text_[i] == '?') {
            ++result_.markers;
            ++i;
            continue;
        }
        const std::optional<MySqlLexer::Run> found = MySqlLexer::runAt(text_, i);
        if (!found) {
            ++i;
            continue;
        }
        copyPlain(copied, i);
        if (found->end == std::string_view::npos) {
            result_.outcome = Outcome::Unterminated;
            return std::move(result_);
        }
        const std::string_view run = text_.substr(i, found->end - i);
        switch (found->kind) {
            case MySqlLexer::Kind::String:
                if (!writeString(run)) {
                    result_.outcome = Outcome::NulInString;
                    return std::move(result_);
                }
                break;
            case MySqlLexer::Kind::BackquotedName:
                writeBackquotedName(run);
                break;
            case MySqlLexer::Kind::QuotedName:
                out.append(run);
                break;
            case MySqlLexer::Kind::LineComment:
            case MySqlLexer::Kind::BlockComment:
                // Dropped: PostgreSQL reads neither # nor an unnested /* */
                // as MySQL does. A blank keeps the words apart.
                out += ' ';
                break;
        }
        copied = i = found->end;
    }
    copyPlain(copied, text_.size());
    // "$tag$" is a quote to PostgreSQL but part of a name to MySQL: such a
    // text is sent only when PostgreSQL finds the same markers in it.
    if (target_ == SqlDialect::PostgreSQL && out.find('$') != std::string::npos &&
        (!SqlRunScanner::readsWhole(out, target_) ||
         countOutsideQuotes(out, "?", target_) != result_.markers)) {
        result_.outcome = Outcome::ReadOtherwise;
    }
    return std::move(result_);
}

void MySqlTranslator::copyPlain(std::size_t from, std::size_t to) {
    std::string& out = result_.text;
    while (from < to) {
        // Two dashes without a blank are two minus signs to MySQL but a
        // comment to the source.
        const std::size_t dashes = text_.find('-', from);
        const std::size_t stop = std::min(dashes, to);
        out.append(text_, from, stop - from);
        if (stop == to) {
            return;
        }
        if (!out.empty() && out.back() == '-') {
            out += ' ';
        }
        out += '-';
        from = stop + 1;
    }
}

bool MySqlTranslator::writeString(std::string_view run) {
    std::string& out = result_.text;
    // Without a backslash a string reads the same everywhere.
    if (run.find('\\') == std::string_view::npos) {
        out.append(run);
        return true;
    }
    const std::string value = MySqlLexer::stringValue(run);
    const bool escapes = target_ != SqlDialect::Db2 &&
                         value.find_first_of(std::string_view("\\\0", 2)) != std::string::npos;
    if (target_ == SqlDialect::Db2 && value.find('\0') != std::string::npos) {
        return false;
    }
    if (escapes && target_ == SqlDialect::PostgreSQL) {
        // E glued to a word would join it.
        if (!out.empty() && isWordChar(out.back())) {
            out += ' ';
        }
        out += 'E';
    }
    out += '\'';
    for (const char c : value) {
        if (c == '\'') {
            out += "''";
        } else if (escapes && c == '\\') {
            out += "\\\\";
        } else if (c == '\0') {
            // PostgreSQL refuses the character itself; MySQL takes it back.
            out += target_ == SqlDialect::PostgreSQL ? "\\000" : "\\0";
        } else {
            out += c;
        }
    }
    out += '\'';
    return true;
}

void MySqlTranslator::writeBackquotedName(std::string_view run) {
    appendDoubleQuotedName(result_.text, MySqlLexer::nameValue(run));
}
