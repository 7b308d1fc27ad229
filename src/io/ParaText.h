#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace kurbo::io {

// The display form of a region or depth box of the parameter dialog: the text is read with the
// number reader and written back as "###0.### ### ### ###" in the given locale's decimal
// separator, then the first "," becomes "." (or goes away when it ends the text). So a
// decimal-comma locale shows 1234.5678 as "1234.567 8" and 5 as "5", while a decimal-point
// locale keeps the point of a whole number ("5."). The result reads back with the number
// reader as the value shown.
//
// The value is first rounded to the 15 significant digits that the number text keeps, so no
// binary noise of a double appears among the decimals; the decimals are then rounded to 12
// places, a tie going to the even digit as every rounding in this program does.
//
// A value that shows as zero has no minus sign, whatever its sign was (-1E-13 shows as "0"):
// a "-0" would be read back as the same zero and only looks like a different number.
// Large values show their integer part in full, trailing zeros after the 15 digits
// (1E300 gives a 1 and 300 zeros, at most 309 digits for any double). A text that reads as an
// infinity ("1E400") is returned as given, since no digits could show it; the dialog must
// refuse it when it reads the box again.
std::string FormatParaText(std::string_view text, char decimalSeparator);

// The last steps of the display form, shared with the form in more decimals: the sign (none
// for a value that shows as zero), the integer part, the separator, the decimals (already
// rounded to at most `places`, trailing zeros dropped here) in groups of three with one blank
// between the groups, trailing blanks removed and the first "," made a "." (or removed when
// it ends the text).
std::string LayOutParaText(bool negative, const std::string& integerPart, std::string decimals,
                           char decimalSeparator, std::size_t places);

} // namespace kurbo::io
