// Printing, copying and the About dialog as a user meets them: the page is printed into a PDF
// file with the printer dialog answered by the test, then rendered with pdftoppm and looked at
// pixel by pixel; the clipboard is read back in-process.
#include "ProgramFixture.h"
#include "app/KurboHauptForm.h"
#include "app/KurboProgram.h"
#include "base/Rounding.h"
#include "dialogs/KurboInfo.h"
#include "io/PrintScale.h"
#include "io/qt/KurboPrintModul.h"
#include "platform/DeviceCaps.h"
#include "platform/FileDialog.h"
#include "platform/Grafik.h"
#include "platform/MessageBox.h"
#include "platform/Translations.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <functional>

using namespace kurbo;
using namespace kurbo::testing;

Q_DECLARE_METATYPE(io::PrinterChoice)

namespace {

// pdftoppm scales an image without interpolation only from four output pixels per image pixel
// on; at 400 dpi a picture pixel covers five or more, so every page pixel inside the picture
// shows one picture pixel's exact colour when the picture went onto the page as a plain copy.
constexpr int RenderDpi = 400;
constexpr QRgb White = 0xffffffff;

// Runs action inside an event check of the next render, the first one at which ready() holds:
// a zero timer fires at the next check, and each firing that is not yet ready arms the next.
void atEventCheck(QObject* context, std::function<bool()> ready, std::function<void()> action) {
    QTimer::singleShot(0, context, [=] {
        if (ready())
            action();
        else
            atEventCheck(context, ready, action);
    });
}

// What the print command's dialog was answered with and what the page measured.
struct PrintJob {
    QString file;
    QRectF paintRectPt = {}; // the printable area on the sheet, in points
    io::PrintMeasurements measured = {};
};

// Answers the printer dialog by choosing a PDF file as the printer, the way a user without a
// physical printer would, and notes the printer's measurements.
void answerWithPdf(PrintJob& job, io::PrinterChoice result = io::PrinterChoice::Chosen) {
    io::SetPrinterDialogHook([&job, result](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(job.file);
        job.paintRectPt = printer.pageLayout().paintRect(QPageLayout::Point);
        const auto caps = platform::MakePaintDeviceCaps(&printer);
        job.measured.printerDpiX = caps->GetDeviceCaps(platform::Cap::LOGPIXELSX);
        job.measured.printerDpiY = caps->GetDeviceCaps(platform::Cap::LOGPIXELSY);
        job.measured.pageWidthMm = caps->GetDeviceCaps(platform::Cap::HORZSIZE);
        job.measured.pageHeightMm = caps->GetDeviceCaps(platform::Cap::VERTSIZE);
        return result;
    });
}

// The picture's measurements on screen, taken independently of the print command: its size
// at the screen's resolution, rounded to whole millimetres.
void measurePicture(platform::Grafik& g, io::PrintMeasurements& m) {
    m.screenDpiX = int(RoundHalfEvenToInt(g.dpiX()));
    m.screenDpiY = int(RoundHalfEvenToInt(g.dpiY()));
    m.pictureWidthMm = int(RoundHalfEvenToInt(g.width() * 25.4 / g.dpiX()));
    m.pictureHeightMm = int(RoundHalfEvenToInt(g.height() * 25.4 / g.dpiY()));
    m.pictureWidthPx = g.width();
    m.pictureHeightPx = g.height();
}

// Renders every page of the PDF file at RenderDpi.
QList<QImage> renderPdf(const QString& file) {
    const QString prefix = file + QStringLiteral("-page");
    QProcess pdftoppm;
    pdftoppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"),
                                                QString::number(RenderDpi), file, prefix});
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitCode() != 0)
        return {};
    QList<QImage> pages;
    const QFileInfo info(file);
    const QStringList names = info.dir().entryList({info.fileName() + QStringLiteral("-page*.png")},
                                                   QDir::Files, QDir::Name);
    for (const QString& name : names)
        pages << QImage(info.dir().filePath(name)).convertToFormat(QImage::Format_RGB32);
    return pages;
}

