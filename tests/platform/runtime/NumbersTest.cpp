/*
 * Checks the number routines that the settings fields rely on. lenientNumber reads the longest
 * number at the front of a text and gives 0 when there is none. strictNumber accepts only a whole
 * text that is one number, and smallInteger and roundToEven32 round halves to the even neighbour.
 * singleText, doubleText and wholeNumberText write numbers back as text. Most tests run a table of
 * texts and expected values through one routine, with a trace that names each input; the
 * round-trip tests feed written texts back through strictNumber, and the locale test repeats a
 * snapshot of results under a decimal-comma locale.
 */
#include "platform/runtime/Numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <string>
#include <vector>

using namespace platform;

namespace {

// Overflowing texts such as "1e400" must read as this value rather than fail, and the double text
// table expects it to be written as "inf".
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Switches the C and C++ locales to one that writes a decimal comma, and restores both afterwards.
class CommaLocaleGuard {
  public:
    // Tries the candidate names in turn and keeps the first one that both the C and the C++
    // library accept; if none is installed, active() stays false and both locales are left as they
    // were.
    CommaLocaleGuard() {
        // A later setlocale call may reuse the buffer it returns, so the name is copied into a
        // string before any locale is switched.
        m_savedC = std::setlocale(LC_ALL, nullptr);
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8", "fr_FR.utf8", "fr_FR"}) {
            // A name that the C library rejects leaves the C locale unchanged, so the next
            // candidate can be tried directly.
            if (std::setlocale(LC_ALL, name) == nullptr)
                continue;
            // The C++ library can lack a locale that setlocale accepted, and std::locale then
            // throws; the C locale is put back so that the two never disagree when the next name
            // is tried.
            try {
                std::locale::global(std::locale(name));
            } catch (const std::runtime_error&) {
                std::setlocale(LC_ALL, m_savedC.c_str());
                continue;
            }
            // Both locales now use this candidate; the test still checks that the C library really
            // writes a comma.
            m_active = true;
            m_name = name;
            return;
        }
    }
    // Installing a named global C++ locale also sets the C locale, so the C++ one is restored
    // first and setlocale runs last, which leaves the saved C name in force.
    ~CommaLocaleGuard() {
        std::locale::global(m_savedCpp);
        std::setlocale(LC_ALL, m_savedC.c_str());
    }
    // Copying is refused so that only one guard restores the saved locales.
    CommaLocaleGuard(const CommaLocaleGuard&) = delete;
    CommaLocaleGuard& operator=(const CommaLocaleGuard&) = delete;

    bool active() const { return m_active; }
    const std::string& name() const { return m_name; }

  private:
    // Holds the name of the C locale at construction; it is used both to undo a half-applied
    // candidate and in the destructor.
    std::string m_savedC;
    // Default-constructed, so it holds a copy of the global C++ locale as it was when the guard
    // was made.
    std::locale m_savedCpp;
    // Becomes true only once a candidate is in force in both libraries.
    bool m_active = false;
    // Names the candidate in force for failure messages, and stays empty when none was found.
    std::string m_name;
};

// Pairs one text with the value expected from it; the strict table reuses this type, and there
// every text must be accepted.
struct LenientCase {
    std::string text;
    double value;
};

} // namespace

