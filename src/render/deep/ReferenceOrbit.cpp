#include "ReferenceOrbit.h"

#include "ApComplex.h"
#include "FloatExpConversion.h"
#include "base/deep/ApReal.h"
#include "base/deep/FixedReal.h"

#include <algorithm>
#include <cmath>

namespace kurbo::render::deep {

using kurbo::deep::ApReal;
using kurbo::deep::DecimalNumber;
using kurbo::deep::FixedReal;

namespace {

// The widest fixed-size number type of the orbit: 18 words, 1152 bits. Above it the library's
// own products win, which compute only the upper half of a long product.
constexpr int kMaxFixedWords = 18;

bool isTiny(const ApReal& value) {
    return !value.isZero() && value.exponent2() < -1021;
}

template <int L>
bool isTiny(const FixedReal<L>& value) {
    return !value.isZero() && value.e < -1021;
}

FloatExp nearestFloatExp(const ApReal& x) {
    return ToFloatExp(x);
}

// As ToFloatExp: the nearest 53 bits, +0 for zero of either sign.
template <int L>
FloatExp nearestFloatExp(const FixedReal<L>& x) {
    std::int64_t exponent = 0;
    const double m = x.toDouble2Exp(exponent);
    return m == 0.0 ? FloatExp{} : FloatExp{m, exponent};
}

// A zero of the precision of like: the working numbers of the loop.
ApReal zeroLike(const ApReal& like) {
    return ApReal::withBits(like.precision());
}

template <int L>
FixedReal<L> zeroLike(const FixedReal<L>&) {
    return {};
}

// The orbit of cx + i cy in the number type of cx and cy: every ApReal of one precision, or a
// FixedReal of the same bits, which round alike and so give the same orbit.
template <class Real>
bool iterate(ReferenceOrbit& orbit, const Real& cx, const Real& cy,
             const std::function<bool(double)>& progress) {
    Real x = zeroLike(cx), y = zeroLike(cx);
    Real xx = zeroLike(cx), yy = zeroLike(cx), xy = zeroLike(cx);
    // On the real axis the orbit stays real: its imaginary parts would be +0 at every step.
    const bool realAxis = cy.isZero();
    const std::int32_t depth = orbit.depth;

    orbit.z.reserve(std::size_t(depth) + 1);
    orbit.z.push_back({});
    for (std::int32_t n = 1; n <= depth; ++n) {
        if (realAxis) {
            Sqr(xx, x);
            Add(x, xx, cx);
        } else {
            SquareAddParts(x, y, cx, cy, xx, yy, xy);
        }
        ComplexDouble value{x.toDouble(), realAxis ? 0.0 : y.toDouble()};
        if (isTiny(x) || isTiny(y)) {
            const FloatExp re = nearestFloatExp(x);
            const FloatExp im = nearestFloatExp(y);
            value = {re.toDouble(), im.toDouble()};
            orbit.tiny.emplace_back(n, ComplexExp::fromParts(re, im));
        }
        orbit.z.push_back(value);
        if (value.re * value.re + value.im * value.im > 4.0) {
            orbit.escaped = true;
            break;
        }
        // Often enough that an end asked for is honoured within milliseconds at any
        // precision; beside 256 steps a call costs nothing.
        if (progress && (n & 255) == 0 && !progress(double(n) / double(depth)))
            return false;
    }
    orbit.z.shrink_to_fit();
    return true;
}

template <int L>
bool iterateFixed(ReferenceOrbit& orbit, const ApReal& cx, const ApReal& cy,
                  const std::function<bool(double)>& progress) {
    return iterate(orbit, kurbo::deep::ToFixedReal<L>(cx), kurbo::deep::ToFixedReal<L>(cy),
                   progress);
}

// The loop of the fixed-size type of exactly these words, if there is one.
template <int L = 1>
bool iterateFixedOf(std::int64_t words, ReferenceOrbit& orbit, const ApReal& cx, const ApReal& cy,
                    const std::function<bool(double)>& progress, bool& done) {
    if (words == L) {
        done = true;
        return iterateFixed<L>(orbit, cx, cy, progress);
    }
    if constexpr (L < kMaxFixedWords)
        return iterateFixedOf<L + 1>(words, orbit, cx, cy, progress, done);
    return false;
}

std::optional<ReferenceOrbit> compute(const DecimalNumber& reText, const DecimalNumber& imText,
                                      std::int32_t depth, std::int64_t precisionBits,
                                      const std::function<bool(double)>& progress,
                                      bool fixedTypes) {
    const std::int64_t precision = std::max<std::int64_t>(precisionBits, 64);
    ReferenceOrbit orbit;
    orbit.depth = depth;
    orbit.precisionBits = precision;
    const long bits = long(precision);
    ApReal cx = ApReal::withBits(bits), cy = ApReal::withBits(bits);
    ReadDecimal(cx, reText);
    ReadDecimal(cy, imText);
    if (fixedTypes && precision % 64 == 0) {
        bool done = false;
        const bool finished = iterateFixedOf(precision / 64, orbit, cx, cy, progress, done);
        if (done)
            return finished ? std::optional(std::move(orbit)) : std::nullopt;
    }
    if (!iterate(orbit, cx, cy, progress))
        return std::nullopt;
    return orbit;
}

} // namespace

std::int64_t OrbitPrecision(const DecimalNumber& width) {
    // A pixel's point moves by about 2^-precision * |Z|^2 (at most 4) for every rounding of the
    // orbit, which the pixel follows; 2^20 pixels across at most, and 64 bits below the pixel
    // keep even ten million of those moves far below a millionth of a pixel.
    constexpr std::int64_t kMarginBits = 2 + 20 + 64;
    const std::int64_t widthBits =
        width.zero ? 0 : std::int64_t(std::ceil(-double(width.leadingPower) * 3.3219280948873623));
    const std::int64_t bits = std::max<std::int64_t>(widthBits, 0) + kMarginBits;
    return std::max<std::int64_t>(128, (bits + 63) / 64 * 64);
}

std::optional<ReferenceOrbit> ComputeReferenceOrbit(const DecimalNumber& reText,
                                                    const DecimalNumber& imText, std::int32_t depth,
                                                    std::int64_t precisionBits,
                                                    const std::function<bool(double)>& progress) {
    return compute(reText, imText, depth, precisionBits, progress, true);
}

std::optional<ReferenceOrbit>
ComputeReferenceOrbitWithApReal(const DecimalNumber& reText, const DecimalNumber& imText,
                                std::int32_t depth, std::int64_t precisionBits,
                                const std::function<bool(double)>& progress) {
    return compute(reText, imText, depth, precisionBits, progress, false);
}

} // namespace kurbo::render::deep