// Checks one printed page: the picture at the top left of the printable area with the target
// size, every page pixel inside it showing the colour of the picture pixel beneath it, and
// the rest of the page white. Pixels within one page pixel of the picture's edges may be
// blended by the renderer's anti-aliasing and are not judged.
void checkPage(const QImage& page, const QImage& picture, const PrintJob& job,
               const io::PrintTarget& target) {
    const double perPt = RenderDpi / 72.0;
    const double left = job.paintRectPt.left() * perPt;
    const double top = job.paintRectPt.top() * perPt;
    const double width = double(target.width) * RenderDpi / job.measured.printerDpiX;
    const double height = double(target.height) * RenderDpi / job.measured.printerDpiY;
    const QRectF picRect(left, top, width, height);
    const QRectF inner = picRect.adjusted(1, 1, -1, -1);
    const QRectF outer = picRect.adjusted(-1, -1, 1, 1);

    int outsideNotWhite = 0;
    int insideWrong = 0;
    int insideJudged = 0;
    QString firstFault;
    for (int y = 0; y < page.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            if (!outer.contains(centre)) {
                if (row[x] != White && outsideNotWhite++ == 0)
                    firstFault = QStringLiteral("page pixel %1,%2 outside the picture is %3")
                                     .arg(x)
                                     .arg(y)
                                     .arg(row[x], 8, 16);
                continue;
            }
            if (!inner.contains(centre))
                continue;
            const int px = int((centre.x() - left) / width * picture.width());
            const int py = int((centre.y() - top) / height * picture.height());
            // Right at a border between two picture pixels either one may be taken.
            const double fx = (centre.x() - left) / width * picture.width() - px;
            const double fy = (centre.y() - top) / height * picture.height() - py;
            if (fx < 0.2 || fx > 0.8 || fy < 0.2 || fy > 0.8)
                continue;
            ++insideJudged;
            const QRgb expected = picture.pixel(px, py) | 0xff000000;
            if (row[x] != expected && insideWrong++ == 0)
                firstFault = QStringLiteral("page pixel %1,%2 is %3, picture pixel %4,%5 is %6")
                                 .arg(x)
                                 .arg(y)
                                 .arg(row[x], 8, 16)
                                 .arg(px)
                                 .arg(py)
                                 .arg(expected, 8, 16);
        }
    }
    QVERIFY2(insideJudged > picture.width() * picture.height(), "the picture was not judged");
    QVERIFY2(outsideNotWhite == 0 && insideWrong == 0,
             qPrintable(QStringLiteral("%1 pixels outside not white, %2 inside wrong; %3")
                            .arg(outsideNotWhite)
                            .arg(insideWrong)
                            .arg(firstFault)));
}

} // namespace

class TestOutputCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void printFillsThePage_data();
    void printFillsThePage();
    void printIsAPlainCopy();
    void nothingPrinted_data();
    void nothingPrinted();
    void outputDuringRenderTakesTheRowsDrawn_data();
    void outputDuringRenderTakesTheRowsDrawn();
    void printerDialogOffersPdfAndCancels();

    void copyPutsThePictureOnTheClipboard();
    void copyKeepsABoxLeftInThePicture();

    void aboutOpensOnceAndModeless();
    void aboutCloses_data();
    void aboutCloses();
    void aboutKeepsTheRenderGoing();

    void commandsCancelAPendingBand_data();
    void commandsCancelAPendingBand();

    void qtDialogsSpeakGerman();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QStringList m_messages;
};

void TestOutputCommands::initTestCase() {
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty());
    QVERIFY(platform::InstallGermanTranslations(*qApp));
}

void TestOutputCommands::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    testing::collectMessages(m_messages);
}

void TestOutputCommands::cleanup() {
    io::SetPrinterDialogHook({});
    platform::SetMessageHook({});
    m_dir.reset();
}

void TestOutputCommands::printFillsThePage_data() {
    QTest::addColumn<QSize>("client");
    QTest::addColumn<bool>("fillsWidth");
    // A4's printable area is about 190 x 277 mm: a picture of the window's start size and a
    // wider one fill the page's width, a tall one its height.
    QTest::newRow("start picture fills the width") << QSize(408, 354) << true;
    QTest::newRow("wide picture fills the width") << QSize(600, 200) << true;
    QTest::newRow("tall picture fills the height") << QSize(200, 600) << false;
}