// Exact equality on doubles is intended, because each expected literal is itself the nearest
// double: "12345.678" must read to the same double the compiler makes of 12345.678, and "1D-2" to
// the same double as 0.01.
TEST(NumbersLenient, ReadsTheLongestNumberAtTheStart) {
    // A hex or octal value that fits in 16 bits is read as signed 16-bit, so &H8000 gives -32768
    // and both &HFFFF and &H0000FFFF give -1. A value that fits only in 32 bits is read as signed
    // 32-bit, so &H80000000 gives -2147483648, and a larger one such as &H100000000 keeps its
    // plain value.
    const std::vector<LenientCase> cases = {
        // Nothing numeric.
        {"", 0},
        {"   ", 0},
        {"abc", 0},
        {"ab", 0},
        {"NaN", 0},
        {"nan", 0},
        {"inf", 0},
        {"-inf", 0},
        {"Infinity", 0},
        {"--1", 0},
        {"+-1", 0},
        {"-", 0},
        {".", 0},
        {"-.", 0},
        {"e5", 0},
        {"$1", 0},
        // Plain numbers, signs and the decimal point.
        {"23", 23},
        {"07", 7},
        {"-1", -1},
        {"+1", 1},
        {"2.5", 2.5},
        {"7.5", 7.5},
        {".5", 0.5},
        {"-.5", -0.5},
        {"12.", 12},
        {"12345.678", 12345.678},
        {"100000", 100000},
        {"100001", 100001},
        // Blanks anywhere, even inside the digits and after the sign.
        {" - 1", -1},
        {"1 2 3", 123},
        {"\t1\r\n2", 12},
        {" 2 . 5 ", 2.5},
        {"1 e 3", 1000},
        // Stops at the first character that cannot continue the number.
        {"12x", 12},
        {"1.2.3", 1.2},
        {"1,5", 1},
        {"2,5", 2},
        {"0x1F", 0},
        {"1_000", 1},
        {"1e3x", 1000},
        // Exponents: E, e, D, d, with or without a sign; a letter without digits is ignored.
        {"1e3", 1000},
        {"1E3", 1000},
        {"1d3", 1000},
        {"1D-2", 0.01},
        {"1e+2", 100},
        {"2.5e-1", 0.25},
        {"1e", 1},
        {"1e+", 1},
        {"1e-", 1},
        {"1e39", 1e39},
        // Hexadecimal and octal, with the widths of the classic integer literals.
        {"&H1F", 31},
        {"&h1f", 31},
        {"& H 1 F", 31},
        {"&H1G", 1},
        {"&H", 0},
        {"&", 0},
        {"&X1", 0},
        {"-&H1F", 0},
        {"&H7FFF", 32767},
        {"&H8000", -32768},
        {"&HFFFF", -1},
        {"&H0000FFFF", -1},
        {"&H10000", 65536},
        {"&H7FFFFFFF", 2147483647},
        {"&H80000000", -2147483648.0},
        {"&HFFFFFFFF", -1},
        {"&H100000000", 4294967296.0},
        {"&O17", 15},
        {"&o17", 15},
        {"&O178", 15},
        {"&O8", 0},
        {"&O177777", -1},
        // Huge and tiny magnitudes.
        {"1e400", Infinity},
        {"-1e400", -Infinity},
        {"1" + std::string(400, '0'), Infinity},
        {"1e99999999999999999999999", Infinity},
        {"1e-400", 0},
        {"-1e-400", 0},
        {"1e-99999999999999999999999", 0},
        {"1.8e308", Infinity},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9406564584124654e-324", std::numeric_limits<double>::denorm_min()},
        {"1e-310", 1e-310},
        // Many digits: leading zeros in the fraction are balanced by the exponent.
        {"0." + std::string(500, '0') + "1e500", 0.1},
        {std::string(300, '0') + "42", 42},
    };
    // The trace quotes the text, so a failing row names its input.
    for (const auto& c : cases) {
        SCOPED_TRACE("text: \"" + c.text + "\"");
        EXPECT_EQ(lenientNumber(c.text), c.value);
    }
}

// EXPECT_EQ alone would pass for -0.0, since -0.0 == 0; signbit tells the two zeros apart, and
// this includes "-1e-400", which underflows on the negative side.
TEST(NumbersLenient, ZeroIsNeverNegative) {
    for (const char* text : {"-0", "-0.0", "-0e5", "-1e-400", "- 0"}) {
        SCOPED_TRACE(text);
        const double value = lenientNumber(text);
        EXPECT_EQ(value, 0);
        EXPECT_FALSE(std::signbit(value));
    }
}

// The inputs of the number fields' validation: the lenient reading, and the canonical text of the Single
// it becomes when it lies in the field's range.
TEST(NumbersLenient, NumberFieldInputsReadAndWriteBackCanonically) {
    // canonical is the singleText of the value once narrowed to float, which is the text the field
    // is rewritten with.
    struct Case {
        std::string text;
        double value;
        std::string canonical;
    };
    // The value read from "12345.678" is exact as a double, but seven significant digits of its
    // single give "12345.68".
    const std::vector<Case> cases = {
        {"", 0, "0"},
        {"23", 23, "23"},
        {"07", 7, "7"},
        {"ab", 0, "0"},
        {"12x", 12, "12"},
        {"abc", 0, "0"},
        {"2.5", 2.5, "2.5"},
        {"12.", 12, "12"},
        {"1e3", 1000, "1000"},
        {"100000", 100000, "100000"},
        {"12345.678", 12345.678, "12345.68"},
        {"12.3", 12.3, "12.3"},
        {"-0.1", -0.1, "-0.1"},
        {"30", 30, "30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: \"" + c.text + "\"");
        const double value = lenientNumber(c.text);
        EXPECT_EQ(value, c.value);
        // The cast stands for the Single that the field holds, so the text comes from that
        // narrower value and not from the double that was read.
        EXPECT_EQ(singleText(static_cast<float>(value)), c.canonical);
    }
}

