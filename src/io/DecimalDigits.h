#pragma once
#include <string>

namespace kurbo::io {

// A finite double rounded to a number of significant decimal digits, as the digit string
// d1 d2 d3 ... with value d1.d2d3... × 10^exponent. Trailing zeros are dropped; a zero has no
// digits at all. Shared by the number text and the dialog's display form so that both show
// the same 15 digits of a value.
struct DecimalDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The value must be finite; significant must be 1 to 17. The digits are rounded to nearest,
// except where that would leave the range of a double: there they are cut, so the text of
// the largest double reads back as a finite value.
DecimalDigits SignificantDigits(double value, int significant);

} // namespace kurbo::io
