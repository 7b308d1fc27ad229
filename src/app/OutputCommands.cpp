#include "OutputCommands.h"

#include "KurboHauptForm.h"
#include "base/Rounding.h"
#include "io/qt/KurboPrintModul.h"
#include "platform/DeviceCaps.h"
#include "platform/Grafik.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPrinter>

namespace kurbo {

OutputCommands::OutputCommands(KurboHauptForm& window) : m_window(window) {}

void OutputCommands::MenuCopyBildClick() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(m_window.grafik().image());
}

void OutputCommands::MenuPrintClick() {
    QPrinter printer(QPrinter::HighResolution);
    if (io::SelectPrinter(&m_window, printer) == io::PrinterChoice::Cancelled)
        return;
    platform::Grafik& g = m_window.grafik();
    // The screen's resolution as the picture's own device reports it: its image carries it.
    const auto screen = platform::MakePaintDeviceCaps(&g.image());
    // The picture's size on screen, rounded to whole millimetres; the unit is pixels again
    // before anything else happens.
    g.setScaleMode(platform::ScaleMode::Millimetre);
    const int widthMm = int(RoundHalfEvenToInt(g.scaleWidth()));
    const int heightMm = int(RoundHalfEvenToInt(g.scaleHeight()));
    g.setScaleMode(platform::ScaleMode::Pixel);
    io::PrintPicture(printer, g.image(), screen->GetDeviceCaps(platform::Cap::LOGPIXELSX),
                     screen->GetDeviceCaps(platform::Cap::LOGPIXELSY), widthMm, heightMm);
}

} // namespace kurbo
