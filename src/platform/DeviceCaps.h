#pragma once
#include <memory>

class QPaintDevice;
class QWidget;

namespace kurbo::platform {

// The device queries the program makes of the display and the printer.
enum class Cap { NUMCOLORS, SIZEPALETTE, LOGPIXELSX, LOGPIXELSY, HORZSIZE, VERTSIZE };

// Answers device queries for one device. Tests replace the screen's answers to simulate a
// display of 2, 16 or 256 colours, which Qt cannot paint on.
class DeviceCaps {
public:
    virtual ~DeviceCaps() = default;
    virtual int GetDeviceCaps(Cap cap) const = 0;
};

// The screen as Qt reports it: more than 256 colours (NUMCOLORS -1, SIZEPALETTE 0) on any
// display Qt paints on, logical dots per inch, the screen's size in millimetres.
std::unique_ptr<DeviceCaps> MakeScreenCaps(const QWidget* onScreenOf);
// Any paint device (a printer, an image): its resolution and its size in millimetres.
std::unique_ptr<DeviceCaps> MakePaintDeviceCaps(const QPaintDevice* device);

// A device with fixed answers, for tests and for the colour-class switch in the program's
// own checks. Queries not given answer 0.
class FixedDeviceCaps final : public DeviceCaps {
public:
    FixedDeviceCaps(int numColors, int sizePalette, int dpi = 96)
        : FixedDeviceCaps(numColors, sizePalette, dpi, dpi, 0, 0) {}
    FixedDeviceCaps(int numColors, int sizePalette, int dpiX, int dpiY, int widthMM, int heightMM)
        : m_numColors(numColors), m_sizePalette(sizePalette), m_dpiX(dpiX), m_dpiY(dpiY),
          m_widthMM(widthMM), m_heightMM(heightMM) {}
    int GetDeviceCaps(Cap cap) const override;

private:
    int m_numColors;
    int m_sizePalette;
    int m_dpiX;
    int m_dpiY;
    int m_widthMM;
    int m_heightMM;
};

} // namespace kurbo::platform
