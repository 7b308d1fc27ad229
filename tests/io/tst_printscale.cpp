#include "io/PrintScale.h"

#include <QTest>

using namespace kurbo::io;

Q_DECLARE_METATYPE(kurbo::io::PrintMeasurements)

class TestPrintScale : public QObject {
    Q_OBJECT
private slots:
    void target_data();
    void target();
    void nothingToPrint_data();
    void nothingToPrint();
};

namespace {
// An A4 page at 600 dpi with the screen at 96 dpi.
PrintMeasurements page(int widthMm, int heightMm, int pxW, int pxH) {
    return {600, 600, 210, 297, 96, 96, widthMm, heightMm, pxW, pxH};
}
} // namespace

void TestPrintScale::target_data() {
    QTest::addColumn<PrintMeasurements>("m");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // 408 x 354 pixels are 108 x 94 mm at 96 dpi: the across factor 600*210/(96*108) is the
    // smaller, so the picture spans the page width and the bottom stays empty.
    QTest::newRow("wide picture fills the width") << page(108, 94, 408, 354) << 4958 << 4302;
    // A tall picture: the down factor 600*297/(96*200) wins and the right stays empty.
    QTest::newRow("tall picture fills the height") << page(50, 200, 189, 756) << 1754 << 7016;
    QTest::newRow("different resolutions across and down")
        << PrintMeasurements{300, 600, 200, 280, 96, 96, 100, 100, 378, 378} << 2362 << 2362;
}

void TestPrintScale::target() {
    QFETCH(PrintMeasurements, m);
    QFETCH(int, width);
    QFETCH(int, height);
    const auto t = ComputePrintTarget(m);
    QVERIFY(t);
    QCOMPARE(t->width, width);
    QCOMPARE(t->height, height);
}

void TestPrintScale::nothingToPrint_data() {
    QTest::addColumn<PrintMeasurements>("m");
    QTest::newRow("narrower than half a millimetre") << page(0, 94, 1, 354);
    QTest::newRow("lower than half a millimetre") << page(108, 0, 408, 1);
    QTest::newRow("printer reports no page")
        << PrintMeasurements{600, 600, 0, 0, 96, 96, 10, 10, 40, 40};
    QTest::newRow("product beyond 32 bits")
        << PrintMeasurements{600, 600, 210, 297, 96, 96, 23000000, 94, 408, 354};
    QTest::newRow("target beyond 32 bits")
        << PrintMeasurements{46340, 46340, 46340, 46340, 1, 1, 1, 1, 2, 2};
}

void TestPrintScale::nothingToPrint() {
    QFETCH(PrintMeasurements, m);
    QVERIFY(!ComputePrintTarget(m));
}

QTEST_GUILESS_MAIN(TestPrintScale)
#include "tst_printscale.moc"
