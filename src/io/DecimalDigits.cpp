#include "io/DecimalDigits.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace kurbo::io {

namespace {

DecimalDigits roundedDigits(double value, int significant) {
    DecimalDigits result;
    // Scientific form with a fixed precision rounds the exact binary value correctly, and
    // std::to_chars never consults the locale.
    char buffer[40];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::scientific, significant - 1);
    const char* position = buffer;
    const char* const end = written.ptr;
    if (*position == '-') {
        result.negative = true;
        ++position;
    }
    for (; position != end && *position != 'e'; ++position) {
        if (*position != '.') {
            result.digits += *position;
        }
    }
    if (position != end) {
        ++position;
        if (*position == '+') {
            ++position;
        }
        std::from_chars(position, end, result.exponent);
    }
    return result;
}

void dropTrailingZeros(DecimalDigits& result) {
    while (!result.digits.empty() && result.digits.back() == '0') {
        result.digits.pop_back();
    }
    if (result.digits.empty()) {
        result.exponent = 0;
        result.negative = false;
    }
}

// Whether the digits, read as a decimal number, lie beyond the largest double.
bool overflows(const DecimalDigits& decimal) {
    std::string text = decimal.digits.substr(0, 1) + "." + decimal.digits.substr(1) + "e" +
                       std::to_string(decimal.exponent);
    double back = 0.0;
    const auto read = std::from_chars(text.data(), text.data() + text.size(), back);
    return read.ec == std::errc::result_out_of_range || std::isinf(back);
}

} // namespace

DecimalDigits SignificantDigits(double value, int significant) {
    assert(std::isfinite(value) && significant >= 1 && significant <= 17);
    DecimalDigits result = roundedDigits(value, significant);
    // Just below the largest double, rounding up to fewer digits can leave the range of a
    // double, and such a text would read back as infinity. There the digits are cut instead,
    // so every finite value keeps a text that reads back as a finite neighbour.
    if (result.exponent >= 308 && overflows(result)) {
        result = roundedDigits(value, 17);
        result.digits.resize(static_cast<std::size_t>(significant));
    }
    dropTrailingZeros(result);
    return result;
}

} // namespace kurbo::io