void TestOutputCommands::printFillsThePage() {
    QFETCH(QSize, client);
    QFETCH(bool, fillsWidth);
    auto p = startedProgram();
    p->window().setClientSize(client.width(), client.height());
    settle(*p);
    platform::Grafik& g = p->window().grafik();
    QCOMPARE(g.size(), client);

    PrintJob job{m_dir->filePath(QStringLiteral("page.pdf"))};
    answerWithPdf(job);
    QTest::keyClick(&p->window(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(QFile::exists(job.file));
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(g.scaleMode(), platform::ScaleMode::Pixel);
    QCOMPARE(g.scaleWidth(), double(client.width()));

    measurePicture(g, job.measured);
    const auto target = io::ComputePrintTarget(job.measured);
    QVERIFY(target);
    // The one factor brings one side to the printable area's size, up to the rounding of the
    // picture's millimetres (half a millimetre of the picture, scaled) and of the pixels.
    const double pageWidthPx = job.paintRectPt.width() / 72.0 * job.measured.printerDpiX;
    const double pageHeightPx = job.paintRectPt.height() / 72.0 * job.measured.printerDpiY;
    const double slack = target->factor * g.dpiX() / 25.4 * 0.5 + 2.0;
    if (fillsWidth) {
        QVERIFY2(std::abs(target->width - pageWidthPx) <= slack,
                 qPrintable(QString::number(target->width)));
        QVERIFY(target->height < pageHeightPx - slack);
    } else {
        QVERIFY2(std::abs(target->height - pageHeightPx) <= slack,
                 qPrintable(QString::number(target->height)));
        QVERIFY(target->width < pageWidthPx - slack);
    }

    const QList<QImage> pages = renderPdf(job.file);
    QCOMPARE(pages.size(), 1);
    checkPage(pages.first(), g.image(), job, *target);
}

void TestOutputCommands::printIsAPlainCopy() {
    // Neither lossy compression nor smoothing by the viewer: a printer or a viewer that honours
    // the file's flags shows the picture's pixels as they are.
    auto p = startedProgram();
    settle(*p);
    PrintJob job{m_dir->filePath(QStringLiteral("page.pdf"))};
    answerWithPdf(job);
    p->window().menus().MenuPrint->trigger();
    QFile file(job.file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray pdf = file.readAll();
    QVERIFY(pdf.contains("/Subtype /Image"));
    QVERIFY(!pdf.contains("/DCTDecode"));
    QVERIFY(!pdf.contains("/Interpolate true"));
}

void TestOutputCommands::nothingPrinted_data() {
    QTest::addColumn<io::PrinterChoice>("dialogResult");
    QTest::addColumn<QSize>("picture");
    QTest::newRow("cancelled dialog") << io::PrinterChoice::Cancelled << QSize();
    // One pixel is a quarter of a millimetre: no size to scale by.
    QTest::newRow("picture narrower than half a millimetre")
        << io::PrinterChoice::Chosen << QSize(1, 354);
    QTest::newRow("picture lower than half a millimetre")
        << io::PrinterChoice::Chosen << QSize(408, 1);
}

void TestOutputCommands::nothingPrinted() {
    QFETCH(io::PrinterChoice, dialogResult);
    QFETCH(QSize, picture);
    auto p = startedProgram();
    settle(*p);
    platform::Grafik& g = p->window().grafik();
    if (picture.isValid())
        g.setPictureSize(picture.width(), picture.height());

    // The user had picked a file before cancelling: still no job may be opened.
    PrintJob job{m_dir->filePath(QStringLiteral("page.pdf"))};
    answerWithPdf(job, dialogResult);
    p->window().menus().MenuPrint->trigger();
    QVERIFY(!QFile::exists(job.file));
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(g.scaleMode(), platform::ScaleMode::Pixel);
    QVERIFY(!p->control().CalcStartRequest());
}

void TestOutputCommands::outputDuringRenderTakesTheRowsDrawn_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("print") << "print";
    QTest::newRow("copy") << "copy";
}

void TestOutputCommands::outputDuringRenderTakesTheRowsDrawn() {
    QFETCH(QString, command);
    const bool print = command == "print";
    auto p = startedProgram(true);
    settle(*p);
    platform::Grafik& g = p->window().grafik();
    const QImage complete = g.image().copy();
    const int before = p->rendersRun();

    PrintJob job{m_dir->filePath(QStringLiteral("page.pdf"))};
    answerWithPdf(job);
    QImage atCommand;
    const int quarter = g.height() / 4;
    atEventCheck(
        &p->window(), [&] { return g.image().pixel(0, quarter) == complete.pixel(0, quarter); },
        [&] {
            QVERIFY(p->control().CalcRunning());
            atCommand = g.image().copy();
            (print ? p->window().menus().MenuPrint : p->window().menus().MenuCopyBild)->trigger();
        });
    renderToEnd(*p);
    QVERIFY(!atCommand.isNull());
    QVERIFY2(atCommand != complete, "the render was complete before the command");
    // The render went on afterwards and drew the whole picture.
    QCOMPARE(p->rendersRun(), before + 1);
    QVERIFY(!p->control().CalcRunning());
    QCOMPARE(g.image(), complete);

    // The rows drawn after the command reach neither the page nor the clipboard.
    if (!print) {
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 atCommand.convertToFormat(QImage::Format_RGB32));
        return;
    }
    QCOMPARE(g.scaleMode(), platform::ScaleMode::Pixel);
    measurePicture(g, job.measured);
    const auto target = io::ComputePrintTarget(job.measured);
    QVERIFY(target);
    const QList<QImage> pages = renderPdf(job.file);
    QCOMPARE(pages.size(), 1);
    checkPage(pages.first(), atCommand, job, *target);
}

void TestOutputCommands::printerDialogOffersPdfAndCancels() {
    // The real dialog: without a physical printer it offers a PDF file, and Esc cancels it.
    auto p = startedProgram();
    settle(*p);
    QString title;
    QStringList printers;
    std::function<void()> answer = [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            QTimer::singleShot(20, &p->window(), answer);
            return;
        }
        title = dialog->windowTitle();
        for (QComboBox* box : dialog->findChildren<QComboBox*>())
            for (int i = 0; i < box->count(); ++i)
                printers << box->itemText(i);
        QTest::keyClick(dialog, Qt::Key_Escape);
    };
    QTimer::singleShot(0, &p->window(), answer);
    QPrinter printer(QPrinter::HighResolution);
    QCOMPARE(io::SelectPrinter(&p->window(), printer), io::PrinterChoice::Cancelled);
    QCOMPARE(title, QString("Drucken"));
    QVERIFY2(printers.filter(QStringLiteral("PDF")).size() == 1, qPrintable(printers.join('|')));
}

