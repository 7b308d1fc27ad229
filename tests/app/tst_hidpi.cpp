// On a display scaled by two the picture is computed at device pixels, and every coordinate
// the program works with (client area, picture, mouse, box) is in those pixels, so a box
// marked with the mouse selects exactly what it covers.
#include "ProgramFixture.h"
#include "app/KurboHauptForm.h"
#include "app/KurboProgram.h"
#include "colour/FarbTabelle.h"
#include "platform/Grafik.h"
#include "render/Iteration.h"
#include "view/RubberGeometry.h"

#include <QApplication>
#include <QTest>

using namespace kurbo;
using namespace kurbo::testing;

class TestHiDpi : public QObject {
    Q_OBJECT
private slots:
    void pictureIsComputedAtDevicePixels();
    void boxMarkedWithTheMouseSelectsWhatItCovers();
};

namespace {} // namespace

void TestHiDpi::pictureIsComputedAtDevicePixels() {
    KurboProgram p;
    p.startUp();
    settle(p);
    QCOMPARE(p.window().devicePixelRatioF(), 2.0);
    platform::Grafik& g = p.window().grafik();
    // 6120 x 5310 twips are 408 x 354 window units, 816 x 708 device pixels.
    QCOMPARE(p.window().width(), 408);
    QCOMPARE(p.window().clientWidth(), 816);
    QCOMPARE(p.window().clientHeight(), 708);
    QCOMPARE(g.pixelWidth(), 816);
    QCOMPARE(g.pixelHeight(), 708);
    QCOMPARE(g.width(), 408);
    const auto table = colour::MakeFarbTabelle(100, colour::FarbModus::Gradient, 3, 10);
    const double step = 3.2 / 816;
    QCOMPARE(pixelAt(g, 0, 0), table[100]);
    // Row 0 is computed pixel by pixel: a neighbouring device pixel has its own point.
    double x = -2.0;
    for (int j = 0; j < 816; ++j, x = x + step)
        QCOMPARE(pixelAt(g, j, 0), table[render::CalcPixel(x, 1.25, 100)]);
    QCOMPARE(p.state.ausschnitt.ImagMin, 1.25 - 708 * step);
}

void TestHiDpi::boxMarkedWithTheMouseSelectsWhatItCovers() {
    KurboProgram p;
    p.startUp();
    settle(p);
    platform::Grafik& g = p.window().grafik();
    const Ausschnitt before = p.state.ausschnitt;
    QTest::mouseRelease(&g, Qt::LeftButton, {}, QPoint(100, 80));
    QCOMPARE(p.window().band().RubberStartX(), 200.0);
    QCOMPARE(p.window().band().RubberStartY(), 160.0);
    QTest::mouseMove(&g, QPoint(200, 150));
    QTest::mouseRelease(&g, Qt::LeftButton, {}, QPoint(200, 150));
    // Both clicks in device pixels, (200, 160) and (400, 300), on a client area of 816 x 708:
    // the box is 200 wide and 200 / 816 * 708 high, at the pixel step 3.2 / 816.
    QCOMPARE(p.state.ausschnitt, (Ausschnitt{-1.215686274509804, -0.431372549019608,
                                             -0.057958477508650574, 0.6225490196078431}));
    QVERIFY(p.state.ausschnitt != before);
    settle(p);
    // The window is fitted around the picture in device pixels.
    QCOMPARE(p.window().clientWidth(), g.pixelWidth());
    QCOMPARE(p.window().clientHeight(), g.pixelHeight());
    // 816 device pixels, unless the offscreen screen (400 window units across at this scale)
    // leaves less room beside the window's frame.
    KurboHauptForm& w = p.window();
    const int room =
        (w.screen()->availableGeometry().width() - (w.frameGeometry().width() - w.width())) * 2;
    QCOMPARE(g.pixelWidth(), std::min(816, room));
}

int main(int argc, char* argv[]) {
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
