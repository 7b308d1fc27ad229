#pragma once
#include "view/Navigation.h"

#include <optional>

namespace kurbo::view::formulas {

// The formulas of the view commands, written once for any number type with the arithmetic of
// doubles (double itself, and the arbitrary-precision numbers of the deep zoom): each step is
// one operation, rounded, in the order written here, so both evaluate the same formulas in the
// same order. R is a region of four such numbers (RealMin, RealMax, ImagMin, ImagMax).

// Each zoom computes the new minimum first and the new maximum from it, which is why the extent
// changes by 0.81, 1.21 or 9 rather than by 0.8, 1.2 or 5.
template <class T>
void ZoomIn(T& min, T& max) {
    min = min + (max - min) / 10.0;
    max = max - (max - min) / 10.0;
}

template <class T>
void ZoomOut(T& min, T& max) {
    min = min - (max - min) / 10.0;
    max = max + (max - min) / 10.0;
}

template <class T>
void ZoomOutStark(T& min, T& max) {
    min = min - (max - min) * 2.0;
    max = max + (max - min) * 2.0;
}

// A pan moves both bounds by the same half extent, taken before either changes, so the extent
// stays as it is.
template <class T>
void PanTowardsLarger(T& min, T& max) {
    const T h = (max - min) / 2.0;
    min = min + h;
    max = max + h;
}

template <class T>
void PanTowardsSmaller(T& min, T& max) {
    const T h = (max - min) / 2.0;
    min = min - h;
    max = max - h;
}

// A command of the view menu applied to a region, real axis first.
template <class R>
void Apply(Navigation command, R& next) {
    switch (command) {
    case Navigation::ZoomIn:
        ZoomIn(next.RealMin, next.RealMax);
        ZoomIn(next.ImagMin, next.ImagMax);
        break;
    case Navigation::ZoomOut:
        ZoomOut(next.RealMin, next.RealMax);
        ZoomOut(next.ImagMin, next.ImagMax);
        break;
    case Navigation::ZoomOutStark:
        ZoomOutStark(next.RealMin, next.RealMax);
        ZoomOutStark(next.ImagMin, next.ImagMax);
        break;
    case Navigation::Oben:
        PanTowardsLarger(next.ImagMin, next.ImagMax);
        break;
    case Navigation::Links:
        PanTowardsSmaller(next.RealMin, next.RealMax);
        break;
    case Navigation::Rechts:
        PanTowardsLarger(next.RealMin, next.RealMax);
        break;
    case Navigation::Unten:
        PanTowardsSmaller(next.ImagMin, next.ImagMax);
        break;
    }
}

// The factor by which a zoom scales the extent; nothing for a command that is no zoom.
inline std::optional<double> ZoomFactor(Navigation zoom) {
    switch (zoom) {
    case Navigation::ZoomIn:
        return 0.81;
    case Navigation::ZoomOut:
        return 1.21;
    case Navigation::ZoomOutStark:
        return 9.0;
    default:
        return std::nullopt;
    }
}

// The wheel's zoom about pixel (x, y) of a picture pictureWidth wide (see ZoomAt).
template <class R>
R ZoomAbout(const R& current, double x, double y, int pictureWidth, double factor) {
    const auto step = (current.RealMax - current.RealMin) / double(pictureWidth);
    const auto p = current.RealMin + x * step;
    const auto q = current.ImagMax - y * step;
    return R{p - (p - current.RealMin) * factor, p + (current.RealMax - p) * factor,
             q - (q - current.ImagMin) * factor, q + (current.ImagMax - q) * factor};
}

// The region of a band's box (left, top, c, d in pixels) through the pixel step span / w of the
// last render, with ImagMax at the top row (see SelectRegion).
template <class R>
R BoxRegion(const R& current, double left, double top, double c, double d, double w) {
    const auto span = current.RealMax - current.RealMin;
    R region = current;
    region.RealMin = left * span / w + current.RealMin;
    region.RealMax = span * c / w + region.RealMin;
    region.ImagMax = current.ImagMax - top * span / w;
    region.ImagMin = region.ImagMax - span * d / w;
    return region;
}

} // namespace kurbo::view::formulas
