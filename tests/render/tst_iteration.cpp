/*
 * Holds the escape loop for single points against fixed counts. Iterate gives the number of steps
 * z^2 + c done, starting from z = c and testing the modulus before each step; CalcPixel gives n
 * minus that number, so a point that uses up all its steps gets 0.
 */
#include "render/Iteration.h"

#include <QTest>

using kurbo::render::CalcPixel;
using kurbo::render::Iterate;

class TestIteration : public QObject {
    Q_OBJECT
private slots:
    void counts_data();
    void counts();
    void depthOneSplitsAtRadiusTwo();
};

void TestIteration::counts_data() {
    QTest::addColumn<double>("cr");
    QTest::addColumn<double>("ci");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("index");

    QTest::newRow("origin stays") << 0.0 << 0.0 << 100 << 100 << 0;
    QTest::newRow("escapes before any step") << 3.0 << 0.0 << 100 << 0 << 100;
    QTest::newRow("top left of start region") << -2.0 << 1.25 << 100 << 0 << 100;
    QTest::newRow("modulus exactly 2 is no escape (real)") << 2.0 << 0.0 << 100 << 1 << 99;
    QTest::newRow("modulus exactly 2 is no escape (imaginary)") << 0.0 << 2.0 << 100 << 1 << 99;
    QTest::newRow("minus two never escapes") << -2.0 << 0.0 << 100 << 100 << 0;
    QTest::newRow("i cycles") << 0.0 << 1.0 << 100 << 100 << 0;
    QTest::newRow("one escapes at second test") << 1.0 << 0.0 << 100 << 2 << 98;
    // From c = 1 the values run 1, 2, 5. With n = 100 the test stops at 5 after two steps; with n
    // = 2 the loop is over before 5 is tested, so the point counts as inside.
    QTest::newRow("last step is never tested") << 1.0 << 0.0 << 2 << 2 << 0;
    QTest::newRow("only step untested") << 2.0 << 0.0 << 1 << 1 << 0;
    QTest::newRow("one half") << 0.5 << 0.0 << 100 << 4 << 96;
    QTest::newRow("three eighths") << 0.375 << 0.0 << 100 << 6 << 94;
    QTest::newRow("nine thirty-seconds") << 0.28125 << 0.0 << 100 << 15 << 85;
    QTest::newRow("near the neck") << -0.75 << 0.125 << 100 << 25 << 75;
    QTest::newRow("deepest limit inside") << -0.1 << 0.0 << 32766 << 32766 << 0;
}

void TestIteration::counts() {
    QFETCH(double, cr);
    QFETCH(double, ci);
    QFETCH(int, n);
    QFETCH(int, steps);
    QFETCH(int, index);
    QCOMPARE(Iterate(cr, ci, n), steps);
    QCOMPARE(int(CalcPixel(cr, ci, n)), index);
}

void TestIteration::depthOneSplitsAtRadiusTwo() {
    QCOMPARE(int(CalcPixel(1.9, 0.5, 1)), 0);
    QCOMPARE(int(CalcPixel(-2.0, 0.0, 1)), 0);
    QCOMPARE(int(CalcPixel(2.0, 0.01, 1)), 1);
    QCOMPARE(int(CalcPixel(-1.5, -1.5, 1)), 1);
}

QTEST_GUILESS_MAIN(TestIteration)
#include "tst_iteration.moc"
