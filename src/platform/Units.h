#pragma once
#include "base/Rounding.h"

namespace kurbo::platform {

// The program lays out windows in twips (1/1440 inch) and measures printed pictures in
// millimetres; both turn into pixels through a resolution in dots per inch.
inline constexpr double TwipsPerInch = 1440.0;
inline constexpr double MillimetresPerInch = 25.4;

// Whole pixels for a length in twips, rounded to the nearest pixel (halves to even).
inline int TwipsToPixels(double twips, double dpi) {
    return static_cast<int>(RoundHalfEvenToInt(twips * dpi / TwipsPerInch));
}

inline double PixelsToTwips(double pixels, double dpi) {
    return pixels * TwipsPerInch / dpi;
}

} // namespace kurbo::platform
