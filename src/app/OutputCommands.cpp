// Printing the picture and copying it to the clipboard. Both take the picture as it stands;
// a running render goes on afterwards.
#include "KurboHauptForm.h"
#include "base/Rounding.h"
#include "io/qt/KurboPrintModul.h"
#include "platform/DeviceCaps.h"
#include "platform/Grafik.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPrinter>

namespace kurbo {

void KurboHauptForm::MenuCopyBildClick() {
    DelRubberbox();
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setImage(m_grafik->image());
}

void KurboHauptForm::MenuPrintClick() {
    DelRubberbox();
    QPrinter printer(QPrinter::HighResolution);
    if (io::SelectPrinter(this, printer) < 0)
        return;
    platform::Grafik& g = *m_grafik;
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
