#include "platform/runtime/Numbers.h"

#include "platform/runtime/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform {

namespace {

bool isBlank(char c) {
    return SpacesTabsAndLineBreaks.find(c) != std::string_view::npos;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Walks a text one character at a time. The lenient reading lets it step over blanks wherever they are;
// the strict one sees every character.
class Cursor {
  public:
    Cursor(std::string_view text, bool skipBlanks) : m_text(text), m_skipBlanks(skipBlanks) {}

    bool atEnd() {
        skip();
        return m_pos >= m_text.size();
    }
    // The next character, or '\0' at the end.
    char peek() {
        skip();
        return m_pos < m_text.size() ? m_text[m_pos] : '\0';
    }
    void advance() {
        skip();
        if (m_pos < m_text.size())
            ++m_pos;
    }

  private:
    void skip() {
        while (m_skipBlanks && m_pos < m_text.size() && isBlank(m_text[m_pos]))
            ++m_pos;
    }

    std::string_view m_text;
    bool m_skipBlanks = false;
    size_t m_pos = 0;
};

// What was read of a number at the start of a text.
struct Scan {
    bool found = false;   // a number was read
    bool complete = true; // every part that was begun was finished (an exponent letter had digits)
    double value = 0;
};

// A hexadecimal or octal value keeps the width rules of the classic integer literals: what fits 16 bits
// is a signed 16-bit number, what fits 32 bits a signed 32-bit one, anything longer its unsigned value.
double radixValue(double magnitude) {
    if (magnitude <= 0xFFFF)
        return static_cast<int16_t>(static_cast<uint16_t>(magnitude));
    if (magnitude <= 0xFFFFFFFFu)
        return static_cast<int32_t>(static_cast<uint32_t>(magnitude));
    return magnitude;
}

// Reads the digits after &H or &O. Values beyond 2^53 lose their low bits, as any double would.
Scan scanRadix(Cursor& cursor, int radix) {
    Scan scan;
    double magnitude = 0;
    for (;;) {
        const int digit = hexDigitValue(cursor.peek());
        if (digit < 0 || digit >= radix)
            break;
        magnitude = magnitude * radix + digit;
        scan.found = true;
        cursor.advance();
    }
    if (scan.found)
        scan.value = radixValue(magnitude);
    return scan;
}

// Turns the decimal pieces into a double through std::from_chars, which ignores the locale. Magnitudes
// beyond a double become an infinity, those below its smallest value 0.
double decimalValue(bool negative, std::string_view intDigits, std::string_view fracDigits, bool expNegative,
                    std::string_view expDigits) {
    while (!intDigits.empty() && intDigits.front() == '0')
        intDigits.remove_prefix(1);
    size_t leadingFracZeros = 0;
    while (leadingFracZeros < fracDigits.size() && fracDigits[leadingFracZeros] == '0')
        ++leadingFracZeros;
    if (intDigits.empty() && leadingFracZeros == fracDigits.size())
        return 0;

    // The exponent saturates far beyond any double's range; the text can never hold enough digits to
    // bring such an exponent back into range.
    constexpr int64_t ExponentLimit = 1'000'000'000'000;
    int64_t exponent = 0;
    for (const char c : expDigits) {
        exponent = exponent * 10 + (c - '0');
        if (exponent > ExponentLimit) {
            exponent = ExponentLimit;
            break;
        }
    }
    if (expNegative)
        exponent = -exponent;

    // The decimal exponent of the first significant digit decides overflow and underflow up front.
    const int64_t leadExponent = intDigits.empty() ? exponent - static_cast<int64_t>(leadingFracZeros) - 1
                                                   : exponent + static_cast<int64_t>(intDigits.size()) - 1;
    const double infinity = std::numeric_limits<double>::infinity();
    if (leadExponent > 400)
        return negative ? -infinity : infinity;
    if (leadExponent < -400)
        return 0;

    // A whole number of up to 15 digits is exact in a double; reading it here keeps the general
    // conversion, and the tables it pages in, out of the common case of the settings file's numbers.
    if (leadingFracZeros == fracDigits.size() && exponent == 0 && intDigits.size() <= 15) {
        int64_t whole = 0;
        for (const char c : intDigits)
            whole = whole * 10 + (c - '0');
        const auto value = static_cast<double>(whole);
        return negative ? -value : value;
    }

    std::string buffer;
    buffer.reserve(intDigits.size() + fracDigits.size() + 24);
    buffer.append(intDigits.empty() ? std::string_view("0") : intDigits);
    if (!fracDigits.empty()) {
        buffer.push_back('.');
        buffer.append(fracDigits);
    }
    buffer.push_back('e');
    buffer.append(std::to_string(exponent));

    double value = 0;
    const auto [end, error] = std::from_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error == std::errc::result_out_of_range)
        value = leadExponent > 0 ? infinity : 0;
    else if (error != std::errc() || end != buffer.data() + buffer.size())
        value = 0;
    if (value == 0)
        return 0;
    return negative ? -value : value;
}

// Reads a number at the cursor: &H/&O forms or a decimal with sign, point and exponent. It stops at the
// first character that cannot continue the number.
Scan scanNumber(Cursor& cursor) {
    if (cursor.peek() == '&') {
        cursor.advance();
        const char prefix = cursor.peek();
        if (prefix == 'H' || prefix == 'h') {
            cursor.advance();
            return scanRadix(cursor, 16);
        }
        if (prefix == 'O' || prefix == 'o') {
            cursor.advance();
            return scanRadix(cursor, 8);
        }
        return {};
    }

    bool negative = false;
    if (cursor.peek() == '+' || cursor.peek() == '-') {
        negative = cursor.peek() == '-';
        cursor.advance();
    }
    // Blanks may sit between the digits, so the digits are gathered into buffers of their own.
    std::string intDigits;
    std::string fracDigits;
    while (isDigit(cursor.peek())) {
        intDigits.push_back(cursor.peek());
        cursor.advance();
    }
    if (cursor.peek() == '.') {
        cursor.advance();
        while (isDigit(cursor.peek())) {
            fracDigits.push_back(cursor.peek());
            cursor.advance();
        }
    }
    Scan scan;
    if (intDigits.empty() && fracDigits.empty())
        return scan;
    scan.found = true;

    bool expNegative = false;
    std::string expDigits;
    const char marker = cursor.peek();
    if (marker == 'E' || marker == 'e' || marker == 'D' || marker == 'd') {
        cursor.advance();
        if (cursor.peek() == '+' || cursor.peek() == '-') {
            expNegative = cursor.peek() == '-';
            cursor.advance();
        }
        while (isDigit(cursor.peek())) {
            expDigits.push_back(cursor.peek());
            cursor.advance();
        }
        scan.complete = !expDigits.empty();
    }
    scan.value = decimalValue(negative, intDigits, fracDigits, expNegative, expDigits);
    return scan;
}

// Writes a finite, non-zero value with at most `significant` digits. The value is rounded to that many
// digits first; whether the plain or the scientific form is used depends on the rounded value.
std::string formatScientific(std::string_view written, int plainExponentLimit);

std::string formatSignificant(double value, int significant, int plainExponentLimit) {
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, significant - 1);
    return formatScientific(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)),
                            plainExponentLimit);
}

