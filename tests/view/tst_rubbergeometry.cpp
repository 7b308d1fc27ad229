/*
 * Checks the geometry of dragging a selection box over the picture: the height of the box follows
 * from its width and the proportions of the client area, and the pointer's y only picks the side
 * of the anchor. RubberCornerY is tested for the moving corner alone, SelectRegion for the whole
 * way from anchor and pointer to the box, its upper left corner and the new region, or to one of
 * two outcomes without a region. Most numbers are compared with ==, because the order of the
 * floating-point operations and a rounding through float are part of what is tested.
 */
#include "support/AusschnittText.h"
#include "view/RubberGeometry.h"

#include <QString>
#include <QTest>

#include <cmath>

using namespace kurbo;
using namespace kurbo::view;

Q_DECLARE_METATYPE(kurbo::Ausschnitt)
Q_DECLARE_METATYPE(kurbo::view::SelectionOutcome)

namespace {

// A pixel step of 4 / 512 = 1/128 keeps every expected bound exact.
const Ausschnitt exactRegion{-2, 2, -0.5, 1.5};

} // namespace

class TestRubberGeometry : public QObject {
    Q_OBJECT
private slots:
    void cornerY_data();
    void cornerY();
    void selection_data();
    void selection();
    void cornerHeldInSinglePrecision();
};

void TestRubberGeometry::cornerY_data() {
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("clientWidth");
    QTest::addColumn<double>("clientHeight");
    QTest::addColumn<double>("expected");

    // Anchor at (10, 20), pointer at x = 15.
    QTest::newRow("below the anchor the band extends downwards") << 21.0 << 100.0 << 50.0 << 22.5;
    // 5 across out of 100 is a twentieth, and a twentieth of 50 is 2.5, so the corner is at 22.5
    // for y = 21 and y = 400 alike.
    QTest::newRow("its height ignores how far below") << 400.0 << 100.0 << 50.0 << 22.5;
    QTest::newRow("above the anchor it extends upwards") << 0.0 << 100.0 << 50.0 << 17.5;
    QTest::newRow("level with the anchor it is flat") << 20.0 << 100.0 << 50.0 << 20.0;
    QTest::newRow("divides before it multiplies")
        << 21.0 << 77.0 << 77.0 << 20 + 4.9999999999999991;
    // Here 5 / 0 must not reach the result as infinity; the corner stays at the anchor's y.
    QTest::newRow("a client area of no width gives a flat band") << 21.0 << 0.0 << 50.0 << 20.0;
}

void TestRubberGeometry::cornerY() {
    QFETCH(double, y);
    QFETCH(double, clientWidth);
    QFETCH(double, clientHeight);
    QFETCH(double, expected);

    const double cornerY = RubberCornerY(10, 20, 15, y, clientWidth, clientHeight);
    // QCOMPARE is a fuzzy comparison for doubles, so the exact value needs ==. Seventeen digits
    // tell neighbouring doubles apart in the failure message.
    QVERIFY2(cornerY == expected, qPrintable(QString::number(cornerY, 'g', 17)));
}

