#include "KurboPrintModul.h"

#include "io/PrintScale.h"
#include "platform/DeviceCaps.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace kurbo::io {

namespace {
PrinterDialogHook& hook() {
    static PrinterDialogHook h;
    return h;
}
} // namespace

void SetPrinterDialogHook(PrinterDialogHook h) {
    hook() = std::move(h);
}

PrinterChoice SelectPrinter(QWidget* parent, QPrinter& printer) {
    if (hook())
        return hook()(printer);
    QPrintDialog dialog(&printer, parent);
    // The picture is one page: no page range, no selection, no collating; the paper and the
    // printer can be chosen, and a PDF file instead of a printer.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintShowPageSize);
    return dialog.exec() == QDialog::Accepted ? PrinterChoice::Chosen : PrinterChoice::Cancelled;
}

bool PrintPicture(QPrinter& printer, const QImage& picture, int screenDpiX, int screenDpiY,
                  int pictureWidthMm, int pictureHeightMm) {
    using platform::Cap;
    const auto caps = platform::MakePaintDeviceCaps(&printer);
    PrintMeasurements m;
    m.printerDpiX = caps->GetDeviceCaps(Cap::LOGPIXELSX);
    m.printerDpiY = caps->GetDeviceCaps(Cap::LOGPIXELSY);
    m.pageWidthMm = caps->GetDeviceCaps(Cap::HORZSIZE);
    m.pageHeightMm = caps->GetDeviceCaps(Cap::VERTSIZE);
    m.screenDpiX = screenDpiX;
    m.screenDpiY = screenDpiY;
    m.pictureWidthMm = pictureWidthMm;
    m.pictureHeightMm = pictureHeightMm;
    m.pictureWidthPx = picture.width();
    m.pictureHeightPx = picture.height();
    const std::optional<PrintTarget> target = ComputePrintTarget(m);
    if (!target || target->width < 1 || target->height < 1)
        return false;

    printer.setDocName(QString());
    QPainter painter;
    if (!painter.begin(&printer))
        return false; // a failing printer produces no message
    // A plain copy, stretched without smoothing, at the top left of the printable area. Qt
    // hands every page to the printer as PDF, where it would store the picture as JPEG
    // whenever that is smaller: lossless keeps each pixel's colour and its sharp edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::LosslessImageRendering, true);
    painter.drawImage(QRect(0, 0, target->width, target->height), picture);
    painter.end();
    return true;
}

} // namespace kurbo::io
