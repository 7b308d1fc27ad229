/*
 * Checks the sizes FitWindowToRegion gives the picture and the window's client area for the aspect
 * ratio of a region. A data row holds a region, the client and screen sizes and the limits,
 * followed by the four expected sizes; fittedWindow makes the call once per row and compares them.
 * Lengths go through px, so the rows read in pixels while the function gets twips. A region with
 * no extent on one axis has its own test, because the result is then empty and has no sizes to
 * compare.
 */
#include "view/PictureSizing.h"

#include <QTest>

using kurbo::Ausschnitt;
using namespace kurbo::view;

// QtTest passes column values through the metatype system, so addColumn and QFETCH need both
// structs registered.
Q_DECLARE_METATYPE(Ausschnitt)
Q_DECLARE_METATYPE(WindowLimits)

namespace {

// Sizes in twips; at 96 dpi one pixel is 15 twips.
constexpr double px(double pixels) {
    return pixels * 15.0;
}

// A 1280 x 1024 screen whose window frame takes 8 pixels across, with a menu bar 150 pixels
// long.
WindowLimits screenLimits(double availableWidth = 1280, double frameWidth = 8) {
    // The defaults leave 1280 - 8 = 1272 pixels for the picture's width, ask for at least one
    // pixel on either side, and keep the client area as wide as the menu bar.
    return {px(1), px(1), px(availableWidth - frameWidth), px(150)};
}

} // namespace

class TestPictureSizing : public QObject {
    Q_OBJECT
private slots:
    void fittedWindow_data();
    void fittedWindow();
    void regionWithoutExtentKeepsTheSizes();
};

void TestPictureSizing::fittedWindow_data() {
    QTest::addColumn<Ausschnitt>("region");
    QTest::addColumn<double>("clientWidth");
    QTest::addColumn<double>("clientHeight");
    QTest::addColumn<double>("screenHeight");
    QTest::addColumn<WindowLimits>("limits");
    QTest::addColumn<double>("pictureWidth");
    QTest::addColumn<double>("pictureHeight");
    QTest::addColumn<double>("windowClientWidth");
    QTest::addColumn<double>("windowClientHeight");

    const Ausschnitt start{-2.0, 1.2, -1.25, 1.25};
    // No limit binds: width first, or the client height past 0.8 screen heights, and the
    // client area is the picture.
    QTest::newRow("start region keeps the client width")
        << start << px(408) << px(354) << px(1024) << screenLimits() << px(408) << px(318.75)
        << px(408) << px(318.75);
    QTest::newRow("square region in a window at most 0.8 screen heights wide")
        << Ausschnitt{0, 1, 0, 1} << px(600) << px(300) << px(1024) << screenLimits() << px(600)
        << px(600) << px(600) << px(600);
    // A width of 500 would need a height of 1000, past 0.8 * 1024 = 819.2, so the client height of
    // 700 counts and the width becomes 350.
    QTest::newRow("twice as high as wide takes the client height")
        << Ausschnitt{0, 1, 0, 2} << px(500) << px(700) << px(1024) << screenLimits() << px(350)
        << px(700) << px(350) << px(700);

    // The screen's width: a 4:3 region after a maximized window asked for 1307 pixels of
    // picture and a window 1315 wide on a screen of 1280.
    QTest::newRow("too wide for the screen is scaled down, keeping the aspect")
        << Ausschnitt{0, 4, 0, 3} << px(1280) << px(980) << px(1024) << screenLimits() << px(1272)
        << px(954) << px(1272) << px(954);
    QTest::newRow("exactly as wide as the screen allows is kept")
        << Ausschnitt{0, 4, 0, 3} << px(1272) << px(980) << px(1024) << screenLimits() << px(1272)
        << px(954) << px(1272) << px(954);
    // 808 - 8 leaves 800. The width of 1200 gives a height of 600, below 819.2, and both sides
    // then shrink by a third.
    QTest::newRow("a narrower available area scales further")
        << Ausschnitt{0, 2, 0, 1} << px(1200) << px(900) << px(1024) << screenLimits(808) << px(800)
        << px(400) << px(800) << px(400);

    // Regions that would round to no pixel on one side.
    QTest::newRow("imaginary extent 0.002 keeps one row")
        << Ausschnitt{-2, 1.2, -0.001, 0.001} << px(408) << px(354) << px(1024) << screenLimits()
        << px(408) << px(1) << px(408) << px(1);
    QTest::newRow("real extent 12002 keeps one row")
        << Ausschnitt{-2, 12000, -1.25, 1.25} << px(408) << px(354) << px(1024) << screenLimits()
        << px(408) << px(1) << px(408) << px(1);
    // The height of 354 counts, and 354 * 3.2 / 2000 is about 0.57 columns, raised to one. The
    // menu bar widens the client area to 150 but not the picture.
    QTest::newRow("imaginary extent 2000 keeps one column, the client the menu bar's width")
        << Ausschnitt{-2, 1.2, -1000, 1000} << px(408) << px(354) << px(1024) << screenLimits()
        << px(1) << px(354) << px(150) << px(354);
    QTest::newRow("a region 1e20 high keeps one column")
        << Ausschnitt{-2, 1.2, -5e19, 5e19} << px(408) << px(354) << px(1024) << screenLimits()
        << px(1) << px(354) << px(150) << px(354);
    QTest::newRow("a narrow picture wider than one pixel still gets the menu bar's width")
        << Ausschnitt{0, 1, 0, 10} << px(408) << px(500) << px(1024) << screenLimits() << px(50)
        << px(500) << px(150) << px(500);
}

void TestPictureSizing::fittedWindow() {
    QFETCH(Ausschnitt, region);
    QFETCH(double, clientWidth);
    QFETCH(double, clientHeight);
    QFETCH(double, screenHeight);
    QFETCH(WindowLimits, limits);
    const auto fitted = FitWindowToRegion(region, clientWidth, clientHeight, screenHeight, limits);
    // Leaves the test on an empty result, before the lines below dereference it.
    QVERIFY(fitted.has_value());
    QTEST(fitted->picture.width, "pictureWidth");
    QTEST(fitted->picture.height, "pictureHeight");
    QTEST(fitted->client.width, "windowClientWidth");
    QTEST(fitted->client.height, "windowClientHeight");
}

void TestPictureSizing::regionWithoutExtentKeepsTheSizes() {
    // Equal real bounds here and equal imaginary bounds below: either one alone must give an empty
    // result.
    QVERIFY(!FitWindowToRegion({1, 1, 0, 1}, px(408), px(354), px(1024), screenLimits()));
    QVERIFY(!FitWindowToRegion({0, 1, 2, 2}, px(408), px(354), px(1024), screenLimits()));
}

QTEST_GUILESS_MAIN(TestPictureSizing)
#include "tst_picturesizing.moc"
