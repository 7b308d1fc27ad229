#include "io/DecimalDigits.h"

#include <cassert>
#include <charconv>
#include <cmath>

namespace kurbo::io {

DecimalDigits SignificantDigits(double value, int significant) {
    assert(std::isfinite(value) && significant >= 1 && significant <= 17);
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
    while (!result.digits.empty() && result.digits.back() == '0') {
        result.digits.pop_back();
    }
    if (result.digits.empty()) {
        result.exponent = 0;
        result.negative = false;
    }
    return result;
}

} // namespace kurbo::io
