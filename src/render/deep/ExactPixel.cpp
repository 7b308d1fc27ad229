#include "ExactPixel.h"

#include "Mpfr.h"

namespace kurbo::deep {

namespace {

void setCoordinate(mpfr_ptr target, const DecimalNumber& centre, FloatExp step, double offset,
                   mpfr_ptr scratch) {
    mpfr_set_str(target, centre.text.c_str(), 10, MPFR_RNDN);
    mpfr_set_d(scratch, step.m, MPFR_RNDN);
    mpfr_mul_2si(scratch, scratch, long(step.e), MPFR_RNDN);
    mpfr_mul_d(scratch, scratch, offset, MPFR_RNDN);
    mpfr_add(target, target, scratch, MPFR_RNDN);
}

} // namespace

std::int32_t IterateExact(const DeepView& view, std::int32_t x, std::int32_t y,
                          std::int64_t precisionBits) {
    const FloatExp step = PixelStep(view.width, view.w);
    Mpfr cr(precisionBits), ci(precisionBits), zr(precisionBits), zi(precisionBits);
    Mpfr xx(precisionBits), yy(precisionBits), sum(precisionBits), scratch(precisionBits);
    setCoordinate(cr, view.re, step, double(x) - double(view.w) / 2.0, scratch);
    setCoordinate(ci, view.im, step, double(view.h) / 2.0 - double(y), scratch);
    const std::int32_t n = view.depth;
    mpfr_set(zr, cr, MPFR_RNDN);
    mpfr_set(zi, ci, MPFR_RNDN);
    for (std::int32_t m = 0; m < n; ++m) {
        mpfr_sqr(xx, zr, MPFR_RNDN);
        mpfr_sqr(yy, zi, MPFR_RNDN);
        mpfr_add(sum, xx, yy, MPFR_RNDN);
        if (mpfr_cmp_ui(sum, 4) > 0)
            return m;
        // z <- z^2 + c, the cross term from z before the step.
        mpfr_mul(zi, zi, zr, MPFR_RNDN);
        mpfr_mul_2ui(zi, zi, 1, MPFR_RNDN);
        mpfr_add(zi, zi, ci, MPFR_RNDN);
        mpfr_sub(zr, xx, yy, MPFR_RNDN);
        mpfr_add(zr, zr, cr, MPFR_RNDN);
    }
    return n;
}

} // namespace kurbo::deep
