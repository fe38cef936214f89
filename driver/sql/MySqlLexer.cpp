#include "driver/sql/MySqlLexer.h"

#include <algorithm>

namespace {

constexpr std::size_t kOpen = std::string_view::npos;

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

// What ends "--" as a comment opener: a blank or a control character.
bool endsDashes(std::string_view text, std::size_t at) {
    return at >= text.size() || static_cast<unsigned char>(text[at]) <= ' ';
}

}  // namespace

std::optional<MySqlLexer::Run> MySqlLexer::runAt(std::string_view text, std::size_t at) {
    const char c = text[at];
    const char after = at + 1 < text.size() ? text[at + 1] : '\0';
    switch (c) {
        case '\'':
            return Run{Kind::String, stringEnd(text, at)};
        case '`':
            return Run{Kind::BackquotedName, doubledQuoteEnd(text, at)};
        case '"':
            return Run{Kind::QuotedName, doubledQuoteEnd(text, at)};
        case '#':
            return Run{Kind::LineComment, std::min(text.find('\n', at), text.size())};
        case '-':
            if (after == '-' && endsDashes(text, at + 2)) {
                return Run{Kind::LineComment, std::min(text.find('\n', at), text.size())};
            }
            return std::nullopt;
        case '/':
            if (after == '*') {
                const std::size_t closer = text.find("*/", at + 2);
                return Run{Kind::BlockComment, closer == kOpen ? kOpen : closer + 2};
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

std::size_t MySqlLexer::stringEnd(std::string_view text, std::size_t opener) {
    std::size_t i = opener + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\\') {
            i += 2;
        } else if (c != '\'') {
            ++i;
        } else if (i + 1 < text.size() && text[i + 1] == '\'') {
            i += 2;
        } else {
            return i + 1;
        }
    }
    return kOpen;
}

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

std::string MySqlLexer::stringValue(std::string_view run) {
    const std::string_view body = run.substr(1, run.size() - 2);
    std::string value;
    value.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '\'') {
            ++i;  // the second of a doubled quote
        } else if (c == '\\' && i + 1 < body.size()) {
            const char next = body[++i];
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