// Writes a value given in scientific form, "[-]d[.ddd]e(+|-)dd[d]", in the plain form or the program's own
// scientific form, without trailing zeros.
std::string formatScientific(std::string_view written, int plainExponentLimit) {
    const bool negative = written.front() == '-';
    const size_t marker = written.find('e');
    std::string digits;
    for (const char c : written.substr(negative ? 1 : 0, marker - (negative ? 1 : 0)))
        if (isDigit(c))
            digits.push_back(c);
    int exponent = 0;
    std::from_chars(written.data() + marker + 2, written.data() + written.size(), exponent);
    if (written[marker + 1] == '-')
        exponent = -exponent;

    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    if (digits == "0")
        return "0";

    std::string text = negative ? "-" : "";
    if (exponent >= -4 && exponent < plainExponentLimit) {
        if (exponent < 0) {
            text += "0.";
            text.append(static_cast<size_t>(-exponent - 1), '0');
            text += digits;
        } else {
            const size_t intLength = static_cast<size_t>(exponent) + 1;
            if (digits.size() <= intLength) {
                text += digits;
                text.append(intLength - digits.size(), '0');
            } else {
                text += digits.substr(0, intLength);
                text += '.';
                text += digits.substr(intLength);
            }
        }
        return text;
    }

    text += digits.front();
    if (digits.size() > 1) {
        text += '.';
        text += digits.substr(1);
    }
    text += exponent < 0 ? "E-" : "E+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10)
        text += '0';
    text += std::to_string(magnitude);
    return text;
}

