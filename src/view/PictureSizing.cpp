#include "PictureSizing.h"

#include <cmath>

namespace kurbo::view {

std::optional<PictureSize> FitPictureToRegion(const Ausschnitt& r, double clientWidth,
                                              double clientHeight, double screenHeight) {
    const double realExtent = r.RealMax - r.RealMin;
    const double imagExtent = r.ImagMax - r.ImagMin;
    if (realExtent == 0.0 || imagExtent == 0.0 || !std::isfinite(realExtent) ||
        !std::isfinite(imagExtent))
        return std::nullopt;
    PictureSize size{clientWidth, std::fabs(imagExtent / realExtent * clientWidth)};
    if (size.height > 0.8 * screenHeight)
        size = {std::fabs(realExtent / imagExtent * clientHeight), clientHeight};
    return size;
}

} // namespace kurbo::view
