#include "view/RubberGeometry.h"

#include "view/NavigationFormulas.h"

#include <cmath>

namespace kurbo::view {

namespace {

constexpr double minimumBoxPixels = 5;

double sign(double value) {
    if (value > 0)
        return 1;
    if (value < 0)
        return -1;
    return 0;
}

// Equal bounds, or bounds that cannot be compared, give no picture to compute.
bool coincide(double a, double b) {
    return a == b || std::isnan(a) || std::isnan(b);
}

} // namespace

double MinDouble(double a, double b) {
    return a < b ? a : b;
}

double RubberCornerY(double startX, double startY, double x, double y, double clientWidth,
                     double clientHeight) {
    if (clientWidth == 0)
        return startY;
    const double s = sign(y - startY);
    return std::abs(x - startX) * s / clientWidth * clientHeight + startY;
}

RubberSelection SelectRegion(double startX, double startY, double x, double y, double clientWidth,
                             double clientHeight, double pictureWidth, const Ausschnitt& current) {
    RubberSelection selection{SelectionOutcome::TooSmallSilent};
    // Without a client area or a picture there is no box to speak of, and no division to make.
    if (clientWidth == 0 || pictureWidth == 0)
        return selection;

    const double c = std::abs(startX - x);
    // Divide first, then multiply: the other order can put d on the other side of the limit.
    const double d = c / clientWidth * clientHeight;
    selection.c = c;
    selection.d = d;
    if (c < minimumBoxPixels || d < minimumBoxPixels)
        return selection;

    selection.stopY = RubberCornerY(startX, startY, x, y, clientWidth, clientHeight);
    selection.left = static_cast<float>(MinDouble(startX, x));
    selection.top = static_cast<float>(MinDouble(startY, selection.stopY));

    // The box's corner enters as the single-precision value it is held in.
    const double left = selection.left;
    const double top = selection.top;
    const Ausschnitt region = formulas::BoxRegion(current, left, top, c, d, pictureWidth);

    // A bound beyond the range of doubles would give no picture either; it is refused like
    // coinciding bounds rather than handed on to the renderer.
    const bool finite = std::isfinite(region.RealMin) && std::isfinite(region.RealMax) &&
                        std::isfinite(region.ImagMin) && std::isfinite(region.ImagMax);
    if (coincide(region.RealMin, region.RealMax) || coincide(region.ImagMax, region.ImagMin) ||
        !finite) {
        selection.outcome = SelectionOutcome::TooSmallMessage;
        return selection;
    }

    selection.outcome = SelectionOutcome::Selected;
    selection.region = region;
    return selection;
}

} // namespace kurbo::view
