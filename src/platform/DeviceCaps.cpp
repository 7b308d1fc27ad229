#include "DeviceCaps.h"

#include "base/Rounding.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QScreen>
#include <QWidget>

namespace kurbo::platform {

namespace {

int rounded(double value) {
    return int(RoundHalfEvenToInt(value));
}

} // namespace

std::unique_ptr<DeviceCaps> MakeScreenCaps(const QWidget* onScreenOf) {
    const QScreen* screen = onScreenOf ? onScreenOf->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        return std::make_unique<FixedDeviceCaps>(-1, 0);
    }
    // Qt paints in true colour on every display it supports, so no palette is ever reported.
    return std::make_unique<FixedDeviceCaps>(
        -1, 0, rounded(screen->logicalDotsPerInchX()), rounded(screen->logicalDotsPerInchY()),
        rounded(screen->physicalSize().width()), rounded(screen->physicalSize().height()));
}

std::unique_ptr<DeviceCaps> MakePaintDeviceCaps(const QPaintDevice* device) {
    Q_ASSERT(device);
    // Only devices of 8 bits or fewer per pixel have a palette, of 2^depth entries.
    const int depth = device->depth();
    const bool indexed = depth > 0 && depth <= 8;
    // For a printer Qt measures the printable area of the page, not the sheet.
    return std::make_unique<FixedDeviceCaps>(
        indexed ? device->colorCount() : -1, indexed ? 1 << depth : 0, device->logicalDpiX(),
        device->logicalDpiY(), device->widthMM(), device->heightMM());
}

// The answers of one device are taken when the caps are made: a printer or a window may be
// gone by the time a later query comes, and the callers take their measurements in one go.
int FixedDeviceCaps::GetDeviceCaps(Cap cap) const {
    switch (cap) {
    case Cap::NUMCOLORS:
        return m_numColors;
    case Cap::SIZEPALETTE:
        return m_sizePalette;
    case Cap::LOGPIXELSX:
        return m_dpiX;
    case Cap::LOGPIXELSY:
        return m_dpiY;
    case Cap::HORZSIZE:
        return m_widthMM;
    case Cap::VERTSIZE:
        return m_heightMM;
    }
    return 0;
}

} // namespace kurbo::platform
