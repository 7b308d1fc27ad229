#pragma once
#include <cstdint>
#include <optional>

namespace kurbo::io {

// What a print job measures: the printer's resolution and printable page in millimetres, the
// screen's resolution, and the picture in millimetres and in pixels.
struct PrintMeasurements {
    std::int32_t printerDpiX = 0;
    std::int32_t printerDpiY = 0;
    std::int32_t pageWidthMm = 0;
    std::int32_t pageHeightMm = 0;
    std::int32_t screenDpiX = 0;
    std::int32_t screenDpiY = 0;
    std::int32_t pictureWidthMm = 0;
    std::int32_t pictureHeightMm = 0;
    std::int32_t pictureWidthPx = 0;
    std::int32_t pictureHeightPx = 0;
};

// The picture's size on the page in printer pixels.
struct PrintTarget {
    double factor = 0.0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Scales the picture by one factor to the largest size that fits the page: the smaller of
// the factor that makes it as wide as the page and the one that makes it as high, each formed
// as a quotient of two integer products, the target size rounded down. A picture narrower or
// lower than half a millimetre, or a device that reports no size, gives nothing to print.
std::optional<PrintTarget> ComputePrintTarget(const PrintMeasurements& m);

} // namespace kurbo::io
