#include "Iteration.h"

namespace kurbo::render {

std::int32_t Iterate(double cr, double ci, std::int32_t n) {
    double zr = cr;
    double zi = ci;
    double xx = zr * zr;
    double yy = zi * zi;
    if (xx + yy > 4.0)
        return 0;
    std::int32_t k = n;
    for (;;) {
        // The cross term uses zr from before the step; the squares serve both the test just
        // made and this step.
        zi = 2.0 * (zr * zi) + ci;
        zr = (xx - yy) + cr;
        --k;
        if (k <= 0)
            return n - k;
        xx = zr * zr;
        yy = zi * zi;
        if (xx + yy > 4.0)
            return n - k;
    }
}

std::int16_t CalcPixel(double punktReal, double punktImag, std::int32_t rechentiefe) {
    return static_cast<std::int16_t>(rechentiefe - Iterate(punktReal, punktImag, rechentiefe));
}

} // namespace kurbo::render
