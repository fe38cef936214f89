#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Text encodings are named by their CFStringEncoding numbers: the driver's
// settings and trace lines carry these numbers.
using StringEncoding = std::uint32_t;

inline constexpr StringEncoding kEncodingMacRoman = 0;
inline constexpr StringEncoding kEncodingMacJapanese = 1;
inline constexpr StringEncoding kEncodingMacChineseTrad = 2;
inline constexpr StringEncoding kEncodingMacKorean = 3;
inline constexpr StringEncoding kEncodingMacArabic = 4;
inline constexpr StringEncoding kEncodingMacHebrew = 5;
inline constexpr StringEncoding kEncodingMacGreek = 6;
inline constexpr StringEncoding kEncodingMacCyrillic = 7;
inline constexpr StringEncoding kEncodingMacChineseSimp = 25;
inline constexpr StringEncoding kEncodingMacIcelandic = 37;
inline constexpr StringEncoding kEncodingUtf16 = 0x0100;  // host order, BOM honoured
inline constexpr StringEncoding kEncodingIsoLatin1 = 0x0201;
inline constexpr StringEncoding kEncodingUtf8 = 0x08000100;
inline constexpr StringEncoding kEncodingUtf32 = 0x0c000100;  // host order, BOM honoured
inline constexpr StringEncoding kEncodingUtf16BE = 0x10000100;
inline constexpr StringEncoding kEncodingUtf16LE = 0x14000100;
inline constexpr StringEncoding kEncodingUtf32BE = 0x18000100;
inline constexpr StringEncoding kEncodingUtf32LE = 0x1c000100;
// The 8-bit codesets glibc gives locales.
inline constexpr StringEncoding kEncodingIsoLatin2 = 0x0202;
inline constexpr StringEncoding kEncodingIsoLatin3 = 0x0203;
inline constexpr StringEncoding kEncodingIsoLatin4 = 0x0204;
inline constexpr StringEncoding kEncodingIsoLatinCyrillic = 0x0205;
inline constexpr StringEncoding kEncodingIsoLatinArabic = 0x0206;
inline constexpr StringEncoding kEncodingIsoLatinGreek = 0x0207;
inline constexpr StringEncoding kEncodingIsoLatinHebrew = 0x0208;
inline constexpr StringEncoding kEncodingIsoLatin5 = 0x0209;
inline constexpr StringEncoding kEncodingIsoLatin6 = 0x020A;
inline constexpr StringEncoding kEncodingIsoLatinThai = 0x020B;
inline constexpr StringEncoding kEncodingIsoLatin7 = 0x020D;
inline constexpr StringEncoding kEncodingIsoLatin8 = 0x020E;
inline constexpr StringEncoding kEncodingIsoLatin9 = 0x020F;
inline constexpr StringEncoding kEncodingIsoLatin10 = 0x0210;
inline constexpr StringEncoding kEncodingWindowsLatin1 = 0x0500;
inline constexpr StringEncoding kEncodingWindowsLatin2 = 0x0501;
inline constexpr StringEncoding kEncodingWindowsCyrillic = 0x0502;
inline constexpr StringEncoding kEncodingWindowsGreek = 0x0503;
inline constexpr StringEncoding kEncodingWindowsLatin5 = 0x0504;
inline constexpr StringEncoding kEncodingWindowsHebrew = 0x0505;
inline constexpr StringEncoding kEncodingWindowsArabic = 0x0506;
inline constexpr StringEncoding kEncodingWindowsBalticRim = 0x0507;
inline constexpr StringEncoding kEncodingWindowsVietnamese = 0x0508;
inline constexpr StringEncoding kEncodingDosJapanese = 0x0420;  // Windows-31J
inline constexpr StringEncoding kEncodingGbk = 0x0631;
inline constexpr StringEncoding kEncodingGb18030 = 0x0632;
inline constexpr StringEncoding kEncodingEucJp = 0x0920;
inline constexpr StringEncoding kEncodingEucKr = 0x0940;
inline constexpr StringEncoding kEncodingShiftJis = 0x0A01;
inline constexpr StringEncoding kEncodingKoi8R = 0x0A02;
inline constexpr StringEncoding kEncodingBig5 = 0x0A03;
inline constexpr StringEncoding kEncodingBig5Hkscs = 0x0A06;
inline constexpr StringEncoding kEncodingKoi8U = 0x0A08;

// Conversion between one encoding and UTF-16 code units, the unit in which
// the driver counts characters. Decoding refuses bytes that are not valid
// text in the encoding; encoding writes "?" for what the encoding cannot hold.
class TextCodec {
  public:
    struct Encoded {
        std::size_t units = 0;  // UTF-16 units consumed (whole characters only)
        std::size_t bytes = 0;  // bytes produced
    };

    virtual ~TextCodec() = default;

    // The codec of an encoding, or null when the encoding is not supported.
    // Codecs are immutable and live for the whole process.
    static const TextCodec* forEncoding(StringEncoding encoding);

    // Width of one code unit of the encoding: 4 for UTF-32, 2 for UTF-16,
    // else 1. Terminators and SQL_NTS lengths use it.
    virtual std::size_t unitWidth() const { return 1; }

    // The text of `bytes`, or nothing when they are not valid in the encoding.
    virtual std::optional<std::u16string> decode(std::string_view bytes) const = 0;

    // Encodes whole characters of `units` while they fit in `capacity` bytes;
    // with a null `dest` it only counts. A surrogate pair is one character.
    virtual Encoded encode(std::u16string_view units, char* dest, std::size_t capacity) const = 0;
};
