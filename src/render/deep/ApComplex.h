#pragma once
#include "base/deep/ApReal.h"

namespace kurbo::render::deep {

using kurbo::deep::ApReal;

// A complex number in arbitrary precision, both parts at the same precision.
struct ApComplex {
    ApReal re;
    ApReal im;
};

// The step z := z^2 + c on the parts z = x + i y, with xx, yy and xy the working numbers: the
// one sequence of roundings of the step, for ApReal and for the fixed-size number types alike,
// so that both give the same values. x and y are rounded to their precision at every operation.
template <class Real>
inline void SquareAddParts(Real& x, Real& y, const Real& cx, const Real& cy, Real& xx, Real& yy,
                           Real& xy) {
    Sqr(xx, x);
    Sqr(yy, y);
    Mul(xy, x, y);
    Sub(x, xx, yy);
    Add(x, x, cx);
    Mul2Exp(xy, xy, 1);
    Add(y, xy, cy);
}

// The step of the iteration, z := z^2 + c, in place at z's precision, with its working numbers
// made once: a loop of millions of steps allocates nothing.
class SquareAdd {
public:
    explicit SquareAdd(long bits)
        : m_xx(ApReal::withBits(bits)), m_yy(ApReal::withBits(bits)), m_xy(ApReal::withBits(bits)) {
    }

    void operator()(ApComplex& z, const ApComplex& c) {
        SquareAddParts(z.re, z.im, c.re, c.im, m_xx, m_yy, m_xy);
    }

private:
    ApReal m_xx;
    ApReal m_yy;
    ApReal m_xy;
};

} // namespace kurbo::render::deep
