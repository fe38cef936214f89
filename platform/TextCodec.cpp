/*
 * Converts between UTF-16 text and the bytes of many encodings behind the TextCodec interface,
 * with one const codec object per encoding, found by forEncoding through two lookup tables. The
 * Unicode and Latin-1 codecs convert by hand, three Mac encodings use generated tables for their
 * upper half, and the rest go through glibc's iconv with descriptors pooled per direction. Every
 * encoder runs through encodeCharacters, which writes whole characters only and puts '?' in place
 * of a character the encoding cannot hold. A decoder that can reject its input returns nullopt
 * instead of substituting.
 */
#include "platform/TextCodec.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/MacSingleByteTables.h"

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char kLossByte = '?';

bool isHighSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
bool isSurrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

// The character at `at`: a joined surrogate pair (two units) or one unit,
// a lone surrogate standing for itself.
struct Character {
    char32_t codePoint;
    std::size_t units;
};

// Example: units D83D DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600 over 2 units; a D83D at
// the end of the text, or one followed by anything other than a low surrogate, comes back as
// itself over 1 unit.
Character characterAt(std::u16string_view units, std::size_t at) {
    const char32_t first = units[at];
    if (isHighSurrogate(first) && at + 1 < units.size() && isLowSurrogate(units[at + 1])) {
        const char32_t second = units[at + 1];
        return {0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00), 2};
    }
    return {first, 1};
}

// Inverse of characterAt: 0x1F600 less 0x10000 is 0xF600, whose top ten bits 0x3D give D83D and
// low ten bits 0x200 give DE00; anything below 0x10000, lone surrogates included, is one unit.
void appendCodePoint(std::u16string& out, char32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

// Bytes of one character in some encoding; a character takes at most 8.
struct CharBytes {
    // Eight bytes bound one character here: UTF-8 and UTF-32 need at most four, and IconvCodec
    // turns any longer iconv output into the loss byte before filling one.
    std::array<char, 8> data{};
    std::size_t size = 0;

    // Keeps only the low byte of value, so pushUnit can hand it shifted values without masking.
    void push(unsigned value) { data[size++] = static_cast<char>(value & 0xFF); }
};

// The common encode loop: whole characters while they fit. `encodeChar`
// gives the bytes of one code point, its loss form included.
template <typename EncodeChar>
TextCodec::Encoded encodeCharacters(std::u16string_view units, char* dest, std::size_t capacity,
                                    EncodeChar&& encodeChar) {
    // done.bytes never exceeds capacity, so capacity - done.bytes below cannot wrap around.
    TextCodec::Encoded done;
    while (done.units < units.size()) {
        const Character c = characterAt(units, done.units);
        const CharBytes bytes = encodeChar(c.codePoint);
        // A character that does not fit ends the loop rather than being split, so done.units tells
        // the caller where to resume. With dest null nothing is written and the result measures
        // what fits. Example: "éa" to UTF-8 with capacity 2 writes C3 A9 and returns units 1,
        // bytes 2.
        if (bytes.size > capacity - done.bytes) {
            break;
        }
        if (dest != nullptr) {
            std::memcpy(dest + done.bytes, bytes.data.data(), bytes.size);
        }
        done.bytes += bytes.size;
        done.units += c.units;
    }
    return done;
}

// The single '?' byte for a character the target cannot hold; encoders that return it lose that
// character instead of failing the call.
CharBytes lossByte() {
    CharBytes b;
    b.push(static_cast<unsigned char>(kLossByte));
    return b;
}

// HostWithMark is the unsuffixed UTF-16 or UTF-32, whose order is read from a leading byte-order
// mark by resolveOrder.
enum class ByteOrder { Little, Big, HostWithMark };

// Assembles one unit of width bytes from at: bytes 34 12 with width 2 give 0x1234 little-endian
// and 0x3412 big-endian. The caller keeps at + width within bytes.
unsigned readUnit(std::string_view bytes, std::size_t at, std::size_t width, bool big) {
    unsigned value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const unsigned byte = static_cast<unsigned char>(bytes[at + i]);
        value |= big ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
    }
    return value;
}

// Inverse of readUnit: 0xFEFF with width 2 pushes FE FF big-endian and FF FE little-endian.
void pushUnit(CharBytes& out, unsigned value, std::size_t width, bool big) {
    for (std::size_t i = 0; i < width; ++i) {
        out.push(big ? value >> (8 * (width - 1 - i)) : value >> (8 * i));
    }
}

