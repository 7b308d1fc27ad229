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

std::optional<FittedWindow> FitWindowToRegion(const Ausschnitt& region, double clientWidth,
                                              double clientHeight, double screenHeight,
                                              const WindowLimits& limits) {
    const auto fitted = FitPictureToRegion(region, clientWidth, clientHeight, screenHeight);
    if (!fitted)
        return std::nullopt;
    PictureSize picture = *fitted;
    if (picture.width > limits.maxPictureWidth && limits.maxPictureWidth > 0.0) {
        // Both sides by one factor, so the region keeps its shape.
        const double factor = limits.maxPictureWidth / picture.width;
        picture = {limits.maxPictureWidth, picture.height * factor};
    }
    // A region far wider than high, or the other way round, rounds to no pixel on its short
    // side; a picture of no rows or columns cannot be drawn, and a window of no height is
    // withdrawn by the window system.
    picture.width = std::max(picture.width, limits.pixelWidth);
    picture.height = std::max(picture.height, limits.pixelHeight);
    const PictureSize client{std::max(picture.width, limits.minClientWidth), picture.height};
    return FittedWindow{picture, client};
}

} // namespace kurbo::view
