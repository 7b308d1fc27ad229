#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kurbo::io {

// Reads the number at the start of a text the way the parameter dialog's boxes are read.
//
// Blanks, tabs, line feeds and carriage returns are ignored wherever they stand, so the grouped
// display form "0.123 456 7" reads as 0.1234567. A number is an optional sign, digits with at
// most one "." as the point, then an optional exponent: E or D in either case, an optional sign
// and digits. Reading stops at the first character that does not fit; the comma is not a
// point, so "1,5" reads as 1. An exponent letter without digits after it is not part of the
// number ("1e" reads as 1).
//
// The result is the correctly rounded double of the decimal text, however many digits it has,
// in time linear in the length of the text and with bounded memory. A value beyond the range
// of a double reads as an infinity of its sign ("1E400"), and one too small for the smallest
// denormal reads as a zero of its sign. Callers that store a value must refuse non-finite
// results themselves; this reader does not know which values a caller can use.
struct NumberScan {
    // Empty when the text has no digit before the exponent: "", "-", ".", "E5", "abc".
    std::optional<double> value;
    // How many characters of the text the number took, with the ignored characters around it.
    // The character after them is the first that did not fit; an exponent letter without
    // digits is not counted.
    std::size_t consumed = 0;
};

NumberScan ScanNumber(std::string_view text);

// The number at the start of a text, read by the same rules, as a decimal text that keeps
// every digit: "-0.<digits>e<exponent>" ("0" or "-0" for a zero), for a reader in more than
// double precision. Nothing when the text has no number.
std::optional<std::string> ScanDecimalText(std::string_view text);

// The number at the start of the text; a text without a number reads as 0.
double ReadNumber(std::string_view text);

// The same, but says whether there was a number at all.
std::optional<double> ReadNumberIfAny(std::string_view text);

} // namespace kurbo::io
