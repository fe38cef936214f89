/*
 * Copies printable ASCII through and writes any other byte, any backslash and any byte of
 * alsoEscaped as backslash, x and two hex digits.
 */
#include "platform/LogText.h"

#include <cstdio>

std::string LogText::escaped(std::string_view text, std::string_view alsoEscaped) {
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\' &&
            alsoEscaped.find(c) == std::string_view::npos) {
            shown.push_back(c);
            continue;
        }
        // Four characters and the NUL that snprintf adds.
        char code[5];
        std::snprintf(code, sizeof code, "\\x%02x", byte);
        shown += code;
    }
    return shown;
}