void TestRubberGeometry::selection_data() {
    QTest::addColumn<double>("startX");
    QTest::addColumn<double>("startY");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("clientWidth");
    QTest::addColumn<double>("clientHeight");
    QTest::addColumn<double>("pictureWidth");
    QTest::addColumn<Ausschnitt>("current");
    QTest::addColumn<SelectionOutcome>("outcome");
    QTest::addColumn<double>("c");
    QTest::addColumn<double>("d");
    QTest::addColumn<double>("stopY");
    QTest::addColumn<float>("left");
    QTest::addColumn<float>("top");
    QTest::addColumn<Ausschnitt>("region");

    const auto selected = SelectionOutcome::Selected;
    const auto silent = SelectionOutcome::TooSmallSilent;
    const auto message = SelectionOutcome::TooSmallMessage;
    // The region under the box (128, 64) to (384, 256) at 1/128 per pixel: real from -2 + 1 = -1
    // to -2 + 3 = 1, imaginary from 1.5 - 0.5 = 1 down to 1.5 - 2 = -0.5.
    const Ausschnitt middle{-1, 1, -0.5, 1};
    // Fills the region column of rows without a selection, where selection() does not compare it.
    const Ausschnitt none{};
    const double ulp = std::nextafter(1.0, 2.0) - 1.0;

    // The worked example: the box (128, 64) to (384, 256) of a 512 x 384 window.
    QTest::newRow("a box to the lower right, its height from its width")
        << 128.0 << 64.0 << 384.0 << 300.0 << 512.0 << 384.0 << 512.0 << exactRegion << selected
        << 256.0 << 192.0 << 256.0 << 128.0f << 64.0f << middle;
    // For the region the box counts as extending downwards, although stopY stays on the anchor's
    // level at 64.
    QTest::newRow("a flat line at the anchor's level selects the box below it")
        << 128.0 << 64.0 << 384.0 << 64.0 << 512.0 << 384.0 << 512.0 << exactRegion << selected
        << 256.0 << 192.0 << 64.0 << 128.0f << 64.0f << middle;
    // Going up by d = 192 from 256 gives stopY 64. Left and top then come from the moving corner,
    // so the region equals the one dragged from the opposite corner.
    QTest::newRow("above and left of the anchor the anchor is the bottom right corner")
        << 384.0 << 256.0 << 128.0 << 250.0 << 512.0 << 384.0 << 512.0 << exactRegion << selected
        << 256.0 << 192.0 << 64.0 << 128.0f << 64.0f << middle;
    // The limit of 5 is inclusive. stopY is 100 + 5, whatever the pointer's y of 110.
    QTest::newRow("c and d of exactly 5 are enough")
        << 100.0 << 100.0 << 105.0 << 110.0 << 512.0 << 512.0 << 512.0 << exactRegion << selected
        << 5.0 << 5.0 << 105.0 << 100.0f << 100.0f
        << Ausschnitt{-1.21875, -1.1796875, 0.6796875, 0.71875};
    // A silent end still reports the measured c and d, while stopY, left and top are 0.
    QTest::newRow("a width below 5 ends silently")
        << 100.0 << 100.0 << 96.0 << 200.0 << 512.0 << 512.0 << 512.0 << exactRegion << silent
        << 4.0 << 4.0 << 0.0 << 0.0f << 0.0f << none;
    // 40 / 1000 * 100 = 4: c alone would pass, but both sides have to reach 5.
    QTest::newRow("a wide window whose d falls below 5 ends silently")
        << 100.0 << 100.0 << 140.0 << 120.0 << 1000.0 << 100.0 << 1000.0 << exactRegion << silent
        << 40.0 << 4.0 << 0.0 << 0.0f << 0.0f << none;
    // 5 / 77 * 77 rounds to just below 5 and misses the limit; 5 * 77 / 77 would be exactly 5 and
    // select.
    QTest::newRow("d divides before it multiplies, falling just below 5")
        << 10.0 << 10.0 << 15.0 << 20.0 << 77.0 << 77.0 << 77.0 << exactRegion << silent << 5.0
        << 4.9999999999999991 << 0.0 << 0.0f << 0.0f << none;
    // Here and in the next row c is 0 although the pointer moved 256 pixels, unlike the silent
    // ends above.
    QTest::newRow("a client area of no width ends silently")
        << 128.0 << 64.0 << 384.0 << 300.0 << 0.0 << 384.0 << 512.0 << exactRegion << silent << 0.0
        << 0.0 << 0.0 << 0.0f << 0.0f << none;
    QTest::newRow("a picture of no width ends silently")
        << 128.0 << 64.0 << 384.0 << 300.0 << 512.0 << 384.0 << 0.0 << exactRegion << silent << 0.0
        << 0.0 << 0.0 << 0.0f << 0.0f << none;
    // No double lies between 1 and 1 + ulp, so the left edge, a quarter of the way across, rounds
    // to 1, and the right bound is expected to land on it too. Unlike a silent end, a message
    // outcome has stopY, left and top filled in.
    QTest::newRow("coinciding real bounds ask for a message")
        << 128.0 << 64.0 << 384.0 << 300.0 << 512.0 << 384.0 << 512.0
        << Ausschnitt{1, 1 + ulp, 0, 1} << message << 256.0 << 192.0 << 256.0 << 128.0f << 64.0f
        << none;
    // The imaginary step per pixel comes from the real extent, 1e-6 / 512. Subtracting 256 such
    // steps from 1e12, where doubles lie about 0.0001 apart, changes nothing.
    QTest::newRow("coinciding imaginary bounds ask for a message")
        << 128.0 << 64.0 << 384.0 << 300.0 << 512.0 << 384.0 << 512.0
        << Ausschnitt{0, 1e-6, 0, 1e12} << message << 256.0 << 192.0 << 256.0 << 128.0f << 64.0f
        << none;
    // The extent is multiplied before it is divided, so 256 * 1e308 overflows to infinity,
    // although half of 1e308 would fit.
    QTest::newRow("a bound beyond the range of doubles asks for a message")
        << 0.0 << 0.0 << 256.0 << 300.0 << 512.0 << 384.0 << 512.0 << Ausschnitt{0, 1e308, -1, 0}
        << message << 256.0 << 192.0 << 192.0 << 0.0f << 0.0f << none;
}