// Resolves a host-order encoding's byte order from a leading byte-order mark,
// which is then skipped. Without a mark the host's little-endian order holds.
std::size_t resolveOrder(std::string_view bytes, std::size_t width, ByteOrder order, bool* big) {
    *big = order == ByteOrder::Big;
    // Explicit orders never look for a mark, so a leading FEFF in UTF-16LE input decodes as an
    // ordinary character; input shorter than one unit cannot hold a mark.
    if (order != ByteOrder::HostWithMark || bytes.size() < width) {
        return 0;
    }
    // FF FE read little-endian is 0xFEFF, so the text is little-endian. The returned width makes
    // the decoder start after the mark, which does not appear in the text.
    if (readUnit(bytes, 0, width, false) == 0xFEFF) {
        *big = false;
        return width;
    }
    if (readUnit(bytes, 0, width, true) == 0xFEFF) {
        *big = true;
        return width;
    }
    return 0;
}

class Utf8Codec final : public TextCodec {
  public:
    // Any ill-formed sequence fails the whole decode. One unit is reserved per byte, an upper
    // bound since n bytes never yield more than n units (four bytes give two).
    std::optional<std::u16string> decode(std::string_view bytes) const override {
        std::u16string out;
        out.reserve(bytes.size());
        std::size_t i = 0;
        while (i < bytes.size()) {
            char32_t cp = 0;
            const std::size_t length = sequenceAt(bytes, i, &cp);
            if (length == 0) {
                return std::nullopt;
            }
            appendCodePoint(out, cp);
            i += length;
        }
        return out;
    }

    Encoded encode(std::u16string_view units, char* dest, std::size_t capacity) const override {
        return encodeCharacters(units, dest, capacity, [](char32_t cp) {
            CharBytes b;
            // A lone surrogate has no UTF-8 form, so it becomes '?'; a valid pair already arrived
            // here joined as one code point above U+FFFF.
            if (isSurrogate(cp)) {
                return lossByte();
            }
            // Example: U+00E9 is below 0x800, so it becomes 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
            if (cp < 0x80) {
                b.push(cp);
            } else if (cp < 0x800) {
                b.push(0xC0 | (cp >> 6));
                b.push(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                b.push(0xE0 | (cp >> 12));
                b.push(0x80 | ((cp >> 6) & 0x3F));
                b.push(0x80 | (cp & 0x3F));
            } else {
                b.push(0xF0 | (cp >> 18));
                b.push(0x80 | ((cp >> 12) & 0x3F));
                b.push(0x80 | ((cp >> 6) & 0x3F));
                b.push(0x80 | (cp & 0x3F));
            }
            return b;
        });
    }

  private:
    // Length of the well-formed sequence at `at` (0 when ill-formed): no
    // overlong forms, no surrogates, nothing above U+10FFFF.
    static std::size_t sequenceAt(std::string_view bytes, std::size_t at, char32_t* cp) {
        const unsigned lead = static_cast<unsigned char>(bytes[at]);
        std::size_t length = 0;
        char32_t value = 0;
        char32_t minimum = 0;
        // Leads 0xC0 and 0xC1 are rejected along with stray continuation bytes, since they could
        // only start overlong two-byte forms; leads above 0xF4 could only encode values past
        // U+10FFFF.
        if (lead < 0x80) {
            *cp = lead;
            return 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, value = lead & 0x1F, minimum = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, value = lead & 0x0F, minimum = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, value = lead & 0x07, minimum = 0x10000;
        } else {
            return 0;
        }
        // A sequence cut off by the end of the input is ill-formed.
        if (length > bytes.size() - at) {
            return 0;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const unsigned next = static_cast<unsigned char>(bytes[at + i]);
            if ((next & 0xC0) != 0x80) {
                return 0;
            }
            value = (value << 6) | (next & 0x3F);
        }
        // Examples of rejects: E0 80 80 yields 0, below the three-byte minimum 0x800 (overlong);
        // ED A0 80 yields 0xD800, a surrogate; F4 90 80 80 yields 0x110000, past the last code
        // point.
        if (value < minimum || value > kMaxCodePoint || isSurrogate(value)) {
            return 0;
        }
        *cp = value;
        return length;
    }
};

class Utf16Codec final : public TextCodec {
  public:
    constexpr explicit Utf16Codec(ByteOrder order) : order_(order) {}

