/*
 * Checks the device figures that GetDeviceCaps answers for four kinds of source: fixed numbers, a
 * screen, an image and a printer. Each test builds a source, wraps it in a caps object and
 * compares colour count, palette size, resolution or size in millimetres with what the source
 * itself reports or with figures worked out by hand. True colour is expected as -1 colours and a
 * palette size of 0.
 */
#include "platform/DeviceCaps.h"

#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cmath>

using namespace kurbo::platform;

// Lets Cap values travel through the QVariant cells of a test table, which addColumn and QFETCH
// need.
Q_DECLARE_METATYPE(kurbo::platform::Cap)

class TestDeviceCaps : public QObject {
    Q_OBJECT

private slots:
    void fixedCapsAnswerWhatTheyWereGiven_data();
    void fixedCapsAnswerWhatTheyWereGiven();
    void screenReportsTrueColourAndItsResolution();
    void imageReportsItsResolutionAndSize();
    void indexedImageReportsItsPalette();
    void printerReportsThePrintableArea();
};

void TestDeviceCaps::fixedCapsAnswerWhatTheyWereGiven_data() {
    QTest::addColumn<Cap>("cap");
    QTest::addColumn<int>("expected");
    QTest::newRow("number of colours") << Cap::NUMCOLORS << 16;
    QTest::newRow("palette size") << Cap::SIZEPALETTE << 256;
    // The constructor takes a single resolution, which has to answer for both directions.
    QTest::newRow("dots per inch across") << Cap::LOGPIXELSX << 120;
    QTest::newRow("dots per inch down") << Cap::LOGPIXELSY << 120;
    QTest::newRow("width not given is 0") << Cap::HORZSIZE << 0;
    QTest::newRow("height not given is 0") << Cap::VERTSIZE << 0;
}

void TestDeviceCaps::fixedCapsAnswerWhatTheyWereGiven() {
    QFETCH(Cap, cap);
    QFETCH(int, expected);
    // In order: number of colours, palette size, dots per inch. No millimetre size is passed,
    // hence the two rows that expect 0.
    const FixedDeviceCaps caps(16, 256, 120);
    QCOMPARE(caps.GetDeviceCaps(cap), expected);
    // The resolution defaults to the usual screen's.
    QCOMPARE(FixedDeviceCaps(2, 0).GetDeviceCaps(Cap::LOGPIXELSX), 96);
}

void TestDeviceCaps::screenReportsTrueColourAndItsResolution() {
    QWidget widget;
    const auto caps = MakeScreenCaps(&widget);
    const QScreen* screen = widget.screen();
    QVERIFY(screen);
    QCOMPARE(caps->GetDeviceCaps(Cap::NUMCOLORS), -1);
    QCOMPARE(caps->GetDeviceCaps(Cap::SIZEPALETTE), 0);
    QCOMPARE(caps->GetDeviceCaps(Cap::LOGPIXELSX), int(std::lrint(screen->logicalDotsPerInchX())));
    QCOMPARE(caps->GetDeviceCaps(Cap::LOGPIXELSY), int(std::lrint(screen->logicalDotsPerInchY())));
    QCOMPARE(caps->GetDeviceCaps(Cap::HORZSIZE), int(std::lrint(screen->physicalSize().width())));
    QCOMPARE(caps->GetDeviceCaps(Cap::VERTSIZE), int(std::lrint(screen->physicalSize().height())));
    // The comparisons above would also hold if both sides were 0; a real size is required here.
    QVERIFY(caps->GetDeviceCaps(Cap::HORZSIZE) > 0);
    // Without a widget the primary screen answers.
    QCOMPARE(MakeScreenCaps(nullptr)->GetDeviceCaps(Cap::NUMCOLORS), -1);
}

void TestDeviceCaps::imageReportsItsResolutionAndSize() {
    // 1000 x 500 pixels at 200 dots per inch: 127 x 63.5 mm.
    QImage image(1000, 500, QImage::Format_RGB32);
    // 200 dots per inch are 200 / 0.0254 = 7874.02 dots per metre. The image stores whole numbers,
    // and 7874 * 0.0254 = 199.9996 has to come back as 200.
    image.setDotsPerMeterX(7874);
    image.setDotsPerMeterY(7874);
    const auto caps = MakePaintDeviceCaps(&image);
    QCOMPARE(caps->GetDeviceCaps(Cap::LOGPIXELSX), 200);
    QCOMPARE(caps->GetDeviceCaps(Cap::LOGPIXELSY), 200);
    QCOMPARE(caps->GetDeviceCaps(Cap::HORZSIZE), image.widthMM());
    // The answers are whole millimetres, so 63.5 cannot be met exactly; one millimetre either way
    // is accepted.
    QVERIFY(std::abs(caps->GetDeviceCaps(Cap::HORZSIZE) - 127) <= 1);
    QVERIFY(std::abs(caps->GetDeviceCaps(Cap::VERTSIZE) - 63) <= 1);
    QCOMPARE(caps->GetDeviceCaps(Cap::NUMCOLORS), -1);
    QCOMPARE(caps->GetDeviceCaps(Cap::SIZEPALETTE), 0);
}

void TestDeviceCaps::indexedImageReportsItsPalette() {
    QImage image(10, 10, QImage::Format_Indexed8);
    // 192 entries of the 256 that eight bits can address, so the colours in use and the palette
    // size give different answers.
    image.setColorCount(192);
    const auto caps = MakePaintDeviceCaps(&image);
    QCOMPARE(caps->GetDeviceCaps(Cap::NUMCOLORS), 192);
    QCOMPARE(caps->GetDeviceCaps(Cap::SIZEPALETTE), 256);
}

void TestDeviceCaps::printerReportsThePrintableArea() {
    QTemporaryDir dir;
    // Writing to PDF makes the test independent of an installed printer. The directory is declared
    // before the printer and therefore outlives it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("page.pdf")));
    // The margins are left, top, right and bottom, so 210 - 10 - 10 = 190 mm across and 297 - 20 -
    // 20 = 257 mm down remain printable.
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                      QMarginsF(10, 20, 10, 20), QPageLayout::Millimeter));
    const auto caps = MakePaintDeviceCaps(&printer);
    QCOMPARE(caps->GetDeviceCaps(Cap::LOGPIXELSX), printer.logicalDpiX());
    QVERIFY(caps->GetDeviceCaps(Cap::LOGPIXELSX) >= 300);
    // A4 is 210 x 297 mm; the margins are not printable.
    QVERIFY(std::abs(caps->GetDeviceCaps(Cap::HORZSIZE) - 190) <= 1);
    QVERIFY(std::abs(caps->GetDeviceCaps(Cap::VERTSIZE) - 257) <= 1);
}

// Widgets and screens need a QApplication, which this main function creates before the tests run.
QTEST_MAIN(TestDeviceCaps)
#include "tst_devicecaps.moc"