// Blanks are allowed only around the whole text; an underflowing "1e-400" is accepted as 0, while
// an overflowing "1e400" is among the rejected texts.
TEST(NumbersStrict, AcceptsWholeTextsThatAreNumbers) {
    const std::vector<LenientCase> cases = {
        {"23", 23},         {" 23 ", 23},
        {"\t-1\r\n", -1},   {"+1", 1},
        {"0", 0},           {"-0", 0},
        {"2.5", 2.5},       {".5", 0.5},
        {"5.", 5},          {"1e3", 1000},
        {"1E+3", 1000},     {"1d-2", 0.01},
        {"1D2", 100},       {"1.234568E+07", 12345680},
        {"1E-05", 1e-5},    {"1.7976931348623157E+308", std::numeric_limits<double>::max()},
        {"1e-400", 0},      {"&H1F", 31},
        {" &HFFFF ", -1},   {"&O17", 15},
        {"&h10000", 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: \"" + c.text + "\"");
        // The result is an optional, and the assert ends the case before an empty one would be
        // dereferenced.
        const auto value = strictNumber(c.text);
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(*value, c.value);
    }
}

// Unlike the lenient reader, the strict one treats each of these as no number: blanks inside the
// number ("- 1", "& H1F", "12 .5"), trailing characters, an exponent letter without digits, and an
// overflow to infinity.
TEST(NumbersStrict, RejectsTextsThatAreNoNumber) {
    for (const char* text :
         {"",       " ",       "abc",   "NaN",   "nan",   "inf", "-inf", "Infinity", "1 2",   "12x",  "1e400",
          "-1e400", "1.8e308", "1e",    "1e+",   "E5",    ".",   "-",    "+",        "--1",   "- 1",  "1.2.3",
          "&H",     "&H1G",    "& H1F", "&H 1F", "-&H1F", "&O8", "1,5",  "0x1F",     "1e5.5", "12 .5"}) {
        SCOPED_TRACE(std::string("text: \"") + text + "\"");
        EXPECT_FALSE(strictNumber(text).has_value());
    }
}

// Texts go through the strict reading, so "12x" and "" are refused; the value is then rounded half
// to even and must fit int16. "32767.5" rounds to 32768 and is refused, while "-32768.5" rounds to
// the even -32768 and is kept.
TEST(NumbersSmallInteger, RoundsHalfToEvenWithin16Bits) {
    struct Case {
        std::string text;
        std::optional<int16_t> value;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"16.5", 16},
        {"17.5", 18},
        {"-2.5", -2},
        {"-3.5", -4},
        {"0.5", 0},
        {"1.5", 2},
        {"2.4", 2},
        {"2.6", 3},
        {"1e4", 10000},
        {" 12 ", 12},
        {"32767", 32767},
        {"32767.4", 32767},
        {"32767.5", std::nullopt},
        {"32768", std::nullopt},
        {"-32768", -32768},
        {"-32768.5", -32768},
        {"-32768.6", std::nullopt},
        {"-32769", std::nullopt},
        {"1e10", std::nullopt},
        {"&HFFFF", -1},
        {"&H8000", -32768},
        {"&H10000", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"12x", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("text: \"" + c.text + "\"");
        EXPECT_EQ(smallInteger(c.text), c.value);
    }
}

