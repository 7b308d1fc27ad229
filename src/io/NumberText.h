#pragma once
#include <cstdint>
#include <string>

#include "io/DecimalDigits.h"

namespace kurbo::io {

// Whether a number text starts with a blank where a minus sign would stand.
enum class Blank { With, Without };

// The text form in which numbers are written into the parameter dialog's boxes and into
// parameter files. It never depends on the machine's locale: the point is always ".".
//
// A double is written with at most 15 significant digits, rounded to nearest (ties to even
// on the exact binary value), without trailing zeros and without a point for a whole value.
// Below magnitude 1 there is no digit before the point (.5, -.25). Below magnitude 0.0001, and
// from 1E15 on, the mantissa is followed by "E", a sign and at least two exponent digits
// (1E-05, -2.5E+20). Which form applies is decided on the rounded value, so 999999999999999.5
// becomes 1E+15 and 0.00009999999999999999 becomes .0001.
// The one exception is the top of the range: where rounding up would give a text beyond the
// largest double, which reads as infinity, the digits are cut instead (1.79769313486231E+308),
// so every finite value is written as a text that reads back finite.
//
// Negative zero is written as 0 (with Blank::With as " 0"): a sign in front of a zero would
// only confuse. Non-finite values should never get this far, but they must not crash: they
// are written as "inf", "-inf" and "nan", which the number reader does not take for numbers.
std::string NumberText(double value, Blank blank);

// The same form for digits already rounded (to any number of them): the form is chosen on the
// rounded value as above.
std::string NumberTextOf(const DecimalDigits& decimal, Blank blank);

// A 32-bit integer in decimal, with "-" when negative.
std::string NumberText(std::int32_t value, Blank blank);

} // namespace kurbo::io
