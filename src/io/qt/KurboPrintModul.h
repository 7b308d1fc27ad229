#pragma once
#include <QImage>

#include <functional>

class QPrinter;
class QWidget;

namespace kurbo::io {

// What the printer dialog ended with.
enum class PrinterChoice { Chosen, Cancelled };

// Lets the user choose a printer in a dialog that can be cancelled. Chosen when a printer was
// chosen and printer is set up for it, Cancelled when the dialog was cancelled or failed; then
// nothing is printed and no job is opened. Besides the machine's printers the
// dialog always offers a PDF file, so a machine without a printer can still print; the file
// the user names there is kept, every other choice sends the job to the printer. The chosen
// printer does not become the system's default.
PrinterChoice SelectPrinter(QWidget* parent, QPrinter& printer);

// Tests answer the printer dialog through this hook instead of showing it; an empty hook
// restores the dialog.
using PrinterDialogHook = std::function<PrinterChoice(QPrinter& printer)>;
void SetPrinterDialogHook(PrinterDialogHook hook);

// Prints picture on one page of printer's job, as large as the page allows without changing
// its aspect, at the top left corner of the printable area, without smoothing. The picture's
// size in millimetres and the screen's resolution come from the caller's measurement of the
// picture on screen. Returns false when there was nothing to print (a picture smaller than
// half a millimetre), in which case no page is opened.
bool PrintPicture(QPrinter& printer, const QImage& picture, int screenDpiX, int screenDpiY,
                  int pictureWidthMm, int pictureHeightMm);

} // namespace kurbo::io
