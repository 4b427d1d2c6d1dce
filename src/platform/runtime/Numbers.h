#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Every conversion here reads and writes "." as the decimal point whatever the process locale is.

// The longest number at the start of the text, as the classic Val() reads it: blanks (space, tab, CR, LF)
// skipped anywhere, even between digits ("1 2" is 12); optional sign; digits with one "."; optional
// exponent (E, e, D or d, optional sign); or &H / &O (any case) at the start for hexadecimal and octal.
// A hexadecimal or octal value that fits 16 bits is read as a signed 16-bit number (&HFFFF is -1), one
// that fits 32 bits as a signed 32-bit number, a longer one as its unsigned value; a sign before "&"
// makes no number. Reading stops at the first other character; 0 when there is no number. Never fails:
// a magnitude beyond a double gives an infinity of that sign, one too small for a double gives 0.
double lenientNumber(std::string_view text);

// The whole text as a number: blanks only before and after it; optional sign; digits with an optional
// single "." and at least one digit; optional exponent (E, e, D or d, optional sign, at least one digit);
// or &H / &O with at least one digit, read as lenientNumber reads them. Nothing when the text is no
// number or its magnitude is beyond a double; a magnitude too small for a double reads as 0.
std::optional<double> strictNumber(std::string_view text);

// The strict number rounded half to even to 16 bits; nothing when no number or outside -32768..32767.
std::optional<int16_t> smallInteger(std::string_view text);

// Half to even. The caller passes a value whose rounding fits 32 bits; others are clamped to the 32-bit
// range and NaN gives 0.
int32_t roundToEven32(double value);

std::string wholeNumberText(int64_t value);

// At most 7 (Single) or 15 (Double) significant digits, no trailing zeros, "." as the decimal point,
// never "-0"; plain form from 1e-4 up to below 1e7 (Single) or 1e15 (Double), measured after rounding,
// scientific form outside it ("1.234568E+07", "1E-05": exponent sign always, at least two digits).
// NaN is written "0"; an infinity "inf" or "-inf", which no reading here takes for a number.
std::string singleText(float value);
std::string doubleText(double value);

} // namespace platform