    std::size_t unitWidth() const override { return 2; }

    std::optional<std::u16string> decode(std::string_view bytes) const override {
        // Only an odd length fails. Surrogates pass through as read, paired or not, unlike UTF-8
        // and UTF-32, which reject them.
        if (bytes.size() % 2 != 0) {
            return std::nullopt;
        }
        bool big = false;
        std::u16string out;
        for (std::size_t i = resolveOrder(bytes, 2, order_, &big); i < bytes.size(); i += 2) {
            out.push_back(static_cast<char16_t>(readUnit(bytes, i, 2, big)));
        }
        return out;
    }

    Encoded encode(std::u16string_view units, char* dest, std::size_t capacity) const override {
        const bool big = order_ == ByteOrder::Big;
        return encodeCharacters(units, dest, capacity, [big](char32_t cp) {
            CharBytes b;
            // A joined code point is split back into a surrogate pair, each unit written in the
            // chosen order; HostWithMark encodes little-endian and writes no mark.
            if (cp >= 0x10000) {
                cp -= 0x10000;
                pushUnit(b, 0xD800 + (cp >> 10), 2, big);
                pushUnit(b, 0xDC00 + (cp & 0x3FF), 2, big);
            } else {
                // UTF-16 holds a lone surrogate as it came.
                pushUnit(b, cp, 2, big);
            }
            return b;
        });
    }

  private:
    ByteOrder order_;
};

class Utf32Codec final : public TextCodec {
  public:
    constexpr explicit Utf32Codec(ByteOrder order) : order_(order) {}

    std::size_t unitWidth() const override { return 4; }

    std::optional<std::u16string> decode(std::string_view bytes) const override {
        // A value past U+10FFFF or in the surrogate range fails the whole decode; valid values
        // above U+FFFF become surrogate pairs.
        if (bytes.size() % 4 != 0) {
            return std::nullopt;
        }
        bool big = false;
        std::u16string out;
        out.reserve(bytes.size() / 4);
        for (std::size_t i = resolveOrder(bytes, 4, order_, &big); i < bytes.size(); i += 4) {
            const char32_t cp = readUnit(bytes, i, 4, big);
            if (cp > kMaxCodePoint || isSurrogate(cp)) {
                return std::nullopt;
            }
            appendCodePoint(out, cp);
        }
        return out;
    }

    Encoded encode(std::u16string_view units, char* dest, std::size_t capacity) const override {
        const bool big = order_ == ByteOrder::Big;
        return encodeCharacters(units, dest, capacity, [big](char32_t cp) {
            CharBytes b;
            // A lone surrogate is written as '?' widened to one four-byte unit.
            pushUnit(b, isSurrogate(cp) ? static_cast<char32_t>(kLossByte) : cp, 4, big);
            return b;
        });
    }

  private:
    ByteOrder order_;
};

class Latin1Codec final : public TextCodec {
  public:
    std::optional<std::u16string> decode(std::string_view bytes) const override {
        std::u16string out;
        out.reserve(bytes.size());
        // Each byte is the code point of the same value, so this decode never fails.
        for (char c : bytes) {
            out.push_back(static_cast<unsigned char>(c));
        }
        return out;
    }

    Encoded encode(std::u16string_view units, char* dest, std::size_t capacity) const override {
        return encodeCharacters(units, dest, capacity, [](char32_t cp) {
            // Only U+0000 to U+00FF exist in Latin-1; anything above, a lone surrogate included,
            // becomes '?'.
            if (cp > 0xFF) {
                return lossByte();
            }
            CharBytes b;
            b.push(cp);
            return b;
        });
    }
};

// ASCII below 0x80, a generated table above.
class MacTableCodec final : public TextCodec {
  public:
    constexpr explicit MacTableCodec(const mac_single_byte::HighHalf& high) : high_(high) {}

    std::optional<std::u16string> decode(std::string_view bytes) const override {
        std::u16string out;
        out.reserve(bytes.size());
        for (char c : bytes) {
            const unsigned byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                out.push_back(static_cast<char16_t>(byte));
            } else {
                // The whole table entry is appended; encode's size check shows entries may differ
                // in length, so one byte may give more than one unit.
                out.append(high_[byte - 0x80]);
            }
        }
        return out;
    }

