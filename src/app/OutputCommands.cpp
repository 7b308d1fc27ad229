// Printing the picture and copying it to the clipboard. Both take the picture as it stands;
// a running render goes on afterwards.
#include "KurboHauptForm.h"
#include "io/qt/KurboPrintModul.h"
#include "platform/Grafik.h"
#include "render/Rounding.h"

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
    // The picture's size in millimetres on screen, rounded to whole millimetres.
    platform::Grafik& g = *m_grafik;
    g.setScaleMode(platform::ScaleMode::Millimetre);
    const int widthMm = int(RoundHalfEven(g.scaleWidth()));
    const int heightMm = int(RoundHalfEven(g.scaleHeight()));
    g.setScaleMode(platform::ScaleMode::Pixel);
    io::PrintPicture(printer, g.image(), int(RoundHalfEven(g.dpiX())), int(RoundHalfEven(g.dpiY())),
                     widthMm, heightMm);
}

} // namespace kurbo