std::string numberText(double value, int significant, int plainExponentLimit) {
    if (std::isnan(value) || value == 0)
        return "0";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // A whole number with no more digits than either limit allows is written as it stands, which is
    // what the general form gives it too, without the shortest-digits machinery.
    constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const int plainDigits = std::clamp(std::min(significant, plainExponentLimit), 0, 15);
    if (std::abs(value) < PowersOfTen[plainDigits] &&
        static_cast<double>(static_cast<int64_t>(value)) == value)
        return wholeNumberText(static_cast<int64_t>(value));
    return formatSignificant(value, significant, plainExponentLimit);
}

} // namespace

double lenientNumber(std::string_view text) {
    Cursor cursor(text, true);
    return scanNumber(cursor).value;
}

std::optional<double> strictNumber(std::string_view text) {
    Cursor cursor(trimBlanks(text, SpacesTabsAndLineBreaks), false);
    const Scan scan = scanNumber(cursor);
    if (!scan.found || !scan.complete || !cursor.atEnd() || std::isinf(scan.value))
        return std::nullopt;
    return scan.value;
}

std::optional<int16_t> smallInteger(std::string_view text) {
    const auto number = strictNumber(text);
    if (!number)
        return std::nullopt;
    // Rounding first lets -32768.5 in (it rounds to the even -32768) and keeps 32767.5 out.
    if (*number < -40000 || *number > 40000)
        return std::nullopt;
    const int32_t rounded = roundToEven32(*number);
    if (rounded < std::numeric_limits<int16_t>::min() || rounded > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(rounded);
}

int32_t roundToEven32(double value) {
    if (std::isnan(value))
        return 0;
    const double below = std::floor(value);
    // value - below is exact, so the comparison with one half is too.
    const double rest = value - below;
    double rounded = below;
    if (rest > 0.5 || (rest == 0.5 && std::fmod(below, 2.0) != 0))
        rounded = below + 1;
    if (rounded >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

std::string wholeNumberText(int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// A subnormal single holds fewer significant bits than 7 decimal digits resolve, so its 7-digit rounding
// can differ from the shortest text that reads back as it: the single nearest 1E-38 rounds to
// 9.999999E-39. Where the shortest such text has at most 7 digits it is the one written. For a normal
// single both are the same digits, so this changes nothing there.
std::string singleText(float value) {
    if (value != 0 && std::isfinite(value) && std::abs(value) < std::numeric_limits<float>::min()) {
        char buffer[64];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
        const std::string_view written(buffer, static_cast<size_t>(result.ptr - buffer));
        const std::string_view mantissa = written.substr(0, written.find('e'));
        if (std::count_if(mantissa.begin(), mantissa.end(), isDigit) <= 7)
            return formatScientific(written, 7);
    }
    return numberText(static_cast<double>(value), 7, 7);
}

std::string doubleText(double value) {
    return numberText(value, 15, 15);
}

} // namespace platform
