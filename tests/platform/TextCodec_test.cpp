/*
 * Checks TextCodec, looked up by StringEncoding through forEncoding, both ways: encode turns
 * UTF-16 text into bytes and decode turns bytes back into UTF-16, or gives no value. Tables of
 * cases drive most tests: exact round trips, bytes that decode must refuse, characters that encode
 * replaces with "?", and buffer capacities where encode must stop at a whole character. encodeAll
 * shows encode's two-pass use, first with a null buffer to learn the size, then into a buffer of
 * exactly that size. The last test reruns the Perl generator of the Mac single-byte tables and
 * compares its output with the source file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/MacSingleByteTables.h"
#include "platform/TextCodec.h"

namespace {

// A null buffer with SIZE_MAX capacity only counts bytes; the second call must then write that
// same count and consume every UTF-16 unit. A mismatch is reported, but the string is still
// returned for the caller's own check.
std::string encodeAll(const TextCodec& codec, std::u16string_view text) {
    const TextCodec::Encoded size = codec.encode(text, nullptr, SIZE_MAX);
    std::string out(size.bytes, '\0');
    const TextCodec::Encoded done = codec.encode(text, out.data(), out.size());
    EXPECT_EQ(done.bytes, size.bytes);
    EXPECT_EQ(done.units, text.size());
    return out;
}

// After recording a failure it falls back to the UTF-8 codec, so a missing codec fails only its
// own case instead of dereferencing null.
const TextCodec& codecFor(StringEncoding encoding) {
    const TextCodec* codec = TextCodec::forEncoding(encoding);
    if (codec == nullptr) {
        ADD_FAILURE() << "no codec for encoding " << encoding;
        return *TextCodec::forEncoding(kEncodingUtf8);
    }
    return *codec;
}

// text holds UTF-16 code units, so a character beyond U+FFFF appears as a surrogate pair; bytes
// holding a NUL are built with an explicit length so the NUL is kept.
struct ExactCase {
    const char* name;
    StringEncoding encoding;
    std::u16string text;
    std::string bytes;
};

// Each text and its bytes in each encoding, both ways.
const ExactCase kExactCases[] = {
    {"utf8 e-acute", kEncodingUtf8, u"\u00E9", "\xC3\xA9"},
    {"utf8 euro", kEncodingUtf8, u"\u20AC", "\xE2\x82\xAC"},
    {"utf8 surrogate pair", kEncodingUtf8, u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
    {"utf8 embedded nul", kEncodingUtf8, std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    {"utf16le", kEncodingUtf16LE, u"A\u00E9", std::string("A\0\xE9\0", 4)},
    {"utf16be", kEncodingUtf16BE, u"A\u00E9", std::string("\0A\0\xE9", 4)},
    {"utf16le pair", kEncodingUtf16LE, u"\xD83D\xDE00", std::string("\x3D\xD8\x00\xDE", 4)},
    {"utf16 host order", kEncodingUtf16, u"A", std::string("A\0", 2)},
    {"utf32le pair", kEncodingUtf32LE, u"\xD83D\xDE00", std::string("\x00\xF6\x01\x00", 4)},
    {"utf32be", kEncodingUtf32BE, u"A", std::string("\0\0\0A", 4)},
    {"latin1", kEncodingIsoLatin1, u"\u00E9\u00FF", "\xE9\xFF"},
    {"mac roman", kEncodingMacRoman, u"\u00E9\u20AC", "\x8E\xDB"},
    {"mac icelandic", kEncodingMacIcelandic, u"\u00DE", "\xDE"},
    {"mac cyrillic", kEncodingMacCyrillic, u"\u0416", "\x86"},
    {"mac greek", kEncodingMacGreek, u"\u03A9\u03B1", "\xBF\xE1"},
    {"mac arabic", kEncodingMacArabic, u"\u0627\u0661", "\xC7\xB1"},
    {"mac hebrew", kEncodingMacHebrew, u"\u05D0\u05EA", "\xE0\xFA"},
    {"mac japanese", kEncodingMacJapanese, u"\u65E5\u672C", "\x93\xFA\x96\x7B"},
    {"mac korean", kEncodingMacKorean, u"\uD55C", "\xC7\xD1"},
    {"mac chinese trad", kEncodingMacChineseTrad, u"\u4E2D\u6587", "\xA4\xA4\xA4\xE5"},
    {"mac chinese simp", kEncodingMacChineseSimp, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
    {"ascii through a table codec", kEncodingMacGreek, u"SELECT 1", "SELECT 1"},
    // The locales' codesets; Windows-31J keeps 0x5C and 0x7E ASCII, also
    // as the second byte of a character.
    {"windows-31j", kEncodingDosJapanese, u"\u8868\\~", "\x95\x5C\x5C\x7E"},
    {"big5 trail 0x5c", kEncodingBig5, u"\u529Fx", "\xA5\x5Cx"},
    {"big5-hkscs", kEncodingBig5Hkscs, u"\u529F", "\xA5\x5C"},
    {"gbk", kEncodingGbk, u"\u4E2D\u6587", "\xD6\xD0\xCE\xC4"},
    {"gb18030", kEncodingGb18030, u"\u20AC", "\xA2\xE3"},
    {"euc-jp", kEncodingEucJp, u"\u65E5\u672C", "\xC6\xFC\xCB\xDC"},
    {"koi8-r", kEncodingKoi8R, u"\u0416", "\xF6"},
    {"koi8-u", kEncodingKoi8U, u"\u0490", "\xBD"},
    {"cp1251", kEncodingWindowsCyrillic, u"\u0416", "\xC6"},
    {"iso-8859-15", kEncodingIsoLatin9, u"\u20AC", "\xA4"},
    {"iso-8859-2", kEncodingIsoLatin2, u"\u0141", "\xA3"},
};

// Each case is checked both ways against the same pair; ASSERT_TRUE returns from the whole test,
// so the first failure to decode ends the remaining cases too.
TEST(TextCodec, EncodesAndDecodesByteExact) {
    for (const ExactCase& c : kExactCases) {
        SCOPED_TRACE(c.name);
        const TextCodec& codec = codecFor(c.encoding);
        EXPECT_EQ(encodeAll(codec, c.text), c.bytes);
        const std::optional<std::u16string> decoded = codec.decode(c.bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, c.text);
    }
}

struct InvalidCase {
    const char* name;
    StringEncoding encoding;
    std::string bytes;
};

// Each of these must make decode give no value at all, rather than a partial text or one with "?"
// in it.
const InvalidCase kInvalidCases[] = {
    {"utf8 overlong nul", kEncodingUtf8, "\xC0\x80"},
    {"utf8 lone continuation", kEncodingUtf8, "a\x80"},
    {"utf8 cut sequence", kEncodingUtf8, "\xE2\x82"},
    {"utf8 encoded surrogate", kEncodingUtf8, "\xED\xA0\x80"},
    {"utf8 above U+10FFFF", kEncodingUtf8, "\xF4\x90\x80\x80"},
    {"utf8 overlong three bytes", kEncodingUtf8, "\xE0\x80\xAF"},
    {"utf16 odd length", kEncodingUtf16LE, "abc"},
    {"utf32 not whole units", kEncodingUtf32LE, "abcde"},
    {"utf32 above U+10FFFF", kEncodingUtf32LE, std::string("\x00\x00\x11\x00", 4)},
    {"utf32 surrogate", kEncodingUtf32LE, std::string("\x00\xD8\x00\x00", 4)},
    {"shift_jis cut double byte", kEncodingMacJapanese, "\x93"},
    {"euc-kr bad trail", kEncodingMacKorean, "\xC7\x20"},
};

TEST(TextCodec, RefusesBytesThatAreNotTextInTheEncoding) {
    for (const InvalidCase& c : kInvalidCases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(codecFor(c.encoding).decode(c.bytes).has_value());
    }
}

// Checked one way only, since "?" cannot decode back to the character it replaced.
struct LossCase {
    const char* name;
    StringEncoding encoding;
    std::u16string text;
    std::string bytes;
};

// What an encoding cannot hold becomes "?" in that encoding's own form.
const LossCase kLossCases[] = {
    {"euro into latin1", kEncodingIsoLatin1, u"a\u20ACb", "a?b"},
    {"cyrillic into mac roman", kEncodingMacRoman, u"\u0416", "?"},
    {"cjk into mac greek", kEncodingMacGreek, u"\u65E5", "?"},
    {"lone surrogate into utf8", kEncodingUtf8, u"\xD800x", "?x"},
    {"lone surrogate into utf32", kEncodingUtf32LE, u"\xDC00", std::string("?\0\0\0", 4)},
    {"lone surrogate kept by utf16", kEncodingUtf16LE, u"\xD800", std::string("\x00\xD8", 2)},
    {"pair into latin1 is one character", kEncodingIsoLatin1, u"\xD83D\xDE00", "?"},
    {"hebrew multi-unit entry has no single form", kEncodingMacHebrew, u"\u05F2", "?"},
};

TEST(TextCodec, ReplacesWhatTheTargetCannotHold) {
    for (const LossCase& c : kLossCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encodeAll(codecFor(c.encoding), c.text), c.bytes);
    }
}

// capacity is the buffer size in bytes; units and bytes are what encode reports as consumed and
// written. For example, in UTF-8 é takes 2 bytes and € takes 3, so 4 bytes hold only é (1 unit, 2
// bytes) while 5 hold both; after "a", a pair needs 4 more bytes, so 4 hold only "a".
struct CapacityCase {
    const char* name;
    StringEncoding encoding;
    std::u16string text;
    std::size_t capacity;
    std::size_t units;
    std::size_t bytes;
};

// Only whole characters are written: a pair is never split.
const CapacityCase kCapacityCases[] = {
    {"utf8 stops before a 3-byte char", kEncodingUtf8, u"\u00E9\u20AC", 4, 1, 2},
    {"utf8 fits exactly", kEncodingUtf8, u"\u00E9\u20AC", 5, 2, 5},
    {"utf8 pair needs four", kEncodingUtf8, u"a\xD83D\xDE00", 4, 1, 1},
    {"utf16 pair needs four", kEncodingUtf16LE, u"a\xD83D\xDE00", 5, 1, 2},
    {"utf32 pair is one unit", kEncodingUtf32LE, u"a\xD83D\xDE00", 8, 3, 8},
    {"zero capacity", kEncodingUtf8, u"abc", 0, 0, 0},
    {"shift_jis double byte", kEncodingMacJapanese, u"a\u65E5", 2, 1, 1},
};

TEST(TextCodec, WritesOnlyWholeCharactersThatFit) {
    for (const CapacityCase& c : kCapacityCases) {
        SCOPED_TRACE(c.name);
        // Exactly `capacity` bytes, so that a write past them is caught.
        std::unique_ptr<char[]> buffer(new char[c.capacity == 0 ? 1 : c.capacity]);
        // With capacity 0, a one-byte buffer still gives a non-null pointer, while encode is told
        // it may write nothing.
        const TextCodec::Encoded done =
            codecFor(c.encoding).encode(c.text, buffer.get(), c.capacity);
        EXPECT_EQ(done.units, c.units);
        EXPECT_EQ(done.bytes, c.bytes);
    }
}

// The host-order encodings read a leading byte order mark in either order and drop it, so every
// case decodes to a lone "A".
TEST(TextCodec, HostOrderUnicodeHonoursAByteOrderMark) {
    struct Case {
        StringEncoding encoding;
        std::string bytes;
    };
    const Case cases[] = {
        {kEncodingUtf16, std::string("\xFE\xFF\x00\x41", 4)},
        {kEncodingUtf16, std::string("\xFF\xFE\x41\x00", 4)},
        {kEncodingUtf32, std::string("\x00\x00\xFE\xFF\x00\x00\x00\x41", 8)},
        {kEncodingUtf32, std::string("\xFF\xFE\x00\x00\x41\x00\x00\x00", 8)},
    };
    for (const Case& c : cases) {
        const std::optional<std::u16string> decoded = codecFor(c.encoding).decode(c.bytes);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, u"A");
    }
}

// Every byte from 0x80 to 0xFF of three table encodings must decode to non-empty text, and where
// that text is a single unit it must survive encode and decode again.
TEST(TextCodec, TableEncodingsRoundTripEveryHighByte) {
    for (StringEncoding encoding : {kEncodingMacGreek, kEncodingMacArabic, kEncodingMacHebrew}) {
        const TextCodec& codec = codecFor(encoding);
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            SCOPED_TRACE(testing::Message() << encoding << " byte " << byte);
            const std::optional<std::u16string> text =
                codec.decode(std::string(1, static_cast<char>(byte)));
            ASSERT_TRUE(text.has_value());
            ASSERT_FALSE(text->empty());
            // Bytes that decode to several units are left out, since encode gives "?" for such an
            // entry, as the Hebrew loss case shows.
            if (text->size() == 1) {
                // Duplicates (Arabic spaces and digits) map back to their ASCII
                // byte; the text survives either way.
                EXPECT_EQ(codec.decode(encodeAll(codec, *text)), text);
            }
        }
    }
}

// What glibc's Shift JIS (a Japanese locale's wide text) reads 0x5C and
// 0x7E as goes back to those bytes.
TEST(TextCodec, Windows31JWritesTheYenSignAndOverlineAsTheirBytes) {
    // Both characters lie outside ASCII, yet each must encode to a single ASCII byte.
    EXPECT_EQ(encodeAll(codecFor(kEncodingDosJapanese), u"\u00A5\u203E"), "\\~");
}

TEST(TextCodec, HebrewBytesStandingForSeveralUnitsDecodeWhole) {
    // One byte yields two UTF-16 units, so even a single-byte encoding does not decode to one unit
    // per byte.
    EXPECT_EQ(codecFor(kEncodingMacHebrew).decode("\x81"), std::u16string(u"\u05F2\u05B7"));
}

TEST(TextCodec, UnknownEncodingHasNoCodec) {
    // Encoding values with no codec, up to the largest 32-bit value, must give null rather than
    // some fallback codec.
    for (StringEncoding encoding :
         {StringEncoding{8}, StringEncoding{0x0B01}, StringEncoding{0xFFFFFFFF}}) {
        EXPECT_EQ(TextCodec::forEncoding(encoding), nullptr) << encoding;
    }
}

// Read in binary so the bytes compare exactly; a file that cannot be opened reads as empty and so
// shows up as a mismatch.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TextCodec, GeneratedTablesMatchTheirGenerator) {
    // MORVANEX_SOURCE_DIR is a macro naming the source tree; the script path is quoted for the
    // shell, and stderr is discarded so that only the generated source is compared.
    const std::string source = MORVANEX_SOURCE_DIR;
    const std::string command =
        "perl '" + source + "/scripts/gen-mac-single-byte-tables.pl' 2>/dev/null";
    // pclose as the deleter closes the pipe and waits for perl on every way out of the test,
    // including a failed assertion.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::string generated;
    char chunk[4096];
    // Reads until fread gives 0 at the end of the output; a script that fails thus shows up as
    // generated text that differs from the file.
    for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe.get())) > 0;) {
        generated.append(chunk, n);
    }
    EXPECT_EQ(generated, readFile(source + "/platform/MacSingleByteTables.cpp"));
}

}  // namespace