    Encoded encode(std::u16string_view units, char* dest, std::size_t capacity) const override {
        return encodeCharacters(units, dest, capacity, [this](char32_t cp) {
            CharBytes b;
            if (cp < 0x80) {
                b.push(cp);
                return b;
            }
            // Linear search for the first byte whose entry is exactly this one code point; a code
            // point found only in an entry of several units has no byte here and becomes '?'.
            for (std::size_t i = 0; i < high_.size(); ++i) {
                if (high_[i].size() == 1 && high_[i][0] == cp) {
                    b.push(0x80 + static_cast<unsigned>(i));
                    return b;
                }
            }
            return lossByte();
        });
    }

  private:
    const mac_single_byte::HighHalf& high_;
};

// One iconv conversion descriptor, closed with its owner.
class IconvHandle {
  public:
    // iconv_open signals failure with (iconv_t)-1, which valid() tests; the destructor closes only
    // a descriptor that opened.
    IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~IconvHandle() {
        if (valid()) {
            iconv_close(cd_);
        }
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Back to the initial shift state, as if just opened.
    void reset() const { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

    // Converts all of `in`; false when iconv refuses any of it.
    bool convert(std::string_view in, std::string& out) const {
        // The input is read through this pointer only, never written.
        char* inPtr = const_cast<char*>(in.data());  // iconv's signature; never written
        std::size_t inLeft = in.size();
        std::array<char, 256> chunk;
        while (inLeft > 0) {
            char* outPtr = chunk.data();
            std::size_t outLeft = chunk.size();
            // E2BIG means the chunk filled: what was converted is appended and the loop goes on
            // with the rest. Any other error, such as invalid or incomplete input, returns false,
            // with the output so far left in out.
            const std::size_t rc = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(chunk.data(), chunk.size() - outLeft);
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                return false;
            }
        }
        return true;
    }

  private:
    iconv_t cd_;
};

// Descriptors of one conversion, kept for reuse: opening one costs far more
// than converting a statement. A descriptor carries state, so each is lent
// to one caller at a time and reset when it comes back.
class IconvPool {
  public:
    constexpr IconvPool(const char* to, const char* from) : to_(to), from_(from) {}

