#include "view/Navigation.h"

#include <cmath>

namespace kurbo::view {

namespace {

bool isFinite(const Ausschnitt& region) {
    return std::isfinite(region.RealMin) && std::isfinite(region.RealMax) &&
           std::isfinite(region.ImagMin) && std::isfinite(region.ImagMax);
}

// The renderer divides the real extent into pixels, so it must be a finite double as well as
// its bounds; bounds near -1E308 and 1E308 are each finite while their distance is not.
bool hasFiniteExtent(const Ausschnitt& region) {
    return std::isfinite(region.RealMax - region.RealMin) &&
           std::isfinite(region.ImagMax - region.ImagMin);
}

// Each zoom computes the new minimum first and the new maximum from it, which is why the extent
// changes by 0.81, 1.21 or 9 rather than by 0.8, 1.2 or 5.
void zoomIn(double& min, double& max) {
    min = min + (max - min) / 10;
    max = max - (max - min) / 10;
}

void zoomOut(double& min, double& max) {
    min = min - (max - min) / 10;
    max = max + (max - min) / 10;
}

void zoomOutStark(double& min, double& max) {
    min = min - (max - min) * 2;
    max = max + (max - min) * 2;
}

// A pan moves both bounds by the same half extent, taken before either changes, so the extent
// stays as it is.
void panTowardsLarger(double& min, double& max) {
    const double h = (max - min) / 2;
    min = min + h;
    max = max + h;
}

void panTowardsSmaller(double& min, double& max) {
    const double h = (max - min) / 2;
    min = min - h;
    max = max - h;
}

std::optional<Ausschnitt> accepted(const Ausschnitt& next, const Ausschnitt& current) {
    if (!isFinite(next) || !hasFiniteExtent(next) || next.RealMin == next.RealMax ||
        next.ImagMin == next.ImagMax || next == current)
        return std::nullopt;
    return next;
}

} // namespace

std::optional<Ausschnitt> Navigate(Navigation command, const Ausschnitt& current) {
    if (!isFinite(current))
        return std::nullopt;

    Ausschnitt next = current;
    switch (command) {
    case Navigation::ZoomIn:
        zoomIn(next.RealMin, next.RealMax);
        zoomIn(next.ImagMin, next.ImagMax);
        break;
    case Navigation::ZoomOut:
        zoomOut(next.RealMin, next.RealMax);
        zoomOut(next.ImagMin, next.ImagMax);
        break;
    case Navigation::ZoomOutStark:
        zoomOutStark(next.RealMin, next.RealMax);
        zoomOutStark(next.ImagMin, next.ImagMax);
        break;
    case Navigation::Oben:
        panTowardsLarger(next.ImagMin, next.ImagMax);
        break;
    case Navigation::Links:
        panTowardsSmaller(next.RealMin, next.RealMax);
        break;
    case Navigation::Rechts:
        panTowardsLarger(next.RealMin, next.RealMax);
        break;
    case Navigation::Unten:
        panTowardsSmaller(next.ImagMin, next.ImagMax);
        break;
    }

    return accepted(next, current);
}

std::optional<Ausschnitt> ZoomAt(Navigation zoom, const Ausschnitt& current, double x, double y,
                                 int pictureWidth) {
    if (!isFinite(current) || pictureWidth <= 0)
        return std::nullopt;
    double factor = 0.0;
    switch (zoom) {
    case Navigation::ZoomIn:
        factor = 0.81;
        break;
    case Navigation::ZoomOut:
        factor = 1.21;
        break;
    case Navigation::ZoomOutStark:
        factor = 9.0;
        break;
    default:
        return std::nullopt;
    }
    const double step = (current.RealMax - current.RealMin) / pictureWidth;
    const double p = current.RealMin + x * step;
    const double q = current.ImagMax - y * step;
    const Ausschnitt next{p - (p - current.RealMin) * factor, p + (current.RealMax - p) * factor,
                          q - (q - current.ImagMin) * factor, q + (current.ImagMax - q) * factor};
    return accepted(next, current);
}

} // namespace kurbo::view
