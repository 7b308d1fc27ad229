#pragma once
#include "FloatExp.h"
#include "base/deep/DecimalNumber.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace kurbo::render::deep {

// The orbit of the centre C of a deep view, Z_0 = 0, Z_(n+1) = Z_n^2 + C, computed in binary
// arbitrary precision at a precision chosen from the view's width alone, every step rounded to
// nearest, and kept as the nearest double of every computed value (per part). Z_1 = C is the
// first point the viewer's count tests. The orbit ends at the first value with |Z|^2 > 4
// (escaped) or at Z_depth.
//
// The computed orbit is not the exact orbit of the decimal centre: each step rounds, and where
// the orbit is chaotic (the real needle, say) the roundings grow until the two have nothing in
// common. It need not be: a pixel follows the computed orbit by perturbation, and the roundings
// then act on the pixel as a change of its point by about 2^-precision per step, which the
// precision keeps far below a millionth of a pixel. Because the precision is a function of the
// width, a picture and the frame of a sequence at the same width get the same orbit.
struct ReferenceOrbit {
    std::vector<ComplexDouble> z; // Z_0 .. Z_last, each part rounded to the nearest double
    // The values whose parts lie below the double's normal range, in the exact rounding of
    // their 53-bit mantissas with exponents of their own: (index, value).
    std::vector<std::pair<std::int32_t, ComplexExp>> tiny;
    std::int32_t depth = 0;
    bool escaped = false;
    std::int64_t precisionBits = 0;

    std::int32_t last() const { return std::int32_t(z.size()) - 1; }
};

// The precision of the orbit of views of this width: the bits of 1 / width, the bits of the
// widest picture's pixels and a margin, rounded up to whole machine words. Views whose widths
// fall into one band of 64 bits share their orbit.
std::int64_t OrbitPrecision(const kurbo::deep::DecimalNumber& width);

// Computes the orbit of re + i im up to depth steps at precisionBits (a multiple of 64, as
// OrbitPrecision gives). progress, if given, gets the share done (0..1) now and then and ends
// the work by returning false; the result is then nothing. Up to 1152 bits the steps are taken
// in numbers of a fixed size that round exactly as ApReal does: the same orbit, up to three
// times sooner.
std::optional<ReferenceOrbit>
ComputeReferenceOrbit(const kurbo::deep::DecimalNumber& re, const kurbo::deep::DecimalNumber& im,
                      std::int32_t depth, std::int64_t precisionBits,
                      const std::function<bool(double)>& progress = {});

// The same orbit with every step in ApReal, at any precision: the yardstick of the fixed-size
// numbers, which must give it bit for bit.
std::optional<ReferenceOrbit> ComputeReferenceOrbitWithApReal(
    const kurbo::deep::DecimalNumber& re, const kurbo::deep::DecimalNumber& im, std::int32_t depth,
    std::int64_t precisionBits, const std::function<bool(double)>& progress = {});

} // namespace kurbo::render::deep
