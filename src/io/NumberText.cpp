/*
 * Turns doubles, digits already rounded and 32-bit integers into text. For a double, nan and the
 * infinities are answered at once; any other value is rounded to 15 significant digits and passed
 * to NumberTextOf, which picks the layout from the decimal exponent. Every path ends in withBlank.
 */
#include "io/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

#include "io/DecimalDigits.h"

namespace kurbo::io {

namespace {

std::string withBlank(std::string text, bool negative, Blank blank) {
    if (blank == Blank::With && !negative) {
        text.insert(text.begin(), ' ');
    }
    return text;
}

std::string exponentText(int exponent) {
    std::string text = exponent < 0 ? "E-" : "E+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) {
        text += '0';
    }
    text += std::to_string(magnitude);
    return text;
}

} // namespace

std::string NumberText(double value, Blank blank) {
    if (std::isnan(value)) {
        return withBlank("nan", false, blank);
    }
    if (std::isinf(value)) {
        return withBlank(value < 0 ? "-inf" : "inf", value < 0, blank);
    }
    return NumberTextOf(SignificantDigits(value, 15), blank);
}

std::string NumberTextOf(const DecimalDigits& decimal, Blank blank) {
    if (decimal.digits.empty()) {
        return withBlank("0", false, blank);
    }

    std::string text = decimal.negative ? "-" : "";
    const std::string& digits = decimal.digits;
    const int exponent = decimal.exponent;
    if (exponent < -4 || exponent >= 15) {
        text += digits[0];
        if (digits.size() > 1) {
            text += '.';
            text.append(digits, 1);
        }
        text += exponentText(exponent);
    } else if (exponent < 0) {
        text += '.';
        // The first digit stands -exponent places after the point: digits 25 at exponent -3 get
        // two zeros and become .0025.
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    } else {
        // At exponent 2 the digit 5 is padded to 500, while 12345 is split into 123.45.
        const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= integerDigits) {
            text += digits;
            text.append(integerDigits - digits.size(), '0');
        } else {
            text.append(digits, 0, integerDigits);
            text += '.';
            text.append(digits, integerDigits);
        }
    }
    return withBlank(std::move(text), decimal.negative, blank);
}

std::string NumberText(std::int32_t value, Blank blank) {
    // The longest value, -2147483648, takes 11 characters. to_chars writes no terminator, so
    // result.ptr marks where the text ends.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return withBlank(std::string(buffer, result.ptr), value < 0, blank);
}

} // namespace kurbo::io
