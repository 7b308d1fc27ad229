#include "PrintScale.h"

#include <cmath>
#include <limits>

namespace kurbo::io {

namespace {

// The product of two measurements in 32-bit integer arithmetic, or nothing when it would
// overflow.
std::optional<std::int32_t> product(std::int32_t a, std::int32_t b) {
    const std::int64_t p = std::int64_t(a) * b;
    if (p > std::numeric_limits<std::int32_t>::max() ||
        p < std::numeric_limits<std::int32_t>::min())
        return std::nullopt;
    return std::int32_t(p);
}

} // namespace

std::optional<PrintTarget> ComputePrintTarget(const PrintMeasurements& m) {
    const auto acrossPage = product(m.printerDpiX, m.pageWidthMm);
    const auto acrossPicture = product(m.screenDpiX, m.pictureWidthMm);
    const auto downPage = product(m.printerDpiY, m.pageHeightMm);
    const auto downPicture = product(m.screenDpiY, m.pictureHeightMm);
    if (!acrossPage || !acrossPicture || !downPage || !downPicture)
        return std::nullopt;
    if (*acrossPicture <= 0 || *downPicture <= 0 || *acrossPage <= 0 || *downPage <= 0)
        return std::nullopt;
    const double across = double(*acrossPage) / double(*acrossPicture);
    const double down = double(*downPage) / double(*downPicture);
    PrintTarget t;
    t.factor = across < down ? across : down;
    const double width = std::floor(t.factor * m.pictureWidthPx);
    const double height = std::floor(t.factor * m.pictureHeightPx);
    // Only a device with absurd answers gets here, but converting such a size would be
    // undefined.
    constexpr double limit = std::numeric_limits<std::int32_t>::max();
    if (!(width <= limit && height <= limit))
        return std::nullopt;
    t.width = std::int32_t(width);
    t.height = std::int32_t(height);
    return t;
}

} // namespace kurbo::io