void TestOutputCommands::copyPutsThePictureOnTheClipboard() {
    auto p = startedProgram();
    settle(*p);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("vorher"));
    QTest::keyClick(&p->window(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData* data = clipboard->mimeData();
    QVERIFY(data);
    QVERIFY(data->hasImage());
    QVERIFY(!data->hasText());
    const QImage copied = clipboard->image().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(copied, p->window().grafik().image().convertToFormat(QImage::Format_RGB32));
    QVERIFY(m_messages.isEmpty());
}

void TestOutputCommands::copyKeepsABoxLeftInThePicture() {
    // A region four doubles wide: a box across a few pixels no longer tells its edges apart,
    // so the selection is refused with a message and the box stays in the picture.
    auto p = startedProgram();
    settle(*p);
    double realMax = 0.25;
    for (int i = 0; i < 4; ++i)
        realMax = std::nextafter(realMax, 1.0);
    p->state.ausschnitt = {0.25, realMax, 0.0, (realMax - 0.25) * 354 / 408};
    p->window().menus().MenuCalcStart->trigger();
    settle(*p);
    platform::Grafik& g = p->window().grafik();
    const QImage before = g.image().copy();
    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(110, 110));
    QCOMPARE(m_messages, QStringList{"Ausschnitt zur Berechnung zu klein"});
    QVERIFY2(g.image() != before, "no box was left in the picture");
    p->window().menus().MenuCopyBild->trigger();
    QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
             g.image().convertToFormat(QImage::Format_RGB32));
}

void TestOutputCommands::aboutOpensOnceAndModeless() {
    auto p = startedProgram();
    settle(*p);
    QAction* about = p->window().menus().MenuAbout;
    about->trigger();
    dialogs::KurboInfo& info = p->info();
    QVERIFY(info.isVisible());
    QVERIFY(!info.isModal());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(info.windowTitle(), QString("Info zum Velmora Kurbomännchenprogramm"));
    about->trigger();
    QCOMPARE(&p->info(), &info);
    QCOMPARE(p->window().findChildren<dialogs::KurboInfo*>().size(), 1);
    QVERIFY(info.isVisible());
    // The main window stays usable while it is open.
    p->window().menus().MenuCalcStart->trigger();
    QVERIFY(p->control().CalcStartRequest());
    settle(*p);
    QVERIFY(info.isVisible());
}

