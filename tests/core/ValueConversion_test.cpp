/*
 * Tests how one column value is converted into an application buffer of a chosen C type. Each test
 * builds an ImpColumn over a FakeDescriptor, sets the text mode and encodings, and calls convert
 * once or repeatedly with one shared nextByte offset. It then compares the whole target buffer
 * byte for byte, along with the reported length, indicator and status flags. ExactBuffer fills
 * every target with '#', so any byte the conversion did not write shows up in the expected string.
 * Table-driven suites cover piecewise text reads, reassembly, numbers, booleans, dates, NULLs,
 * unconverted targets, tracing, locale and per-encoding character walking.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cmath>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "driver/core/DescriptorContext.h"
#include "driver/core/DescriptorRecord.h"
#include "driver/core/DiagnosticHeader.h"
#include "driver/core/ValueConversion.h"
#include "platform/TextCodec.h"
#include "tests/support/TempFolder.h"

namespace {

// The connection settings a conversion reads, and a trace it can write to.
class FakeDescriptor : public DescriptorContext {
  public:
    SQLINTEGER kind() const override { return Ird; }
    DiagnosticHeader& diagnostics() override { return diagnostics_; }
    bool isTracing() const override { return tracing; }
    void writeTrace(std::string_view text) override { trace += text; }
    bool isUnicodeTextTypes() const override { return unicode; }
    std::uint32_t databaseEncoding() const override { return database; }
    std::uint32_t receiveEncoding() const override { return receive; }
    // Only SQL_INTEGER maps to SQL_C_SLONG and every other SQL type falls back to SQL_C_CHAR; the
    // DefaultTarget test depends on the SQL_INTEGER branch.
    SQLSMALLINT defaultCType(SQLSMALLINT sqlType) const override {
        return sqlType == SQL_INTEGER ? SQL_C_SLONG : SQL_C_CHAR;
    }

    // These settings are public so a test can change tracing, the text mode or the encodings
    // between calls on the same column. writeTrace appends, so trace gathers the output of every
    // conversion made on one column.
    bool tracing = false;
    std::string trace;
    bool unicode = false;
    std::uint32_t database = kEncodingUtf8;
    std::uint32_t receive = kEncodingUtf8;

  private:
    DiagnosticHeader diagnostics_{nullptr};
};

// setMode turns on the unicode flag only for Unicode. Same and Convert differ only in that their
// Setting constants carry equal or unequal database and receive encodings.
enum class Mode { Unicode, Same, Convert };

// How the connection hands text to the application.
struct Setting {
    Mode mode;
    std::uint32_t database;
    std::uint32_t receive;
};

const Setting kUnicodeUtf8{Mode::Unicode, kEncodingUtf8, kEncodingUtf8};
const Setting kSameUtf8{Mode::Same, kEncodingUtf8, kEncodingUtf8};
const Setting kSameMacRoman{Mode::Same, kEncodingMacRoman, kEncodingMacRoman};
const Setting kSameShiftJis{Mode::Same, kEncodingMacJapanese, kEncodingMacJapanese};
// The database and receive encodings differ here. The expected pieces in the tables below show the
// text re-encoded, so a Convert constant must keep the two encodings different.
const Setting kUtf8ToLatin1{Mode::Convert, kEncodingUtf8, kEncodingIsoLatin1};
const Setting kLatin1ToUtf8{Mode::Convert, kEncodingIsoLatin1, kEncodingUtf8};

// An IRD column of one row. The row arrays are malloc'ed and handed to the
// record, which frees them. The value's bytes sit in a heap block of exactly
// their length (plus a NUL only when there is no length array), so the
// sanitizer build catches any read past them.
class ImpColumn {
  public:
    // A null text makes a NULL value: the data pointer is null, the indicator is SQL_NULL_DATA and
    // the octet length is 0. With withLength false, the value ends with a NUL and no octet-length
    // array is set, so the length must come from that terminator.
    ImpColumn(SQLSMALLINT sqlType, const std::string* text, bool withLength = true)
        : record_(descriptor, "column", sqlType, "", SQL_NULLABLE, 0) {
        const std::size_t size = text == nullptr ? 0 : text->size() + (withLength ? 0 : 1);
        // The block holds at least one byte, so an empty value still has a valid, distinct
        // pointer. Its size is exactly the value's length, so any read past the last byte overruns
        // the allocation.
        bytes_.reset(new char[std::max<std::size_t>(size, 1)]);
        if (text != nullptr) {
            std::memcpy(bytes_.get(), text->data(), text->size());
            if (!withLength) {
                bytes_[text->size()] = '\0';
            }
        }
        // Each array has one element because the column has exactly one row, and convert always
        // asks for row 0.
        auto* data = static_cast<const char**>(std::malloc(sizeof(const char*)));
        auto* indicators = static_cast<SQLLEN*>(std::malloc(sizeof(SQLLEN)));
        data[0] = text == nullptr ? nullptr : bytes_.get();
        indicators[0] = text == nullptr ? SQL_NULL_DATA : 0;
        record_.setDataPtr(data);
        record_.setIndicatorPtr(indicators);
        if (withLength) {
            lengths_ = static_cast<SQLLEN*>(std::malloc(sizeof(SQLLEN)));
            // setOctetLength can overwrite this value later to test lengths that differ from the
            // real byte count.
            lengths_[0] = text == nullptr ? 0 : static_cast<SQLLEN>(text->size());
            record_.setOctetLengthPtr(lengths_);
        }
    }

    // Valid only when the column was built with withLength true; otherwise lengths_ is still null.
    void setOctetLength(SQLLEN length) { lengths_[0] = length; }

    // The record reads these settings from the descriptor on each conversion, so a change applies
    // to every later convert call on this column.
    void setMode(const Setting& setting) {
        descriptor.unicode = setting.mode == Mode::Unicode;
        descriptor.database = setting.database;
        descriptor.receive = setting.receive;
    }

    // The -999 starting values show whether convert wrote the length or the indicator; NullValues
    // relies on the length staying -999.
    struct Outcome {
        SQLLEN length = -999;
        SQLLEN indicator = -999;
        ConversionStatus status;
    };

    // nextByte is read and written. Callers reuse one variable across a sequence so each call
    // continues where the last one stopped. The SQL_SUCCESS check is a non-fatal expectation, so
    // the outcome is still returned and checked when it fails.
    Outcome convert(SQLSMALLINT cType, void* target, SQLLEN bufferLength, SQLLEN& nextByte) {
        Outcome outcome;
        EXPECT_EQ(record_.convertImpToAppValue(0, cType, target, 0, bufferLength, &outcome.length,
                                               &outcome.indicator, &nextByte, &outcome.status),
                  SQL_SUCCESS);
        return outcome;
    }

    FakeDescriptor descriptor;

  private:
    std::unique_ptr<char[]> bytes_;
    SQLLEN* lengths_ = nullptr;  // owned by the record
    // The member order matters. descriptor is built before record_, which takes it in the
    // initializer list. record_ is destroyed before bytes_, so the record never outlives the value
    // bytes it points to.
    DescriptorRecord record_;
};

// A heap buffer of exactly the given size, filled with '#'; a size of 0
// still gets one byte, to see that nothing lands there.
struct ExactBuffer {
    // contents returns all size bytes, NULs included. Expected strings must therefore spell out
    // every trailing '#'.
    explicit ExactBuffer(std::size_t wanted)
        : size(std::max<std::size_t>(wanted, 1)), bytes(new char[size]) {
        std::memset(bytes.get(), '#', size);
    }
    std::string contents() const { return std::string(bytes.get(), size); }
    std::size_t size;
    std::unique_ptr<char[]> bytes;
};

// For example, z("ab") is the three bytes a, b, NUL. The expected buffers use it wherever the
// conversion writes a terminator.
std::string z(std::string text) {
    return text + std::string(1, '\0');
}

// Little-endian 4-byte units, as SQL_C_WCHAR holds them.
std::string wide(std::u32string text) {
    // Each unit is shifted by 0, 8, 16 and 24, so the low byte comes first. U"a" becomes 0x61, 0,
    // 0, 0.
    std::string bytes;
    for (const char32_t unit : text) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes += static_cast<char>((static_cast<std::uint32_t>(unit) >> shift) & 0xFF);
        }
    }
    return bytes;
}

// One zero unit, the terminator that wide conversions write after the last character.
const std::string kWideZero(4, '\0');

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example, "char ten bytes" becomes "char_ten_bytes". The resulting names must still be unique
// within a suite.
template <typename Info>
std::string caseName(const Info& info) {
    std::string name = info.param.name;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// ---------------------------------------------------------------------------
// Piecewise reads: each step is one SQLGetData-like call on a fresh buffer.

struct PieceStep {
    // bufferLength is both the size of the fresh buffer and the length passed to the conversion.
    // length is what the call reports for the data still left when the call starts, and nextByte
    // is the source offset after the call.
    SQLLEN bufferLength;
    std::string buffer;  // the whole buffer afterwards; '#' = untouched
    SQLLEN length;
    SQLLEN nextByte;
    bool truncated;
};

struct PiecewiseCase {
    const char* name;
    SQLSMALLINT cType;
    Setting setting;
    std::string text;
    bool withLength;
    std::vector<PieceStep> steps;
};

const std::string kAEuro = "a\xC3\xA9\xE2\x82\xAC";  // a, e acute, euro sign: 6 bytes

// clang-format off
const std::vector<PiecewiseCase> kPiecewiseCases = {
    {"char ten bytes in pieces of seven", SQL_C_CHAR, kSameUtf8, "0123456789", true,
     {{8, z("0123456"), 10, 7, true},
      {8, z("789") + "####", 3, 10, false},
      {8, z("") + "#######", 0, 10, false}}},
    {"char zero length buffer asks the length", SQL_C_CHAR, kSameUtf8, "0123456789", true,
     {{0, "#", 10, 0, true},
      {11, z("0123456789"), 10, 10, false}}},
    {"char without length array", SQL_C_CHAR, kSameUtf8, "abc", false,
     {{2, z("a"), 3, 1, true},
      {4, z("bc") + "#", 2, 3, false}}},
    {"binary five bytes in pieces of two", SQL_C_BINARY, kSameUtf8, "ABCDE", true,
     {{2, "AB", 5, 2, true},
      {2, "CD", 3, 4, true},
      {2, "E#", 1, 5, false},
      {2, "##", 0, 5, false}}},
    {"wide abc in an eight byte buffer", SQL_C_WCHAR, kSameUtf8, "abc", true,
     {{8, wide(U"a") + kWideZero, 12, 1, true},
      {8, wide(U"b") + kWideZero, 8, 2, true},
      {8, wide(U"c") + kWideZero, 4, 3, false}}},
    {"wide too small a buffer receives nothing", SQL_C_WCHAR, kSameUtf8, "abc", true,
     {{3, "###", 12, 0, true}}},
    {"wide multibyte", SQL_C_WCHAR, kSameUtf8, kAEuro, true,
     {{12, wide(U"a\u00e9") + kWideZero, 12, 3, true},
      {12, wide(U"\u20ac") + kWideZero + kWideZero, 4, 6, false}}},
    {"wide from mac roman", SQL_C_WCHAR, kSameMacRoman, "\x8E" "a", true,
     {{8, wide(U"\u00e9") + kWideZero, 8, 1, true},
      {8, wide(U"a") + kWideZero, 4, 2, false}}},
    {"wide from shift jis", SQL_C_WCHAR, kSameShiftJis, "\x82\xA0z", true,
     {{12, wide(U"\u3042z") + kWideZero, 8, 3, false}}},
    {"unicode mode counts characters", SQL_C_CHAR, kUnicodeUtf8, kAEuro, true,
     {{1, z(""), 3, 0, true},
      {3, z("a") + "#", 3, 1, true},
      {3, z("\xC3\xA9"), 2, 3, true},
      {3, z("") + "##", 1, 3, true},
      {4, z("\xE2\x82\xAC"), 1, 6, false}}},
    {"same encoding cuts whole characters", SQL_C_CHAR, kSameUtf8, kAEuro, true,
     {{3, z("a") + "#", 6, 1, true},
      {3, z("\xC3\xA9"), 5, 3, true},
      {4, z("\xE2\x82\xAC"), 3, 6, false}}},
    {"conversion from UTF-8 to Latin-1", SQL_C_CHAR, kUtf8ToLatin1, kAEuro, true,
     {{3, z("a\xE9"), 6, 3, true},
      {3, z("?") + "#", 1, 6, false}}},
    {"conversion from Latin-1 to UTF-8 never skips a byte", SQL_C_CHAR, kLatin1ToUtf8, "a\xE9" "b", true,
     {{3, z("a") + "#", 3, 1, true},
      {3, z("\xC3\xA9"), 2, 2, true},
      {3, z("b") + "#", 1, 3, false}}},
};
// clang-format on

class PiecewiseReads : public ::testing::TestWithParam<PiecewiseCase> {};

TEST_P(PiecewiseReads, EachPieceFollowsTheLast) {
    const PiecewiseCase& c = GetParam();
    // Every case reads a VARCHAR column. Only the C type, the setting and the presence of a length
    // array change between cases.
    ImpColumn column(SQL_VARCHAR, &c.text, c.withLength);
    column.setMode(c.setting);
    SQLLEN nextByte = 0;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const PieceStep& step = c.steps[i];
        // A fresh buffer of exactly bufferLength bytes for each step means a write past the given
        // length overruns the heap block.
        ExactBuffer buffer(static_cast<std::size_t>(step.bufferLength));
        const auto outcome =
            column.convert(c.cType, buffer.bytes.get(), step.bufferLength, nextByte);
        SCOPED_TRACE("step " + std::to_string(i + 1));
        EXPECT_EQ(buffer.contents(), step.buffer);
        EXPECT_EQ(outcome.length, step.length);
        EXPECT_EQ(nextByte, step.nextByte);
        EXPECT_EQ(outcome.status.truncated, step.truncated);
        // A non-NULL value keeps its indicator at 0 on every piece, whether or not that piece is
        // cut.
        EXPECT_EQ(outcome.indicator, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Values, PiecewiseReads, ::testing::ValuesIn(kPiecewiseCases),
                         caseName<::testing::TestParamInfo<PiecewiseCase>>);

// Reading a value in small pieces until nothing is cut gives back the
// whole value, in every mode.
struct ReassemblyCase {
    const char* name;
    Setting setting;
    std::string text;
    // The source bytes, converted to the receive encoding where the setting asks for it.
    std::string expected;
};

const std::string kMixedUtf8 = "x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80yz\xC3\xA9";

// clang-format off
const std::vector<ReassemblyCase> kReassemblyCases = {
    {"unicode mode", kUnicodeUtf8, kMixedUtf8, kMixedUtf8},
    {"same encoding", kSameUtf8, kMixedUtf8, kMixedUtf8},
    {"Latin-1 to UTF-8", kLatin1ToUtf8, "\xE9\xE8\xE0xy\xFC", "\xC3\xA9\xC3\xA8\xC3\xA0xy\xC3\xBC"},
    {"UTF-8 to Latin-1", kUtf8ToLatin1, "\xC3\xA9\xE2\x82\xAC" "ab\xC3\xBC", "\xE9?ab\xFC"},
};
// clang-format on

class Reassembly : public ::testing::TestWithParam<ReassemblyCase> {};

TEST_P(Reassembly, SmallPiecesAddUpToTheValue) {
    const ReassemblyCase& c = GetParam();
    // Reading stops when a call reports no truncation. The 64-call bound ends the loop if
    // truncation never clears, and the EXPECT_FALSE after it then fails.
    ImpColumn column(SQL_VARCHAR, &c.text);
    column.setMode(c.setting);
    SQLLEN nextByte = 0;
    std::string assembled;
    bool truncated = true;
    for (int call = 0; truncated && call < 64; ++call) {
        ExactBuffer buffer(5);
        const auto outcome = column.convert(SQL_C_CHAR, buffer.bytes.get(), 5, nextByte);
        // Reading the buffer as a C string depends on every piece, including an empty one, ending
        // with a NUL inside the 5 bytes.
        assembled += std::string(buffer.bytes.get());
        truncated = outcome.status.truncated;
    }
    EXPECT_FALSE(truncated);
    EXPECT_EQ(assembled, c.expected);
    // nextByte ends at the source length even where the output is longer or shorter, as in the
    // Latin-1 and UTF-8 cases, so it counts source bytes.
    EXPECT_EQ(nextByte, static_cast<SQLLEN>(c.text.size()));
}

INSTANTIATE_TEST_SUITE_P(Modes, Reassembly, ::testing::ValuesIn(kReassemblyCases),
                         caseName<::testing::TestParamInfo<ReassemblyCase>>);

// ---------------------------------------------------------------------------
// Numbers.

template <typename T>
std::string bytesOf(T value) {
    // The object's raw bytes in host order. Tests compare them with the target buffer byte for
    // byte.
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

struct NumberCase {
    const char* name;
    SQLSMALLINT cType;
    std::string text;
    // The expected bytes of the C type; their size is also the size of the target buffer.
    std::string stored;
    bool outOfRange;
};

// The cases show the rules: the leading number is parsed and trailing text is ignored, and commas
// are skipped for integers and doubles but not for SQL_C_BIT. A value out of range is clamped to
// the type's limit and flagged. Underflow, hexadecimal text and text with no number give 0 with no
// flag. SQL_C_BIT stores 1 for any non-zero value, however large, without a flag.
const std::vector<NumberCase> kNumberCases = {
    {"commas into slong", SQL_C_SLONG, "1,234", bytesOf<std::int32_t>(1234), false},
    {"commas into double", SQL_C_DOUBLE, "1,234", bytesOf<double>(1234.0), false},
    {"trailing text into short", SQL_C_SHORT, "12abc", bytesOf<std::int16_t>(12), false},
    {"white space and sign", SQL_C_SLONG, "  -42", bytesOf<std::int32_t>(-42), false},
    {"plus sign", SQL_C_SBIGINT, "+7", bytesOf<std::int64_t>(7), false},
    {"no number", SQL_C_SLONG, "abc", bytesOf<std::int32_t>(0), false},
    {"empty text", SQL_C_DOUBLE, "", bytesOf<double>(0), false},
    {"utinyint top", SQL_C_UTINYINT, "255", bytesOf<std::uint8_t>(255), false},
    {"utinyint above", SQL_C_UTINYINT, "256", bytesOf<std::uint8_t>(255), true},
    {"utinyint negative", SQL_C_UTINYINT, "-1", bytesOf<std::uint8_t>(0), true},
    {"stinyint above", SQL_C_STINYINT, "128", bytesOf<std::int8_t>(127), true},
    {"tinyint below", SQL_C_TINYINT, "-129", bytesOf<std::int8_t>(-128), true},
    {"tinyint bottom", SQL_C_TINYINT, "-128", bytesOf<std::int8_t>(-128), false},
    {"ushort above", SQL_C_USHORT, "65536", bytesOf<std::uint16_t>(65535), true},
    {"sshort below", SQL_C_SSHORT, "-32769", bytesOf<std::int16_t>(-32768), true},
    {"short above", SQL_C_SHORT, "32768", bytesOf<std::int16_t>(32767), true},
    {"ulong above", SQL_C_ULONG, "4294967296", bytesOf<std::uint32_t>(4294967295u), true},
    {"ulong top", SQL_C_ULONG, "4294967295", bytesOf<std::uint32_t>(4294967295u), false},
    {"slong above", SQL_C_SLONG, "2147483648", bytesOf<std::int32_t>(2147483647), true},
    {"long below", SQL_C_LONG, "-2147483649",
     bytesOf<std::int32_t>(std::numeric_limits<std::int32_t>::min()), true},
    {"ubigint top", SQL_C_UBIGINT, "18446744073709551615",
     bytesOf<std::uint64_t>(std::numeric_limits<std::uint64_t>::max()), false},
    {"ubigint above", SQL_C_UBIGINT, "18446744073709551616",
     bytesOf<std::uint64_t>(std::numeric_limits<std::uint64_t>::max()), true},
    {"ubigint negative", SQL_C_UBIGINT, "-1", bytesOf<std::uint64_t>(0), true},
    {"sbigint above", SQL_C_SBIGINT, "9223372036854775808",
     bytesOf<std::int64_t>(std::numeric_limits<std::int64_t>::max()), true},
    {"sbigint bottom", SQL_C_SBIGINT, "-9223372036854775808",
     bytesOf<std::int64_t>(std::numeric_limits<std::int64_t>::min()), false},
    {"sbigint below", SQL_C_SBIGINT, "-9223372036854775809",
     bytesOf<std::int64_t>(std::numeric_limits<std::int64_t>::min()), true},
    {"sbigint far below", SQL_C_SBIGINT, "-99999999999999999999999",
     bytesOf<std::int64_t>(std::numeric_limits<std::int64_t>::min()), true},
    {"float rounds", SQL_C_FLOAT, "2.5e1", bytesOf<float>(25.0f), false},
    {"float above", SQL_C_FLOAT, "1e39", bytesOf<float>(FLT_MAX), true},
    {"float below", SQL_C_FLOAT, "-1e39", bytesOf<float>(-FLT_MAX), true},
    {"double above", SQL_C_DOUBLE, "1e400", bytesOf<double>(DBL_MAX), true},
    {"double below", SQL_C_DOUBLE, "-1e400", bytesOf<double>(-DBL_MAX), true},
    {"double underflow is zero", SQL_C_DOUBLE, "1e-400", bytesOf<double>(0.0), false},
    {"double no hexadecimal", SQL_C_DOUBLE, "0x10", bytesOf<double>(0.0), false},
    {"double exponent", SQL_C_DOUBLE, "-1.5E3xyz", bytesOf<double>(-1500.0), false},
    {"bit non zero", SQL_C_BIT, "2", bytesOf<unsigned char>(1), false},
    {"bit keeps commas", SQL_C_BIT, "0,5", bytesOf<unsigned char>(0), false},
    {"bit huge", SQL_C_BIT, "99999999999999999999", bytesOf<unsigned char>(1), false},
};

class Numbers : public ::testing::TestWithParam<NumberCase> {};

TEST_P(Numbers, StoreTheLeadingNumberWithinRange) {
    const NumberCase& c = GetParam();
    ImpColumn column(SQL_VARCHAR, &c.text);
    ExactBuffer buffer(c.stored.size());
    SQLLEN nextByte = 0;
    // A bufferLength of 0 is passed on purpose: fixed-size targets still get the whole value and
    // report its size. nextByte stays 0 because fixed-size values are not read in pieces.
    const auto outcome = column.convert(c.cType, buffer.bytes.get(), 0, nextByte);
    EXPECT_EQ(buffer.contents(), c.stored);
    EXPECT_EQ(outcome.length, static_cast<SQLLEN>(c.stored.size()));
    EXPECT_EQ(outcome.status.outOfRange, c.outOfRange);
    EXPECT_EQ(nextByte, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, Numbers, ::testing::ValuesIn(kNumberCases),
                         caseName<::testing::TestParamInfo<NumberCase>>);

// PostgreSQL float columns hold 'Infinity', '-Infinity' and 'NaN': they read
// as those values, unflagged, while a number beyond the range is clamped.
TEST(LeadingDouble, InfinityAndNanAreValuesNotOverflows) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double value;  // NaN expected when this is NaN
        bool outOfRange;
    } cases[] = {
        {"Infinity", inf, false}, {" -Infinity", -inf, false},  {"inf", inf, false},
        {"+INF x", inf, false},   {"NaN", std::nan(""), false}, {"-nan", std::nan(""), false},
        {"1e400", DBL_MAX, true}, {"infinit", inf, false},      {"in", 0.0, false},
    };
    for (const auto& c : cases) {
        // The flag starts at the opposite of the expected result, so the test shows the parser
        // sets it in both directions.
        bool outOfRange = !c.outOfRange;
        const double value = parseLeadingDouble(c.text, outOfRange);
        // NaN never equals itself, so NaN results are checked with isnan.
        if (std::isnan(c.value)) {
            EXPECT_TRUE(std::isnan(value)) << c.text;
        } else {
            EXPECT_EQ(value, c.value) << c.text;
        }
        EXPECT_EQ(outOfRange, c.outOfRange) << c.text;
    }
}

// With bufferLength 8, the whole buffer is zeroed and then the 4-byte value is stored. With 16,
// only the value is written and bytes 4 to 15 stay '#'. Only these two lengths are checked.
TEST(NumberTargets, SmallBufferLengthsAreZeroedFirst) {
    const std::string text = "7";
    ImpColumn column(SQL_INTEGER, &text);
    SQLLEN nextByte = 0;
    ExactBuffer eight(8);
    column.convert(SQL_C_SLONG, eight.bytes.get(), 8, nextByte);
    EXPECT_EQ(eight.contents(), bytesOf<std::int32_t>(7) + std::string(4, '\0'));
    ExactBuffer sixteen(16);
    column.convert(SQL_C_SLONG, sixteen.bytes.get(), 16, nextByte);
    EXPECT_EQ(sixteen.contents(), bytesOf<std::int32_t>(7) + std::string(12, '#'));
}

struct BooleanCase {
    const char* name;
    std::string text;
    SQLSMALLINT cType;
    std::string stored;
};

// For a SQL_BIT column, "True" and "TRUE" become 1, while "false" and "yes" become 0. A SQL_C_CHAR
// target copies the word unchanged with a NUL.
const std::vector<BooleanCase> kBooleanCases = {
    {"True", "True", SQL_C_BIT, bytesOf<unsigned char>(1)},
    {"false", "false", SQL_C_BIT, bytesOf<unsigned char>(0)},
    {"yes", "yes", SQL_C_BIT, bytesOf<unsigned char>(0)},
    {"TRUE into slong", "TRUE", SQL_C_SLONG, bytesOf<std::int32_t>(1)},
    {"True into char unchanged", "True", SQL_C_CHAR, z("True")},
};

class BitColumns : public ::testing::TestWithParam<BooleanCase> {};

TEST_P(BitColumns, WordsBecomeNumbersOnlyForNumbers) {
    const BooleanCase& c = GetParam();
    ImpColumn column(SQL_BIT, &c.text);
    ExactBuffer buffer(c.stored.size());
    SQLLEN nextByte = 0;
    // The buffer length equals the expected size: 1 for bit, 4 for slong and 5 for the four
    // characters plus a NUL.
    column.convert(c.cType, buffer.bytes.get(), static_cast<SQLLEN>(c.stored.size()), nextByte);
    EXPECT_EQ(buffer.contents(), c.stored);
}

INSTANTIATE_TEST_SUITE_P(Words, BitColumns, ::testing::ValuesIn(kBooleanCases),
                         caseName<::testing::TestParamInfo<BooleanCase>>);

// ---------------------------------------------------------------------------
// Dates and times, read by the column's SQL type.

std::string dateBytes(int y, int m, int d) {
    // The fields are set in year, month, day order. The struct's raw bytes are then compared with
    // the target.
    return bytesOf(SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m),
                                   static_cast<SQLUSMALLINT>(d)});
}
std::string timeBytes(int h, int m, int s) {
    return bytesOf(SQL_TIME_STRUCT{static_cast<SQLUSMALLINT>(h), static_cast<SQLUSMALLINT>(m),
                                   static_cast<SQLUSMALLINT>(s)});
}
std::string stampBytes(int y, int mo, int d, int h, int mi, int s, SQLUINTEGER fraction) {
    return bytesOf(SQL_TIMESTAMP_STRUCT{static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(mo),
                                        static_cast<SQLUSMALLINT>(d), static_cast<SQLUSMALLINT>(h),
                                        static_cast<SQLUSMALLINT>(mi), static_cast<SQLUSMALLINT>(s),
                                        fraction});
}

struct DateCase {
    const char* name;
    SQLSMALLINT columnType;
    std::string text;
    SQLSMALLINT cType;
    SQLLEN bufferLength;
    // When this is empty, the whole buffer must stay '#'. Otherwise, these bytes are followed by
    // '#' for any part of the buffer left over.
    std::string stored;  // "" = nothing written
    SQLLEN length;
};

const std::string kStamp = "2020-03-04 05:06:07.5";

// The column's SQL type decides what is parsed, not the text. A VARCHAR holding a date gives all
// zeros, and a time column gives a zero date and a zero fraction even when the text has one.
// Fraction digits scale to nanoseconds (".5" is 500000000). Digits beyond nine are dropped, and a
// time zone suffix is ignored. A timestamp buffer one byte short gets nothing and a length of 0.
const std::vector<DateCase> kDateCases = {
    {"timestamp column into timestamp", SQL_TYPE_TIMESTAMP, kStamp, SQL_C_TYPE_TIMESTAMP, 16,
     stampBytes(2020, 3, 4, 5, 6, 7, 500000000), 16},
    {"timestamp column into date", SQL_TYPE_TIMESTAMP, kStamp, SQL_C_TYPE_DATE, 6,
     dateBytes(2020, 3, 4), 6},
    {"timestamp column into time", SQL_TYPE_TIMESTAMP, kStamp, SQL_C_TYPE_TIME, 6,
     timeBytes(5, 6, 7), 6},
    {"odbc2 timestamp column into odbc2 date", SQL_TIMESTAMP, kStamp, SQL_C_DATE, 6,
     dateBytes(2020, 3, 4), 6},
    {"date column into time", SQL_TYPE_DATE, "2020-03-04", SQL_C_TYPE_TIME, 6, timeBytes(0, 0, 0),
     6},
    {"date column into timestamp", SQL_TYPE_DATE, "2020-03-04", SQL_C_TIMESTAMP, 16,
     stampBytes(2020, 3, 4, 0, 0, 0, 0), 16},
    {"time column into time", SQL_TYPE_TIME, "23:59:58", SQL_C_TIME, 6, timeBytes(23, 59, 58), 6},
    {"time column into timestamp", SQL_TIME, "23:59:58.25", SQL_C_TYPE_TIMESTAMP, 16,
     stampBytes(0, 0, 0, 23, 59, 58, 0), 16},
    {"time column into date", SQL_TYPE_TIME, "23:59:58", SQL_C_TYPE_DATE, 6, dateBytes(0, 0, 0), 6},
    {"varchar holding a date", SQL_VARCHAR, "2020-03-04", SQL_C_TYPE_DATE, 6, dateBytes(0, 0, 0),
     6},
    {"timestamp buffer one short", SQL_TYPE_TIMESTAMP, kStamp, SQL_C_TYPE_TIMESTAMP, 15, "", 0},
    {"fraction of three digits", SQL_TYPE_TIMESTAMP, "2020-03-04 05:06:07.123",
     SQL_C_TYPE_TIMESTAMP, 16, stampBytes(2020, 3, 4, 5, 6, 7, 123000000), 16},
    {"fraction of nine digits", SQL_TYPE_TIMESTAMP, "2020-03-04 05:06:07.123456789",
     SQL_C_TYPE_TIMESTAMP, 16, stampBytes(2020, 3, 4, 5, 6, 7, 123456789), 16},
    {"fraction beyond nine digits", SQL_TYPE_TIMESTAMP, "2020-03-04 05:06:07.1234567891",
     SQL_C_TYPE_TIMESTAMP, 16, stampBytes(2020, 3, 4, 5, 6, 7, 123456789), 16},
    {"fraction before a time zone", SQL_TYPE_TIMESTAMP, "2020-03-04 05:06:07.25+01",
     SQL_C_TYPE_TIMESTAMP, 16, stampBytes(2020, 3, 4, 5, 6, 7, 250000000), 16},
    {"time zone without fraction", SQL_TYPE_TIMESTAMP, "2020-03-04 05:06:07+01",
     SQL_C_TYPE_TIMESTAMP, 16, stampBytes(2020, 3, 4, 5, 6, 7, 0), 16},
    {"empty fraction", SQL_TYPE_TIMESTAMP, "2020-03-04 05:06:07.", SQL_C_TYPE_TIMESTAMP, 16,
     stampBytes(2020, 3, 4, 5, 6, 7, 0), 16},
    {"date only in a timestamp column", SQL_TYPE_TIMESTAMP, "2020-03-04", SQL_C_TYPE_TIMESTAMP, 16,
     stampBytes(2020, 3, 4, 0, 0, 0, 0), 16},
    {"garbage", SQL_TYPE_TIMESTAMP, "soon", SQL_C_TYPE_TIMESTAMP, 16,
     stampBytes(0, 0, 0, 0, 0, 0, 0), 16},
};

class Dates : public ::testing::TestWithParam<DateCase> {};

TEST_P(Dates, FieldsFollowTheColumnType) {
    const DateCase& c = GetParam();
    ImpColumn column(c.columnType, &c.text);
    ExactBuffer buffer(static_cast<std::size_t>(c.bufferLength));
    SQLLEN nextByte = 0;
    const auto outcome = column.convert(c.cType, buffer.bytes.get(), c.bufferLength, nextByte);
    // stored.size() never exceeds buffer.size in these cases, so the subtraction cannot wrap.
    const std::string expected = c.stored.empty()
                                     ? std::string(buffer.size, '#')
                                     : c.stored + std::string(buffer.size - c.stored.size(), '#');
    EXPECT_EQ(buffer.contents(), expected);
    EXPECT_EQ(outcome.length, c.length);
}

INSTANTIATE_TEST_SUITE_P(Columns, Dates, ::testing::ValuesIn(kDateCases),
                         caseName<::testing::TestParamInfo<DateCase>>);

// ---------------------------------------------------------------------------
// NULL, defaults, unconverted targets and the trace.

TEST(NullValues, SetTheIndicatorAndAnEmptyString) {
    // A null text gives a NULL value. The same column is reused to check char, wide and
    // zero-length targets in turn.
    ImpColumn column(SQL_VARCHAR, nullptr);
    ExactBuffer buffer(4);
    SQLLEN nextByte = 0;
    const auto outcome = column.convert(SQL_C_CHAR, buffer.bytes.get(), 4, nextByte);
    EXPECT_EQ(outcome.indicator, SQL_NULL_DATA);
    EXPECT_EQ(outcome.length, -999);  // untouched
    // The indicator reports NULL, yet a char target still receives an empty string: one NUL and
    // nothing more.
    EXPECT_EQ(buffer.contents(), z("") + "###");

    ExactBuffer wideBuffer(8);
    column.convert(SQL_C_WCHAR, wideBuffer.bytes.get(), 8, nextByte);
    // A wide target receives one 4-byte zero unit.
    EXPECT_EQ(wideBuffer.contents(), kWideZero + "####");

    ExactBuffer none(0);
    column.convert(SQL_C_CHAR, none.bytes.get(), 0, nextByte);
    // With a zero buffer length, not even a terminator is written.
    EXPECT_EQ(none.contents(), "#");
}

TEST(OctetLengths, NegativeCountsAsEmpty) {
    const std::string text = "12345";
    ImpColumn column(SQL_VARCHAR, &text);
    // A negative octet length is treated as an empty value. The char target gets only a NUL with
    // no truncation, the number target gets 0, and nextByte stays 0.
    column.setOctetLength(-5);
    SQLLEN nextByte = 0;
    ExactBuffer chars(4);
    auto outcome = column.convert(SQL_C_CHAR, chars.bytes.get(), 4, nextByte);
    EXPECT_EQ(chars.contents(), z("") + "###");
    EXPECT_EQ(outcome.length, 0);
    EXPECT_FALSE(outcome.status.truncated);
    ExactBuffer number(4);
    outcome = column.convert(SQL_C_SLONG, number.bytes.get(), 4, nextByte);
    EXPECT_EQ(number.contents(), bytesOf<std::int32_t>(0));
    EXPECT_EQ(nextByte, 0);
}

TEST(DefaultTarget, FollowsTheConnectionsDefaultForTheSqlType) {
    const std::string text = "-12";
    ImpColumn column(SQL_INTEGER, &text);
    ExactBuffer buffer(4);
    SQLLEN nextByte = 0;
    // SQL_C_DEFAULT is resolved through the descriptor's defaultCType. For SQL_INTEGER that is
    // SQL_C_SLONG, so -12 is stored as a 4-byte integer.
    const auto outcome = column.convert(SQL_C_DEFAULT, buffer.bytes.get(), 4, nextByte);
    EXPECT_EQ(buffer.contents(), bytesOf<std::int32_t>(-12));
    EXPECT_EQ(outcome.length, 4);
}

TEST(UnconvertedTargets, WriteNothingAndReportNoLength) {
    const std::string text = "12.5";
    ImpColumn column(SQL_NUMERIC, &text);
    column.descriptor.tracing = true;
    // For each of these C types, the buffer stays all '#' and the length is 0. The convert helper
    // also expects SQL_SUCCESS, so a missing conversion is not reported as a failure code.
    for (const SQLSMALLINT cType : {SQL_C_NUMERIC, SQL_C_GUID, SQL_C_INTERVAL_DAY}) {
        ExactBuffer buffer(19);
        SQLLEN nextByte = 0;
        const auto outcome = column.convert(cType, buffer.bytes.get(), 19, nextByte);
        EXPECT_EQ(buffer.contents(), std::string(19, '#'));
        EXPECT_EQ(outcome.length, 0);
    }
    // Only the first C type's trace line is checked. The trace names both the SQL type and the C
    // type.
    EXPECT_NE(
        column.descriptor.trace.find("// ---> no conversion from SQL_NUMERIC to SQL_C_NUMERIC"),
        std::string::npos)
        << column.descriptor.trace;
}

TEST(Trace, ShowsTheValueByItsLength) {
    // No NUL follows the value: the trace must not look for one.
    const std::string text = "abcd";
    ImpColumn column(SQL_VARCHAR, &text);
    column.descriptor.tracing = true;
    ExactBuffer buffer(3);
    SQLLEN nextByte = 0;
    // Buffer 3 holds two characters plus a NUL. The trace shows the whole value and the piece
    // written, then the counters: 4 bytes remaining and nextByte 2 after the call.
    column.convert(SQL_C_CHAR, buffer.bytes.get(), 3, nextByte);
    const std::string& trace = column.descriptor.trace;
    EXPECT_NE(trace.find("// ---> |abcd| to SQL_C_CHAR: |ab|\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("// bytesRemaining: 4  nextByte: 2 impOctetLength: 4\n"),
              std::string::npos)
        << trace;
    EXPECT_NE(trace.find("// length value: 4\n"), std::string::npos) << trace;
}

// Numbers read the same whatever locale the host application set.
TEST(Locale, NumbersIgnoreTheProcessLocale) {
    const TempFolder folder("descrec-locale");
    const std::filesystem::path& dir = folder.path();
    // The German locale is built into a temporary folder and found through LOCPATH. If localedef
    // is not available, the test is skipped rather than failed.
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "localedef could not build de_DE.UTF-8";
    }
    setenv("LOCPATH", dir.c_str(), 1);
    // setlocale returns a pointer that a later call may overwrite, so the old name is copied into
    // a string before the locale changes.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);

    // The German locale uses a comma as its decimal separator. A locale-aware parse would
    // therefore stop at the '.' and read "2.5" as 2.
    const std::string text = "2.5";
    ImpColumn column(SQL_DOUBLE, &text);
    column.descriptor.tracing = true;
    ExactBuffer buffer(8);
    SQLLEN nextByte = 0;
    column.convert(SQL_C_DOUBLE, buffer.bytes.get(), 8, nextByte);
    ExactBuffer single(4);
    column.convert(SQL_C_FLOAT, single.bytes.get(), 4, nextByte);

    // The locale and LOCPATH are restored before the expectations, so a failed check does not
    // leave the process in the German locale.
    std::setlocale(LC_ALL, saved.c_str());
    unsetenv("LOCPATH");

    EXPECT_EQ(buffer.contents(), bytesOf<double>(2.5));
    EXPECT_EQ(single.contents(), bytesOf<float>(2.5f));
    // The trace must also print the number with a '.', so formatting ignores the locale as well as
    // parsing.
    EXPECT_NE(column.descriptor.trace.find("// ---> 2.5 to SQL_C_DOUBLE: 2.5\n"), std::string::npos)
        << column.descriptor.trace;
}

// ---------------------------------------------------------------------------
// Character walking, locale-independent.

struct WalkCase {
    const char* name;
    std::uint32_t encoding;
    std::string text;
    std::size_t characters;
};

// Byte sequences that do not form a valid character, such as overlong or surrogate forms, count as
// one character per byte. An embedded NUL counts as a character, and a lead byte at the end counts
// as one character.
const std::vector<WalkCase> kWalkCases = {
    {"utf8 mixed", kEncodingUtf8, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 4},
    {"utf8 stray bytes count one each", kEncodingUtf8, "\x80\xC3(\xE2\x82", 5},
    {"utf8 overlong", kEncodingUtf8, "\xC0\xAF", 2},
    {"utf8 surrogate", kEncodingUtf8, "\xED\xA0\x80", 3},
    {"utf8 embedded nul", kEncodingUtf8, std::string("a\0b", 3), 3},
    {"latin1", kEncodingIsoLatin1, "\xE9\xE8", 2},
    {"mac roman", kEncodingMacRoman, "\x8E\x8F", 2},
    {"shift jis", kEncodingMacJapanese, "a\x82\xA0\xB1", 3},
    {"euc-kr", kEncodingMacKorean, "\xB0\xA1z", 2},
    {"lead byte at the end", kEncodingMacChineseSimp, "z\xB0", 2},
};

class CharacterWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(CharacterWalk, CountsWholeCharacters) {
    const WalkCase& c = GetParam();
    EXPECT_EQ(characterCount(c.text, c.encoding), c.characters);
    // A walk never takes part of a character.
    for (std::size_t limit = 0; limit <= c.text.size(); ++limit) {
        const CharRun run = wholeCharacters(c.text, c.encoding, c.text.size(), limit);
        EXPECT_LE(run.bytes, limit);
        const CharRun rest = wholeCharacters(std::string_view(c.text).substr(run.bytes), c.encoding,
                                             c.text.size(), c.text.size());
        EXPECT_EQ(run.chars + rest.chars, c.characters) << "limit " << limit;
    }
}

INSTANTIATE_TEST_SUITE_P(Encodings, CharacterWalk, ::testing::ValuesIn(kWalkCases),
                         caseName<::testing::TestParamInfo<WalkCase>>);

}  // namespace