    class Lease {
      public:
        // Takes a descriptor on construction and returns it on destruction, so a descriptor is
        // lent for exactly the Lease's scope; the pool must outlive every Lease. The handle may be
        // invalid, so callers test valid().
        explicit Lease(const IconvPool& pool) : pool_(pool), handle_(pool.take()) {}
        ~Lease() { pool_.giveBack(std::move(handle_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        const IconvHandle& operator*() const { return *handle_; }
        const IconvHandle* operator->() const { return handle_.get(); }

      private:
        const IconvPool& pool_;
        std::unique_ptr<IconvHandle> handle_;
    };

  private:
    // Opens a new descriptor outside the lock when none is idle. The pool grows to the largest
    // number of simultaneous leases, and the shown code has no path that shrinks it.
    std::unique_ptr<IconvHandle> take() const {
        {
            const std::lock_guard lock(mutex_);
            if (!idle_.empty()) {
                std::unique_ptr<IconvHandle> handle = std::move(idle_.back());
                idle_.pop_back();
                return handle;
            }
        }
        return std::make_unique<IconvHandle>(to_, from_);
    }

    // noexcept because the Lease destructor calls it. An invalid handle is dropped, so the next
    // take tries iconv_open again. Reset runs before pooling so the next borrower starts in the
    // initial shift state. A failed push_back only loses this descriptor.
    void giveBack(std::unique_ptr<IconvHandle> handle) const noexcept {
        if (!handle->valid()) {
            return;
        }
        handle->reset();
        try {
            const std::lock_guard lock(mutex_);
            idle_.push_back(std::move(handle));
        } catch (...) {
            // Not kept: the descriptor closes with the handle.
        }
    }

    const char* to_;
    const char* from_;
    mutable std::mutex mutex_;
    mutable std::vector<std::unique_ptr<IconvHandle>> idle_;
};

// Encodings glibc's iconv knows, with descriptors pooled per direction.
class IconvCodec final : public TextCodec {
  public:
    // Decoders produce UTF-16LE, which decode reassembles into units. Encoders read UTF-32LE, so
    // one code point is exactly one four-byte unit.
    constexpr explicit IconvCodec(const char* name)
        : decoders_("UTF-16LE", name), encoders_(name, "UTF-32LE") {}

    std::optional<std::u16string> decode(std::string_view bytes) const override {
        const IconvPool::Lease cd(decoders_);
        std::string utf16;
        // A descriptor that failed to open, a refused conversion, or output of odd length all make
        // the decode fail.
        if (!cd->valid() || !cd->convert(bytes, utf16) || utf16.size() % 2 != 0) {
            return std::nullopt;
        }
        std::u16string out;
        out.reserve(utf16.size() / 2);
        for (std::size_t i = 0; i < utf16.size(); i += 2) {
            out.push_back(static_cast<char16_t>(readUnit(utf16, i, 2, false)));
        }
        return out;
    }

    Encoded encode(std::u16string_view units, char* dest, std::size_t capacity) const override {
        const IconvPool::Lease cd(encoders_);
        // Each code point is converted on its own, so an unconvertible one costs only itself ('?')
        // rather than the whole text, and encodeCharacters can stop on a character boundary. One
        // leased descriptor serves every character of the call.
        return encodeCharacters(units, dest, capacity, [&cd](char32_t cp) {
            if (!cd->valid() || isSurrogate(cp)) {
                return lossByte();
            }
            CharBytes in;
            pushUnit(in, cp, 4, false);
            std::string out;
            // Output that is empty, or longer than CharBytes holds, is treated as unconvertible.
            if (!cd->convert(std::string_view(in.data.data(), in.size), out) || out.empty() ||
                out.size() > CharBytes().data.size()) {
                return lossByte();
            }
            CharBytes b;
            for (char c : out) {
                b.push(static_cast<unsigned char>(c));
            }
            return b;
        });
    }

  private:
    IconvPool decoders_;
    IconvPool encoders_;
};

// Windows-31J, the Shift JIS whose bytes below 0x80 are ASCII (as MySQL
// reads Shift JIS). The yen sign and overline that glibc's Shift JIS reads
// those two bytes as are written back as the bytes.
class Windows31JCodec final : public TextCodec {
  public:
    std::optional<std::u16string> decode(std::string_view bytes) const override {
        return codec_.decode(bytes);
    }

    Encoded encode(std::u16string_view units, char* dest, std::size_t capacity) const override {
        // The text is copied before mapping, since units is read-only. Example: U+00A5 becomes
        // '\\', which CP932 writes as byte 0x5C.
        std::u16string mapped(units);
        std::replace(mapped.begin(), mapped.end(), u'\u00A5', u'\\');
        std::replace(mapped.begin(), mapped.end(), u'\u203E', u'~');
        return codec_.encode(mapped, dest, capacity);
    }

  private:
    IconvCodec codec_{"CP932"};
};

// One immutable codec per encoding; forEncoding hands out pointers to these, so they live as long
// as the program.
const Utf8Codec kUtf8;
const Utf16Codec kUtf16(ByteOrder::HostWithMark);
const Utf16Codec kUtf16LE(ByteOrder::Little);
const Utf16Codec kUtf16BE(ByteOrder::Big);
const Utf32Codec kUtf32(ByteOrder::HostWithMark);
const Utf32Codec kUtf32LE(ByteOrder::Little);
const Utf32Codec kUtf32BE(ByteOrder::Big);
const Latin1Codec kLatin1;
const MacTableCodec kMacGreek(mac_single_byte::kMacGreekHigh);
const MacTableCodec kMacArabic(mac_single_byte::kMacArabicHigh);
const MacTableCodec kMacHebrew(mac_single_byte::kMacHebrewHigh);
const IconvCodec kMacRoman("MACINTOSH");
const IconvCodec kMacIcelandic("MAC-IS");
const IconvCodec kMacCyrillic("MAC-CYRILLIC");
const IconvCodec kMacJapanese("SHIFT_JIS");
const IconvCodec kMacKorean("EUC-KR");
const IconvCodec kMacChineseTrad("BIG5");
const IconvCodec kMacChineseSimp("EUC-CN");

struct CodecRow {
    StringEncoding encoding;
    const TextCodec* codec;
};

// The locales' codesets, by glibc's iconv names.
struct IconvRow {
    StringEncoding encoding;
    IconvCodec codec;
};

const Windows31JCodec kWindows31J;

// IconvRow holds its codec by value, so forEncoding returns a pointer into this array.
const IconvRow kLocaleCodesets[] = {
    {kEncodingIsoLatin2, IconvCodec("ISO-8859-2")},
    {kEncodingIsoLatin3, IconvCodec("ISO-8859-3")},
    {kEncodingIsoLatin4, IconvCodec("ISO-8859-4")},
    {kEncodingIsoLatinCyrillic, IconvCodec("ISO-8859-5")},
    {kEncodingIsoLatinArabic, IconvCodec("ISO-8859-6")},
    {kEncodingIsoLatinGreek, IconvCodec("ISO-8859-7")},
    {kEncodingIsoLatinHebrew, IconvCodec("ISO-8859-8")},
    {kEncodingIsoLatin5, IconvCodec("ISO-8859-9")},
    {kEncodingIsoLatin6, IconvCodec("ISO-8859-10")},
    {kEncodingIsoLatinThai, IconvCodec("ISO-8859-11")},
    {kEncodingIsoLatin7, IconvCodec("ISO-8859-13")},
    {kEncodingIsoLatin8, IconvCodec("ISO-8859-14")},
    {kEncodingIsoLatin9, IconvCodec("ISO-8859-15")},
    {kEncodingIsoLatin10, IconvCodec("ISO-8859-16")},
    {kEncodingWindowsLatin1, IconvCodec("CP1252")},
    {kEncodingWindowsLatin2, IconvCodec("CP1250")},
    {kEncodingWindowsCyrillic, IconvCodec("CP1251")},
    {kEncodingWindowsGreek, IconvCodec("CP1253")},
    {kEncodingWindowsLatin5, IconvCodec("CP1254")},
    {kEncodingWindowsHebrew, IconvCodec("CP1255")},
    {kEncodingWindowsArabic, IconvCodec("CP1256")},
    {kEncodingWindowsBalticRim, IconvCodec("CP1257")},
    {kEncodingWindowsVietnamese, IconvCodec("CP1258")},
    {kEncodingGbk, IconvCodec("GBK")},
    {kEncodingGb18030, IconvCodec("GB18030")},
    {kEncodingEucJp, IconvCodec("EUC-JP")},
    {kEncodingEucKr, IconvCodec("EUC-KR")},
    {kEncodingShiftJis, IconvCodec("SHIFT_JIS")},
    {kEncodingKoi8R, IconvCodec("KOI8-R")},
    {kEncodingBig5, IconvCodec("BIG5")},
    {kEncodingBig5Hkscs, IconvCodec("BIG5-HKSCS")},
    {kEncodingKoi8U, IconvCodec("KOI8-U")},
};

const CodecRow kCodecs[] = {
    {kEncodingUtf8, &kUtf8},
    {kEncodingUtf16, &kUtf16},
    {kEncodingUtf16LE, &kUtf16LE},
    {kEncodingUtf16BE, &kUtf16BE},
    {kEncodingUtf32, &kUtf32},
    {kEncodingUtf32LE, &kUtf32LE},
    {kEncodingUtf32BE, &kUtf32BE},
    {kEncodingIsoLatin1, &kLatin1},
    {kEncodingMacRoman, &kMacRoman},
    {kEncodingMacJapanese, &kMacJapanese},
    {kEncodingMacChineseTrad, &kMacChineseTrad},
    {kEncodingMacKorean, &kMacKorean},
    {kEncodingMacArabic, &kMacArabic},
    {kEncodingMacHebrew, &kMacHebrew},
    {kEncodingMacGreek, &kMacGreek},
    {kEncodingMacCyrillic, &kMacCyrillic},
    {kEncodingMacChineseSimp, &kMacChineseSimp},
    {kEncodingMacIcelandic, &kMacIcelandic},
    {kEncodingDosJapanese, &kWindows31J},
};

}  // namespace

// kCodecs is searched before kLocaleCodesets, so the first match wins. An encoding in neither
// table gives nullptr, which callers must check before use.
const TextCodec* TextCodec::forEncoding(StringEncoding encoding) {
    for (const CodecRow& row : kCodecs) {
        if (row.encoding == encoding) {
            return row.codec;
        }
    }
    for (const IconvRow& row : kLocaleCodesets) {
        if (row.encoding == encoding) {
            return &row.codec;
        }
    }
    return nullptr;
}