void TestOutputCommands::aboutCloses_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("OK button") << "ok";
    QTest::newRow("Enter") << "enter";
    QTest::newRow("Esc") << "esc";
    QTest::newRow("close box") << "close";
}

void TestOutputCommands::aboutCloses() {
    QFETCH(QString, how);
    auto p = startedProgram();
    settle(*p);
    for (int round = 0; round < 2; ++round) {
        p->window().menus().MenuAbout->trigger();
        dialogs::KurboInfo& info = p->info();
        QVERIFY(info.isVisible());
        QVERIFY(QTest::qWaitForWindowActive(&info));
        if (how == "ok")
            QTest::mouseClick(info.cmdOK, Qt::LeftButton);
        else if (how == "enter")
            QTest::keyClick(&info, Qt::Key_Return);
        else if (how == "esc")
            QTest::keyClick(&info, Qt::Key_Escape);
        else
            QVERIFY(info.close());
        QVERIFY(!info.isVisible());
        // Closed, it opens again as the same dialog.
        QCOMPARE(p->window().findChildren<dialogs::KurboInfo*>().size(), 1);
    }
    QVERIFY(!p->control().CalcStartRequest());
}

void TestOutputCommands::aboutKeepsTheRenderGoing() {
    auto p = startedProgram(true);
    settle(*p);
    platform::Grafik& g = p->window().grafik();
    const QImage complete = g.image().copy();
    const int before = p->rendersRun();
    bool opened = false;
    const int quarter = g.height() / 4;
    atEventCheck(
        &p->window(), [&] { return g.image().pixel(0, quarter) == complete.pixel(0, quarter); },
        [&] {
            p->window().menus().MenuAbout->trigger();
            opened = p->info().isVisible() && p->control().CalcRunning();
        });
    renderToEnd(*p);
    QVERIFY(opened);
    QCOMPARE(p->rendersRun(), before + 1);
    QVERIFY(!p->control().CalcRunning());
    QVERIFY(!p->control().CalcStartRequest());
    QCOMPARE(g.image(), complete);
    QVERIFY(p->info().isVisible());
    // Closing it leaves the picture alone.
    p->info().close();
    settle(*p);
    QCOMPARE(p->rendersRun(), before + 1);
}

void TestOutputCommands::commandsCancelAPendingBand_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("print") << "Bild &drucken";
    QTest::newRow("copy") << "Bild in Zwischenablage &kopieren";
    QTest::newRow("about") << "&?";
}

void TestOutputCommands::commandsCancelAPendingBand() {
    QFETCH(QString, command);
    auto p = startedProgram();
    settle(*p);
    platform::Grafik& g = p->window().grafik();
    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(&g, QPoint(150, 120));
    QVERIFY(p->window().band().active());
    QVERIFY(g.screenImage() != g.image());

    PrintJob job{m_dir->filePath(QStringLiteral("page.pdf"))};
    answerWithPdf(job);
    QAction* action = nullptr;
    for (QAction* a : p->window().findChildren<QAction*>())
        if (a->text() == command)
            action = a;
    QVERIFY(action);
    action->trigger();
    QVERIFY(!p->window().band().active());
    QVERIFY(!p->window().band().on());
    QCOMPARE(g.screenImage(), g.image());
    QCOMPARE(g.pointer(), platform::Pointer::Arrow);
    if (command.contains("kopieren"))
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 g.image().convertToFormat(QImage::Format_RGB32));
}

void TestOutputCommands::qtDialogsSpeakGerman() {
    // "OK" is the same word in German, so the proof is in the other buttons and labels.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QString("Abbrechen"));

    QMessageBox box(QMessageBox::NoIcon, platform::ProgramTitle, QStringLiteral("Text"),
                    QMessageBox::Ok | QMessageBox::No);
    QCOMPARE(box.button(QMessageBox::No)->text(), QString("&Nein"));

    // The program's file dialog is Qt's own, whose labels are translated too.
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    QStringList labels;
    for (QLabel* label : files.findChildren<QLabel*>())
        labels << label->text();
    QVERIFY2(labels.contains(QStringLiteral("Datei&name:")), qPrintable(labels.join('|')));

    QPrinter printer;
    QPrintDialog print(&printer);
    QCOMPARE(print.windowTitle(), QString("Drucken"));
}

QTEST_MAIN(TestOutputCommands)
#include "tst_outputcommands.moc"
