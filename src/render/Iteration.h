#pragma once
#include <cstdint>

namespace kurbo::render {

// Steps of z <- z*z + c, starting at z = c, until |z|^2 > 4 (strict): the number of steps
// done, 0 to n. The result of the last allowed step is never tested. Plain IEEE double
// arithmetic without fused multiply-add, so every front end gets the same counts.
std::int32_t Iterate(double cr, double ci, std::int32_t n);

// The colour index of a point: rechentiefe - Iterate(...), 0 for points taken to belong to
// the set. rechentiefe must lie in 1..32766 so that the index fits its 16-bit type.
std::int16_t CalcPixel(double punktReal, double punktImag, std::int32_t rechentiefe);

} // namespace kurbo::render
