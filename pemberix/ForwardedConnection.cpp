/*
 * Builds the connection text handed to the PostgreSQL driver from the caller's text, and converts
 * text between encodings. `text` reads the caller's items in two passes. The first notes the last
 * DSN value. The second copies the items on, dropping this layer's Utf8Connect item and, as root,
 * any log switch. It then appends each table row's "off" value unless the caller's text or the DSN
 * named that switch; as root it always appends them. `asksUtf8` and `fromConnect` read or build
 * connection text the same way. `widenBytes` lets the narrow key table be compared with wide keys.
 */
#include "pemberix/ForwardedConnection.h"

#include "pemberix/ForwardedKeys.h"
#include "pemberix/Utf8Connect.h"
#include "platform/AsciiCase.h"
#include "platform/ConnectionItems.h"

#include <iterator>
#include <vector>

namespace pemberix {
namespace {

// A row without a short form passes null here, and null never matches. The name is widened byte
// for byte before the ASCII-case-insensitive compare.
bool sameKey(std::wstring_view key, const char* name) {
    return name != nullptr && equalsIgnoringAsciiCase(key, ForwardedConnection::widenBytes(name));
}

// Only WrittenFileSwitch rows count, so a CX item never marks a row. Either form matches, so "b2"
// marks the Debug row.
bool isSwitch(std::wstring_view key, const pemberix_keys::KeyRow& row) {
    return row.value == pemberix_keys::KeyValue::WrittenFileSwitch &&
           (sameKey(key, row.name) || sameKey(key, row.shortName));
}

// The separator goes only between items, so the text never starts with ";".
void append(std::wstring& text, std::wstring_view item) {
    if (!text.empty()) {
        text += L';';
    }
    text += item;
}

}  // namespace

std::wstring ForwardedConnection::text(std::wstring_view caller, bool root,
                                       const DsnProbe& dsnHolds) {
    // Items without "=" the driver passes over; of repeated keys it takes
    // the last.
    struct Keyed {
        std::wstring_view whole;
        std::optional<std::wstring_view> key;
    };
    std::vector<Keyed> items;
    std::wstring_view dsn;
    // An item with no written value gets no key: it is copied on whole but never matched. A later
    // DSN item replaces an earlier one.
    for (const std::wstring_view item : ConnectionItems::split(caller)) {
        const auto value = ConnectionItems::writtenValue(item);
        const auto key = value ? std::optional(ConnectionItems::keyOf(item)) : std::nullopt;
        if (key && sameKey(*key, "DSN")) {
            dsn = *value;
        }
        items.push_back({item, key});
    }
    std::wstring out;
    std::vector<bool> named(std::size(pemberix_keys::kRows), false);
    for (const Keyed& item : items) {
        bool logSwitch = false;
        // The loop runs only for keyed items and marks every row whose long or short name matches.
        for (std::size_t row = 0; item.key && row < named.size(); ++row) {
            if (isSwitch(*item.key, pemberix_keys::kRows[row])) {
                named[row] = logSwitch = true;
            }
        }
        const bool own = item.key && equalsIgnoringAsciiCase(*item.key, Utf8Connect::kKey);
        // A non-root caller's switches pass on as written. As root they are dropped, and the pass
        // below appends their "off" values.
        if (!(root && logSwitch) && !own) {
            append(out, item.whole);
        }
    }
    // As an example, a non-root caller sends "DSN=x;CommLog=1" and x's section holds no Debug or
    // B2. The result is "DSN=x;CommLog=1;Debug=0". Logdir and CX have no off value and are never
    // appended.
    for (std::size_t row = 0; row < named.size(); ++row) {
        const pemberix_keys::KeyRow& key = pemberix_keys::kRows[row];
        // The DSN is probed only when one was named and a probe was given. The short form is
        // probed only when the row has one.
        const bool asked =
            !root && (named[row] || (!dsn.empty() && dsnHolds &&
                                     (dsnHolds(dsn, key.name) ||
                                      (key.shortName != nullptr && dsnHolds(dsn, key.shortName)))));
        if (!asked && key.off != nullptr) {
            append(out, widenBytes(key.name) + L"=" + widenBytes(key.off));
        }
    }
    return out;
}

// The last Utf8Connect item with a written value decides. A later one with another value turns the
// answer back to false.
bool ForwardedConnection::asksUtf8(std::wstring_view caller) {
    bool asked = false;
    for (const std::wstring_view item : ConnectionItems::split(caller)) {
        const auto value = ConnectionItems::writtenValue(item);
        if (value && equalsIgnoringAsciiCase(ConnectionItems::keyOf(item), Utf8Connect::kKey)) {
            asked = equalsIgnoringAsciiCase(*value, Utf8Connect::kValue);
        }
    }
    return asked;
}

std::optional<std::wstring> ForwardedConnection::fromConnect(std::wstring_view dsn,
                                                             std::wstring_view user,
                                                             std::wstring_view password) {
    // The password is not checked, because it is always written braced.
    if (!ConnectionItems::readsBackAsWritten(dsn) || !ConnectionItems::readsBackAsWritten(user)) {
        return std::nullopt;
    }
    std::wstring out = L"DSN=" + std::wstring(dsn);
    // Empty names are left out. For example, dsn "a", user "" and password "p" give "DSN=a"
    // followed by ";PWD=" and the braced "p".
    if (!user.empty()) {
        out += L";UID=" + std::wstring(user);
    }
    if (!password.empty()) {
        out += L";PWD=" + ConnectionItems::braced(password);
    }
    return out;
}

// Each byte becomes the code point of the same number, 0 to 255. narrowBytes turns that text back
// into the same bytes.
std::wstring ForwardedConnection::widenBytes(std::string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (const char c : text) {
        out += static_cast<wchar_t>(static_cast<unsigned char>(c));
    }
    return out;
}

std::string ForwardedConnection::narrowBytes(std::wstring_view text) {
    std::string out;
    out.reserve(text.size());
    for (const wchar_t c : text) {
        out += static_cast<char>(static_cast<unsigned char>(c));
    }
    return out;
}

// Each wchar_t is taken as one code point and written as 1 to 4 bytes. For example, U+00E9 gives
// 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
std::string ForwardedConnection::utf8(std::wstring_view text) {
    std::string out;
    for (const wchar_t c : text) {
        const auto code = static_cast<char32_t>(c);
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

}  // namespace pemberix
