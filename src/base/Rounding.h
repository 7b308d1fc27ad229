#pragma once
#include <cmath>
#include <cstdint>

namespace kurbo {

// Every conversion from a floating-point value to an integer in this program rounds to the
// nearest integer with halves going to the even neighbour (2.5 gives 2, 3.5 gives 4).
// std::nearbyint does exactly that in the default rounding mode, which nothing here changes.
inline double RoundHalfEven(double value) {
    return std::nearbyint(value);
}

// The same rounding, for a value the caller knows to lie within the 64-bit range.
inline std::int64_t RoundHalfEvenToInt(double value) {
    return static_cast<std::int64_t>(std::nearbyint(value));
}

} // namespace kurbo