// 0.49999999999999994 is the largest double below 0.5, and adding 0.5 to it in double arithmetic
// gives exactly 1, so its row shows that rounding here does not add a half and truncate. The last
// row writes -2147483647 - 1 because the literal 2147483648 does not fit in int.
TEST(NumbersRounding, RoundToEven32TakesHalvesToTheEvenNeighbour) {
    struct Case {
        double value;
        int32_t rounded;
    };
    const std::vector<Case> cases = {
        {16.5, 16},
        {17.5, 18},
        {-2.5, -2},
        {-1.5, -2},
        {0.5, 0},
        {-0.5, 0},
        {1.5, 2},
        {0.49999999999999994, 0},
        {2.4999999, 2},
        {2.5000001, 3},
        {-7.2, -7},
        {-7.8, -8},
        {1000000000.5, 1000000000},
        {2147483646.5, 2147483646},
        {2147483647.0, 2147483647},
        {-2147483648.0, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(roundToEven32(c.value), c.rounded);
    }
}

// The int64 minimum has no positive counterpart in int64, yet it must still be written with all
// its digits.
TEST(NumbersText, WholeNumbers) {
    EXPECT_EQ(wholeNumberText(0), "0");
    EXPECT_EQ(wholeNumberText(7), "7");
    EXPECT_EQ(wholeNumberText(-30), "-30");
    EXPECT_EQ(wholeNumberText(93784), "93784");
    EXPECT_EQ(wholeNumberText(std::numeric_limits<int64_t>::max()), "9223372036854775807");
    EXPECT_EQ(wholeNumberText(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
}

// These rows pin the switch between the two forms. From 0.0001 up to 9999999 the fixed form is
// used; beyond that range the E form is used, with a sign and at least two exponent digits.
// Trailing zeros are dropped in both forms, so 10000000 gives "1E+07". Zero of either sign and NaN
// print "0", and the infinities print "inf" and "-inf".
TEST(NumbersText, SingleHasAtMostSevenSignificantDigits) {
    struct Case {
        float value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {0.0f, "0"},
        {-0.0f, "0"},
        {7.0f, "7"},
        {23.0f, "23"},
        {2.5f, "2.5"},
        {0.5f, "0.5"},
        {0.1f, "0.1"},
        {-0.1f, "-0.1"},
        {12.3f, "12.3"},
        {12345.678f, "12345.68"},
        {100000.0f, "100000"},
        {100000.5f, "100000.5"},
        {1234567.25f, "1234567"},
        {9999999.0f, "9999999"},
        {12345678.0f, "1.234568E+07"},
        {16777216.0f, "1.677722E+07"},
        {10000000.0f, "1E+07"},
        {-12345678.0f, "-1.234568E+07"},
        // 1e-4 is slightly less than 0.0001 as a float; it is 0.0001 once rounded to seven digits.
        {1e-4f, "0.0001"},
        {0.00012345f, "0.00012345"},
        {1e-5f, "1E-05"},
        {-1e-5f, "-1E-05"},
        {3.4028235e38f, "3.402823E+38"},
        {1.17549435e-38f, "1.175494E-38"},
        // A subnormal single gets the shortest text that reads back as it, when that has at most 7 digits.
        {std::numeric_limits<float>::denorm_min(), "1E-45"},
        {std::numeric_limits<float>::quiet_NaN(), "0"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(singleText(c.value), c.text);
    }
}

// Fifteen digits hide the binary error, so 0.1 + 0.2 prints "0.3". 99999999999999.99 rounds to
// 100000000000000, which is still fifteen digits, so it stays in fixed form, while
// 999999999999999.9 rounds up to sixteen digits and switches to the E form.
TEST(NumbersText, DoubleHasAtMostFifteenSignificantDigits) {
    struct Case {
        double value;
        std::string text;
    };
    const std::vector<Case> cases = {
        // The countdown's shown value: floor of tenths, divided by ten.
        {std::floor(299.0000001) / 10, "29.9"},
        {std::floor(123.4) / 10, "12.3"},
        {std::floor(-0.5) / 10, "-0.1"},
        {30.0, "30"},
        {0.0, "0"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {-1.5, "-1.5"},
        {100000.0, "100000"},
        {999999999999999.0, "999999999999999"},
        // Rounds to 1e15 at fifteen digits, so it takes the scientific form.
        {999999999999999.9, "1E+15"},
        {99999999999999.99, "100000000000000"},
        {1e15, "1E+15"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {1e-5, "1E-05"},
        {1e100, "1E+100"},
        {1e-300, "1E-300"},
        {std::numeric_limits<double>::max(), "1.79769313486232E+308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {Infinity, "inf"},
        {-Infinity, "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(doubleText(c.value), c.text);
    }
}

// Validation rewrites a field with the text of its number and reads it back: that text must be a strict
// number and must write back to itself, or the rewriting would never settle.
// A subnormal single has fewer significant bits than 7 digits resolve: its 7-digit rounding could be
// another text than the short one typed (1E-38 became 9.999999E-39). A short text stays as it is, and
// every single's text, read back, is written the same again.
TEST(NumbersText, SubnormalSinglesKeepTheirShortTexts) {
    // Each short text typed here must come back unchanged after being read and written as a
    // single.
    for (const char* text :
         {"1E-38", "1E-39", "1E-40", "1E-44", "1E-45", "2.5E-39", "1.1E-38", "1.175494E-38"}) {
        SCOPED_TRACE(text);
        // The optional is dereferenced unchecked because every listed text is a valid strict
        // number.
        EXPECT_EQ(singleText(static_cast<float>(*strictNumber(text))), text);
    }
    // Bit patterns 1 to 0x007FFFFF are the positive subnormal floats; stepping by 37 samples about
    // 226,700 of them.
    for (std::uint32_t bits = 1; bits < 0x00800000u; bits += 37) {
        float single = 0;
        // memcpy moves the bits into a float without breaking the aliasing rules.
        std::memcpy(&single, &bits, sizeof single);
        const std::string text = singleText(single);
        SCOPED_TRACE(text);
        // ASSERT ends the loop at the first text that does not rewrite to itself, instead of
        // reporting thousands of failures.
        ASSERT_EQ(singleText(static_cast<float>(*strictNumber(text))), text);
    }
}

// The float loop multiplies by 1.37, from 1e-40 (inside the subnormal floats) up to near the
// largest float. The double loop multiplies by 3.71, from a subnormal double up to 1e308. Both
// loops run for each sign.
TEST(NumbersText, WrittenNumbersReadBackAndRewriteToThemselves) {
    for (const double sign : {1.0, -1.0}) {
        for (double magnitude = 1e-40; magnitude < 3e38; magnitude *= 1.37) {
            const float single = static_cast<float>(sign * magnitude);
            const std::string text = singleText(single);
            SCOPED_TRACE(text);
            const auto strict = strictNumber(text);
            ASSERT_TRUE(strict.has_value());
            // The lenient reading of a written text must agree with the strict one, since a field
            // can be read either way.
            EXPECT_EQ(lenientNumber(text), *strict);
            EXPECT_EQ(singleText(static_cast<float>(*strict)), text);
        }
        for (double magnitude = 1e-320; magnitude < 1e308; magnitude *= 3.71) {
            const double value = sign * magnitude;
            const std::string text = doubleText(value);
            SCOPED_TRACE(text);
            const auto strict = strictNumber(text);
            ASSERT_TRUE(strict.has_value());
            // The double's text must also settle after one rewrite.
            EXPECT_EQ(doubleText(*strict), text);
            // Fifteen digits keep a double within one part in 10^15 of itself.
            EXPECT_LE(std::fabs(*strict - value), std::fabs(value) * 1e-14);
        }
    }
}

// The snapshot records both readings of each text and both written forms of each value. It is
// taken first in the default locale and again under a decimal comma, and the two lists must match.
TEST(NumbersLocale, ResultsDoNotDependOnTheLocale) {
    // " - 1 . 5" and "2,5" show that blanks and commas are handled the same way under either
    // locale.
    const std::vector<std::string> texts = {"2.5", "12345.678", " - 1 . 5", "1.234568E+07", "1E-05", "2,5"};
    const std::vector<double> values = {29.9, -0.1, 2.5, 12345.678, 12345678.0, 1e-5, 0.0001};
    // A rejected strict reading is recorded as "none", so a text that is rejected in one locale
    // and accepted in the other still shows as a difference.
    auto snapshot = [&] {
        std::vector<std::string> results;
        for (const auto& text : texts) {
            results.push_back(doubleText(lenientNumber(text)));
            const auto strict = strictNumber(text);
            results.push_back(strict ? doubleText(*strict) : "none");
        }
        for (const double value : values) {
            results.push_back(singleText(static_cast<float>(value)));
            results.push_back(doubleText(value));
        }
        return results;
    };
    // Taken before the guard exists, while the process still runs in its starting locale.
    const auto before = snapshot();

    CommaLocaleGuard guard;
    // Without a comma locale the comparison would prove nothing, so the test is skipped rather
    // than passed.
    if (!guard.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed (tried de_DE and fr_FR)";
    // The guard has teeth only if the C library now writes a comma.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << guard.name();

    EXPECT_EQ(snapshot(), before);
    // These direct checks repeat parts of the snapshot so that a failure names the routine and the
    // input.
    EXPECT_EQ(lenientNumber("2.5"), 2.5);
    EXPECT_EQ(lenientNumber("2,5"), 2);
    EXPECT_FALSE(strictNumber("2,5").has_value());
    EXPECT_EQ(singleText(12345.678f), "12345.68");
    EXPECT_EQ(doubleText(std::floor(299.0000001) / 10), "29.9");
    EXPECT_EQ(singleText(12345678.0f), "1.234568E+07");
}