void TestRubberGeometry::selection() {
    QFETCH(double, startX);
    QFETCH(double, startY);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, clientWidth);
    QFETCH(double, clientHeight);
    QFETCH(double, pictureWidth);
    QFETCH(Ausschnitt, current);
    QFETCH(SelectionOutcome, outcome);
    QFETCH(double, c);
    QFETCH(double, d);
    QFETCH(double, stopY);
    QFETCH(float, left);
    QFETCH(float, top);
    QFETCH(Ausschnitt, region);

    const RubberSelection selection =
        SelectRegion(startX, startY, x, y, clientWidth, clientHeight, pictureWidth, current);
    QCOMPARE(selection.outcome, outcome);
    QVERIFY2(selection.c == c, qPrintable(QString::number(selection.c, 'g', 17)));
    // A fuzzy comparison would take 5 for 4.9999999999999991, the very difference one of the rows
    // is about.
    QVERIFY2(selection.d == d, qPrintable(QString::number(selection.d, 'g', 17)));
    QVERIFY2(selection.stopY == stopY, qPrintable(QString::number(selection.stopY, 'g', 17)));
    QVERIFY(selection.left == left);
    QVERIFY(selection.top == top);
    if (outcome == SelectionOutcome::Selected)
        QCOMPARE(selection.region, region);
}

void TestRubberGeometry::cornerHeldInSinglePrecision() {
    // 0.1 is not a float, so the region shows whether the corner went through one.
    const RubberSelection selection =
        SelectRegion(0.1, 0.1, 256.1, 300, 512, 384, 512, exactRegion);
    QCOMPARE(selection.outcome, SelectionOutcome::Selected);
    QVERIFY(selection.left == 0.1f);
    QVERIFY(selection.top == 0.1f);
    // The operations stand in the order the result has to match, since == also shows a difference
    // in rounding.
    QVERIFY(selection.region.RealMin == double(0.1f) * 4 / 512 + -2);
    // 0.1f is about 1.5e-9 above 0.1, and a 128th of that is still far more than the rounding of a
    // double near 2. This confirms that the check above can tell the two values apart.
    QVERIFY(selection.region.RealMin != 0.1 * 4 / 512 + -2);
    QVERIFY(selection.region.ImagMax == 1.5 - double(0.1f) * 4 / 512);
    QVERIFY(selection.region.ImagMax != 1.5 - 0.1 * 4 / 512);
}

QTEST_GUILESS_MAIN(TestRubberGeometry)
#include "tst_rubbergeometry.moc"
