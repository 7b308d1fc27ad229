/*
 * Checks the picture widget Grafik: its size in several units, pixel writes, palette matching, box
 * outlines in copy and xor mode, and mouse and pointer behaviour. Two pictures matter throughout:
 * image() holds the lasting pixels, while screenImage() also shows figures drawn with persistent
 * drawing off. The box tests fill the image with a pattern, keep a copy, draw through drawCase or
 * the widget directly, and compare pixel by pixel with outlineOf, which works out the same box by
 * another route. Colours are packed with red in the low byte, so ToQRgb and FromQRgb stand between
 * them and Qt's pixels.
 */
#include "platform/Grafik.h"

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace kurbo::platform;

// Registering these enums lets them be columns of the test tables.
Q_DECLARE_METATYPE(kurbo::platform::ScaleMode)
Q_DECLARE_METATYPE(kurbo::platform::DrawMode)

namespace {

// As an xor pen this flips all 24 colour bits, so a marked pixel differs from its old value
// whatever that was.
constexpr std::uint32_t White = 0xffffff;

// One box to draw, in the form of either drawing call. The flag sized decides how c and d are
// read, so the same four numbers mean different boxes under the two settings.
struct BoxCase {
    int penWidth;
    bool sized;
    double a, b, c, d; // Corners (a, b), (c, d), or left a, top b, width c, height d.
};

// Sets the pen width and picks the call that matches the box. Draw mode and persistence are left
// as they are, so a test has to set them beforehand.
void drawCase(Grafik& grafik, const BoxCase& box, std::uint32_t colour) {
    grafik.setPenWidth(box.penWidth);
    if (box.sized) {
        grafik.drawBoxSized(box.a, box.b, box.c, box.d, colour);
    } else {
        grafik.drawBox(box.a, box.b, box.c, box.d, colour);
    }
}

// The outline as a membership test per pixel, written independently of the drawing code:
// the one-pixel outline through the rounded corners, plus penWidth - 1 rings outside it.
std::function<bool(int, int)> outlineOf(const BoxCase& box) {
    // The far corner is added up before anything is rounded. For left 4.4 and width 10.3 that
    // gives 14.7 and pixel 15; rounding the two first would give 4 + 10 = 14.
    const double x2 = box.sized ? box.a + box.c : box.c;
    const double y2 = box.sized ? box.b + box.d : box.d;
    // Anything a million pixels away is as good as infinitely far for a 40 x 30 picture.
    const auto pixel = [](double v) { return std::lrint(std::clamp(v, -1e6, 1e6)); };
    // Sorting the corners lets them come in any order and covers negative widths and heights. With
    // the default rounding mode, lrint takes halves to the even neighbour.
    const long l = pixel(std::min(box.a, x2));
    const long r = pixel(std::max(box.a, x2));
    const long t = pixel(std::min(box.b, y2));
    const long b = pixel(std::max(box.b, y2));
    const long grow = box.penWidth - 1;
    return [=](int x, int y) {
        // Corners 5,6 and 20,15 with pen width 2 give an outer area of 4 to 21 across and 5 to 16
        // down.
        const bool inOuter = x >= l - grow && x <= r + grow && y >= t - grow && y <= b + grow;
        // The strict comparisons leave the corner lines themselves out of the hole: for the same
        // box it is 6 to 19 across and 7 to 14 down, whatever the pen width. If two opposite sides
        // are the same or neighbouring pixels, there is no hole and the whole outer area is
        // marked.
        const bool inHole = x > l && x < r && y > t && y < b;
        return inOuter && !inHole;
    };
}

// A picture whose every pixel differs from its neighbours, so a misplaced pixel shows.
void fillWithPattern(Grafik& grafik) {
    for (int y = 0; y < grafik.image().height(); ++y) {
        for (int x = 0; x < grafik.image().width(); ++x) {
            // A step across adds 7 and a step down adds 1031. Across 40 pixels the first part
            // reaches 273, less than one step down, so no two pixels of a 40 x 30 picture are
            // equal. SetPixelV ignores a palette, so the pattern arrives unchanged even when one
            // is set. The picture must have its size before this runs.
            grafik.SetPixelV(x, y, std::uint32_t(x * 7 + y * 1031 + 0x123456) & 0xffffff);
        }
    }
}

} // namespace

// The tests share no state: each builds its own Grafik, so they can run alone or in another order.
class TestGrafik : public QObject {
    Q_OBJECT

private slots:
    void sizeSetInAUnitGivesThePixelsOfThatUnit_data();
    void sizeSetInAUnitGivesThePixelsOfThatUnit();
    void pixelSizesReadBackUnchanged_data();
    void pixelSizesReadBackUnchanged();
    void resizingKeepsTheContentAtTopLeft();

    void clearShowsTheWindowColourAndDropsThePalette();
    void setPixelVPacksRedGreenBlue_data();
    void setPixelVPacksRedGreenBlue();
    void setPixelVOutsideThePictureDoesNothing();
    void psetPicksTheNearestPaletteColour_data();
    void psetPicksTheNearestPaletteColour();

    void xorBoxMarksExactlyTheOutlineAndTwiceRestores_data();
    void xorBoxMarksExactlyTheOutlineAndTwiceRestores();
    void sizedBoxEqualsTheBoxOfItsCorners_data();
    void sizedBoxEqualsTheBoxOfItsCorners();
    void boxWithoutPersistentDrawingLeavesTheImageAlone_data();
    void boxWithoutPersistentDrawingLeavesTheImageAlone();
    void copyBoxColoursTheOutlineOnly_data();
    void copyBoxColoursTheOutlineOnly();
    void paintingShowsTheScreenImage();

    void mouseReleaseCarriesButtonModifiersAndPosition();
    void mouseMoveArrivesWithNoButtonHeld();
    void pointerShapes();
};

void TestGrafik::sizeSetInAUnitGivesThePixelsOfThatUnit_data() {
    QTest::addColumn<ScaleMode>("mode");
    QTest::addColumn<double>("inchesWide");
    QTest::addColumn<double>("inchesHigh");
    // The columns hold inches, which the test converts into the unit and into pixels. At 96 dpi, 3
    // inches are 4320 twips and 288 pixels.
    QTest::newRow("twips are 1440 to the inch") << ScaleMode::Twip << 3.0 << 2.0;
    QTest::newRow("millimetres are 25.4 to the inch") << ScaleMode::Millimetre << 4.0 << 1.5;
}

void TestGrafik::sizeSetInAUnitGivesThePixelsOfThatUnit() {
    QFETCH(ScaleMode, mode);
    QFETCH(double, inchesWide);
    QFETCH(double, inchesHigh);
    Grafik grafik;
    const double perInch = mode == ScaleMode::Twip ? 1440.0 : 25.4;
    // The unit has to be set before the size, because setPictureSize reads its numbers in the
    // current unit.
    grafik.setScaleMode(mode);
    grafik.setPictureSize(inchesWide * perInch, inchesHigh * perInch);
    const QSize expected(int(std::lrint(inchesWide * grafik.dpiX())),
                         int(std::lrint(inchesHigh * grafik.dpiY())));
    QCOMPARE(grafik.size(), expected);
    QCOMPARE(grafik.image().size(), expected);
    // The size read back belongs to the whole pixels the picture really has, not to the number
    // passed in, so it is worked out from the rounded width.
    QCOMPARE(grafik.scaleWidth(), expected.width() * perInch / grafik.dpiX());
    QCOMPARE(grafik.scaleHeight(), expected.height() * perInch / grafik.dpiY());
    grafik.setScaleMode(ScaleMode::Pixel);
    QCOMPARE(grafik.scaleWidth(), double(expected.width()));
    // Bitmap files and the print measurements take the screen's resolution from the image.
    QCOMPARE(grafik.image().logicalDpiX(), int(std::lrint(grafik.dpiX())));
    QCOMPARE(grafik.image().logicalDpiY(), int(std::lrint(grafik.dpiY())));
}

void TestGrafik::pixelSizesReadBackUnchanged_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("ordinary picture") << 320 << 200;
    QTest::newRow("odd sizes") << 641 << 479;
    QTest::newRow("one pixel high") << 300 << 1;
    QTest::newRow("empty") << 0 << 0;
}

void TestGrafik::pixelSizesReadBackUnchanged() {
    QFETCH(int, width);
    QFETCH(int, height);
    Grafik grafik;
    // No unit is set first: a new Grafik measures in pixels.
    grafik.setPictureSize(width, height);
    QCOMPARE(grafik.scaleWidth(), double(width));
    QCOMPARE(grafik.scaleHeight(), double(height));
    QCOMPARE(grafik.image().size(), QSize(width, height));
    // Switching the unit away and back changes nothing.
    grafik.setScaleMode(ScaleMode::Millimetre);
    grafik.setScaleMode(ScaleMode::Pixel);
    QCOMPARE(grafik.scaleWidth(), double(width));
}

void TestGrafik::resizingKeepsTheContentAtTopLeft() {
    Grafik grafik;
    grafik.setPictureSize(20, 10);
    // palette() is the widget's own QPalette with its window colour, not the colour list given to
    // setPalettePicture.
    const QRgb window = grafik.palette().color(QPalette::Window).rgb();
    grafik.SetPixelV(0, 0, 0x0000ff);
    // The last pixel of the 20 x 10 picture; together with the first it shows that growing neither
    // shifts nor scales the content.
    grafik.SetPixelV(19, 9, 0x00ff00);
    grafik.setPictureSize(30, 15);
    QCOMPARE(grafik.image().pixel(0, 0), ToQRgb(0x0000ff));
    QCOMPARE(grafik.image().pixel(19, 9), ToQRgb(0x00ff00));
    // The new corner and a point to the right of the old picture have to show the window colour,
    // not leftover memory.
    QCOMPARE(grafik.image().pixel(29, 14), window);
    QCOMPARE(grafik.image().pixel(25, 0), window);
    grafik.setPictureSize(5, 5);
    QCOMPARE(grafik.image().pixel(0, 0), ToQRgb(0x0000ff));
}

void TestGrafik::clearShowsTheWindowColourAndDropsThePalette() {
    Grafik grafik;
    grafik.setPictureSize(40, 30);
    // Black and red alone, so a palette surviving the clear would turn the 0x123456 drawn at the
    // end into one of the two.
    const std::vector<std::uint32_t> palette{0x000000, 0x0000ff};
    grafik.setPalettePicture(palette);
    QVERIFY(grafik.hasPalette());
    fillWithPattern(grafik);
    // From here on the box exists in the screen image and not in the image, so clear has two
    // things to wipe and both pictures are compared below.
    grafik.setPersistentDrawing(false);
    grafik.setDrawMode(DrawMode::XorPen);
    grafik.drawBox(5, 5, 20, 20, White);

    grafik.clear();
    QVERIFY(!grafik.hasPalette());
    QImage expected(40, 30, QImage::Format_RGB32);
    expected.fill(grafik.palette().color(QPalette::Window));
    QCOMPARE(grafik.image(), expected);
    QCOMPARE(grafik.screenImage(), expected);
    // Without the palette points keep their exact colour again.
    grafik.pset(1, 1, 0x123456);
    QCOMPARE(grafik.image().pixel(1, 1), ToQRgb(0x123456));
}

void TestGrafik::setPixelVPacksRedGreenBlue_data() {
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("green");
    QTest::addColumn<int>("blue");
    QTest::newRow("red is the low byte") << 255 << 0 << 0;
    QTest::newRow("green is the middle byte") << 0 << 255 << 0;
    QTest::newRow("blue is the high byte") << 0 << 0 << 255;
    QTest::newRow("mixed channels stay apart") << 0x12 << 0x34 << 0x56;
    QTest::newRow("black") << 0 << 0 << 0;
    QTest::newRow("white") << 255 << 255 << 255;
}

void TestGrafik::setPixelVPacksRedGreenBlue() {
    QFETCH(int, red);
    QFETCH(int, green);
    QFETCH(int, blue);
    Grafik grafik;
    grafik.setPictureSize(4, 4);
    // Red 0x12, green 0x34 and blue 0x56 pack to 0x563412, while Qt's pixel holds the same colour
    // as 0xff123456. Mixing up the two orders would swap red and blue.
    const auto colour = std::uint32_t(red + 256 * green + 65536 * blue);
    grafik.SetPixelV(2, 3, colour);
    QCOMPARE(grafik.image().pixel(2, 3), qRgb(red, green, blue));
    QCOMPARE(grafik.image().pixelColor(2, 3).alpha(), 255);
    QCOMPARE(FromQRgb(grafik.image().pixel(2, 3)), colour);
    // The renderer's row writes are the same pixels.
    grafik.scanLine(1)[0] = ToQRgb(colour);
    QCOMPARE(grafik.image().pixel(0, 1), qRgb(red, green, blue));
}

void TestGrafik::setPixelVOutsideThePictureDoesNothing() {
    Grafik grafik;
    grafik.setPictureSize(8, 6);
    fillWithPattern(grafik);
    // The deep copy keeps the old pixels apart from anything drawn afterwards.
    const QImage before = grafik.image().copy();
    // One step beyond each edge. The picture is 8 x 6, so column 8 and row 6 are the first ones
    // outside.
    for (const QPoint p : {QPoint(-1, 0), QPoint(0, -1), QPoint(8, 0), QPoint(0, 6)}) {
        grafik.SetPixelV(p.x(), p.y(), White);
        grafik.pset(p.x(), p.y(), White);
    }
    QCOMPARE(grafik.image(), before);
}

void TestGrafik::psetPicksTheNearestPaletteColour_data() {
    QTest::addColumn<std::uint32_t>("colour");
    QTest::addColumn<std::uint32_t>("expected");
    // Palette: black, red, green, blue, mid grey.
    QTest::newRow("exact entry") << std::uint32_t(0x00ff00) << std::uint32_t(0x00ff00);
    // The low byte is red: 192 is 63 away from full red but 192 away from black. Grey differs in
    // all three channels.
    QTest::newRow("dark red goes to red") << std::uint32_t(0x0000c0) << std::uint32_t(0x0000ff);
    QTest::newRow("near black goes to black") << std::uint32_t(0x101010) << std::uint32_t(0x000000);
    QTest::newRow("light grey goes to grey") << std::uint32_t(0xa0a0a0) << std::uint32_t(0x808080);
    // Red 160, green 0, blue 112. The squared distance to grey is 32² + 128² + 16² = 17664, to red
    // 95² + 112² = 21569, so grey wins although its green is far off.
    QTest::newRow("distance over all three channels")
        << std::uint32_t(0x7000a0) << std::uint32_t(0x808080);
    // Each channel is 64, exactly halfway between black and the grey of 128, so both distances are
    // 3 * 64² = 12288. Black stands first in the palette and is taken.
    QTest::newRow("equal distance takes the first entry")
        << std::uint32_t(0x404040) << std::uint32_t(0x000000);
}

void TestGrafik::psetPicksTheNearestPaletteColour() {
    QFETCH(std::uint32_t, colour);
    QFETCH(std::uint32_t, expected);
    Grafik grafik;
    grafik.setPictureSize(4, 1);
    const std::vector<std::uint32_t> palette{0x000000, 0x0000ff, 0x00ff00, 0xff0000, 0x808080};
    grafik.setPalettePicture(palette);
    // The point before draws another colour, so a remembered mapping cannot hide a fault.
    grafik.pset(0, 0, 0xff0000);
    grafik.pset(1, 0, colour);
    // The same colour twice in a row: a mapping remembered from the point before has to give the
    // same entry as the search.
    grafik.pset(2, 0, colour);
    QCOMPARE(FromQRgb(grafik.image().pixel(0, 0)), std::uint32_t(0xff0000));
    QCOMPARE(FromQRgb(grafik.image().pixel(1, 0)), expected);
    QCOMPARE(FromQRgb(grafik.image().pixel(2, 0)), expected);
    // SetPixelV bypasses the palette.
    grafik.SetPixelV(3, 0, colour);
    QCOMPARE(FromQRgb(grafik.image().pixel(3, 0)), colour);
}

// BoxCase has to be registered at global scope, outside the unnamed namespace, and before
// addColumn uses it.
Q_DECLARE_METATYPE(BoxCase)

namespace {

void addBoxRows() {
    QTest::addColumn<BoxCase>("box");
    // Picture is 40 x 30.
    QTest::newRow("width 1 by corners") << BoxCase{1, false, 5, 6, 20, 15};
    QTest::newRow("width 2 by corners") << BoxCase{2, false, 5, 6, 20, 15};
    QTest::newRow("width 1 sized") << BoxCase{1, true, 5, 6, 15, 9};
    QTest::newRow("width 2 sized") << BoxCase{2, true, 5, 6, 15, 9};
    QTest::newRow("corners in any order") << BoxCase{2, false, 20, 15, 5, 6};
    QTest::newRow("negative width and height") << BoxCase{1, true, 20, 15, -15, -9};
    QTest::newRow("point width 1") << BoxCase{1, false, 10, 10, 10, 10};
    // Pen width 2 puts a ring around the single pixel, so the full square from 9 to 11 is marked
    // in both directions.
    QTest::newRow("point width 2") << BoxCase{2, false, 10, 10, 10, 10};
    QTest::newRow("flat line width 1") << BoxCase{1, false, 3, 10, 30, 10};
    QTest::newRow("flat line width 2") << BoxCase{2, false, 3, 10, 30, 10};
    // Left and right sides fall on column 12. With the ring, columns 11 to 13 are marked without a
    // gap; a side drawn twice in xor mode would cancel itself.
    QTest::newRow("zero width sized") << BoxCase{2, true, 12, 4, 0, 20};
    QTest::newRow("two columns apart, no inside") << BoxCase{1, false, 8, 4, 9, 20};
    QTest::newRow("three columns apart, one inside") << BoxCase{2, false, 8, 4, 10, 20};
    // The corners become 10, 12 and 20, 22: each half goes to its even neighbour, down for 10.5
    // and up for 11.5.
    QTest::newRow("halves round to even") << BoxCase{1, false, 10.5, 11.5, 20.5, 21.5};
    // The far corner is 14.7, 11.3 and becomes 15, 11. Rounding position and size separately would
    // give 14, 12.
    QTest::newRow("fractions round to nearest") << BoxCase{2, true, 4.4, 3.6, 10.3, 7.7};
    QTest::newRow("partly left and above") << BoxCase{2, false, -5, -8, 10, 12};
    QTest::newRow("partly right and below") << BoxCase{2, false, 30, 20, 60, 45};
    // Both rings lie outside the 40 x 30 picture, the inner one by a single pixel, so nothing may
    // be marked.
    QTest::newRow("around the whole picture") << BoxCase{2, false, -1, -1, 40, 30};
    // Column 39 and row 29 are the last of the picture and carry the inner ring; the outer ring at
    // 40 and 30 falls outside.
    QTest::newRow("only the inner ring inside") << BoxCase{2, false, -10, -10, 39, 29};
    QTest::newRow("wholly outside") << BoxCase{1, false, 50, 50, 60, 60};
    // Three coordinates are far beyond the range of an int. What stays visible is the top side:
    // row 5 over the full width.
    QTest::newRow("huge coordinates") << BoxCase{1, false, -1e300, 5, 1e300, 1e20};
}

} // namespace

void TestGrafik::xorBoxMarksExactlyTheOutlineAndTwiceRestores_data() {
    addBoxRows();
}

void TestGrafik::xorBoxMarksExactlyTheOutlineAndTwiceRestores() {
    QFETCH(BoxCase, box);
    // The same box goes through both ways of drawing: into the image itself, and as a figure over
    // it.
    for (const bool persistent : {true, false}) {
        Grafik grafik;
        grafik.setPictureSize(40, 30);
        fillWithPattern(grafik);
        const QImage before = grafik.image().copy();
        grafik.setDrawMode(DrawMode::XorPen);
        grafik.setPersistentDrawing(persistent);

        drawCase(grafik, box, White);
        // With persistent drawing off the box can be seen in the screen image alone.
        const QImage once = persistent ? grafik.image() : grafik.screenImage();
        const auto inOutline = outlineOf(box);
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                // The mask spares the top byte, which stays 0xff in an RGB32 image. A corner pixel
                // belongs to two sides but has to be flipped once; flipped twice it would look
                // untouched and fail here.
                const QRgb expected =
                    inOutline(x, y) ? before.pixel(x, y) ^ 0x00ffffffu : before.pixel(x, y);
                // A plain comparison with QFAIL names the pixel and the drawing way, which a bare
                // mismatch of two colours would not.
                if (once.pixel(x, y) != expected) {
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 (persistent %3)")
                                         .arg(x)
                                         .arg(y)
                                         .arg(persistent)));
                }
            }
        }
        if (!persistent) {
            QCOMPARE(grafik.image(), before);
        }

        // Applying the same xor a second time cancels the first, so both pictures have to return
        // to the pattern, clipped and degenerate boxes included.
        drawCase(grafik, box, White);
        QCOMPARE(grafik.image(), before);
        QCOMPARE(grafik.screenImage(), before);
    }
}

void TestGrafik::sizedBoxEqualsTheBoxOfItsCorners_data() {
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::newRow("whole numbers") << 3.0 << 4.0 << 20.0 << 10.0;
    QTest::newRow("corner on a half") << 2.5 << 3.5 << 10.0 << 10.0;
    // The far corner is 12.5, 13.5 and becomes 12, 14. Adding rounded parts would give 3 + 10 = 13
    // down, one pixel short.
    QTest::newRow("far corner on a half") << 2.25 << 3.25 << 10.25 << 10.25;
    QTest::newRow("single precision band values")
        << double(12.3f) << double(7.7f) << double(17.1f) << double(17.1f) / 400.0 * 300.0;
}

void TestGrafik::sizedBoxEqualsTheBoxOfItsCorners() {
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(double, width);
    QFETCH(double, height);
    for (const int penWidth : {1, 2}) {
        Grafik sized;
        Grafik corners;
        // Both pictures get the same size and pen width, so a difference can come only from the
        // drawing call.
        for (Grafik* g : {&sized, &corners}) {
            g->setPictureSize(40, 30);
            g->setPenWidth(penWidth);
        }
        sized.drawBoxSized(left, top, width, height, White);
        corners.drawBox(left, top, left + width, top + height, White);
        QCOMPARE(sized.image(), corners.image());
    }
}

void TestGrafik::boxWithoutPersistentDrawingLeavesTheImageAlone_data() {
    QTest::addColumn<DrawMode>("mode");
    QTest::newRow("xor pen") << DrawMode::XorPen;
    QTest::newRow("copy pen") << DrawMode::CopyPen;
}

void TestGrafik::boxWithoutPersistentDrawingLeavesTheImageAlone() {
    QFETCH(DrawMode, mode);
    Grafik grafik;
    grafik.setPictureSize(40, 30);
    fillWithPattern(grafik);
    const QImage before = grafik.image().copy();
    grafik.setPersistentDrawing(false);
    grafik.setDrawMode(mode);
    grafik.setPenWidth(2);
    // Three different channel values, so a swapped red and blue would show.
    const std::uint32_t pen = 0x3366cc;
    grafik.drawBox(5, 5, 25, 20, pen);
    QCOMPARE(grafik.image(), before);
    const QImage screen = grafik.screenImage();
    // Restates the pen width and corners drawn above; the two have to be changed together.
    const BoxCase box{2, false, 5, 5, 25, 20};
    const auto inOutline = outlineOf(box);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            QRgb expected = before.pixel(x, y);
            if (inOutline(x, y)) {
                // The xor pen loses its top byte before it is applied, so the pixel stays opaque;
                // the copy pen replaces the pixel whole.
                expected =
                    mode == DrawMode::XorPen ? expected ^ (ToQRgb(pen) & 0xffffff) : ToQRgb(pen);
            }
            QCOMPARE(screen.pixel(x, y), expected);
        }
    }
    // Pixels the renderer writes meanwhile land in the image, under the figure.
    grafik.SetPixelV(0, 0, 0x010203);
    QCOMPARE(grafik.screenImage().pixel(0, 0), ToQRgb(0x010203));
}

void TestGrafik::copyBoxColoursTheOutlineOnly_data() {
    QTest::addColumn<int>("penWidth");
    QTest::newRow("width 1") << 1;
    QTest::newRow("width 2") << 2;
}

void TestGrafik::copyBoxColoursTheOutlineOnly() {
    QFETCH(int, penWidth);
    Grafik grafik;
    grafik.setPictureSize(40, 30);
    fillWithPattern(grafik);
    const QImage before = grafik.image().copy();
    const BoxCase box{penWidth, true, 6, 5, 20, 12};
    // Neither draw mode nor persistence is set: a new Grafik draws in copy mode straight into the
    // image.
    drawCase(grafik, box, 0x0000ff);
    const auto inOutline = outlineOf(box);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            // 0x0000ff is red in the packed order, hence qRgb(255, 0, 0).
            QCOMPARE(grafik.image().pixel(x, y),
                     inOutline(x, y) ? qRgb(255, 0, 0) : before.pixel(x, y));
        }
    }
    // Drawing the same copy box again changes nothing further.
    const QImage once = grafik.image().copy();
    drawCase(grafik, box, 0x0000ff);
    QCOMPARE(grafik.image(), once);
}

void TestGrafik::paintingShowsTheScreenImage() {
    Grafik grafik;
    grafik.setPictureSize(40, 30);
    fillWithPattern(grafik);
    grafik.setPersistentDrawing(false);
    grafik.setDrawMode(DrawMode::XorPen);
    grafik.setPenWidth(2);
    grafik.drawBox(4, 4, 30, 22, White);
    // The mode changes between two figures that are both still showing, so the first has to remain
    // an xor figure while the second is a plain copy. Pen width 2 applies to both.
    grafik.setDrawMode(DrawMode::CopyPen);
    grafik.drawBox(10, 10, 15, 15, 0x00ff00);
    // grab renders the widget without showing it. The conversion is needed because QImage counts
    // pictures of different formats as unequal.
    const QImage painted = grafik.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(painted, grafik.screenImage());
}

void TestGrafik::mouseReleaseCarriesButtonModifiersAndPosition() {
    Grafik grafik;
    grafik.setPictureSize(100, 80);
    grafik.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grafik));
    QSignalSpy spy(&grafik, &Grafik::mouseReleased);
    // A release is sent without a press before it and still has to be reported once.
    QTest::mouseRelease(&grafik, Qt::RightButton, Qt::ShiftModifier, QPoint(12, 34));
    QCOMPARE(spy.count(), 1);
    const QList<QVariant> args = spy.takeFirst();
    // The signal carries the button, the modifiers and then x and y as separate numbers.
    QCOMPARE(args.at(0).value<Qt::MouseButton>(), Qt::RightButton);
    QCOMPARE(args.at(1).value<Qt::KeyboardModifiers>(), Qt::KeyboardModifiers(Qt::ShiftModifier));
    QCOMPARE(args.at(2).toFloat(), 12.0f);
    QCOMPARE(args.at(3).toFloat(), 34.0f);
}

void TestGrafik::mouseMoveArrivesWithNoButtonHeld() {
    Grafik grafik;
    grafik.setPictureSize(100, 80);
    grafik.show();
    QVERIFY(QTest::qWaitForWindowExposed(&grafik));
    QSignalSpy spy(&grafik, &Grafik::mouseMoved);
    // Qt delivers moves without a held button only to widgets with mouse tracking, so this fails
    // if the tracking is lost.
    QTest::mouseMove(&grafik, QPoint(40, 25));
    QTRY_VERIFY(spy.count() >= 1);
    // More than one move may arrive, for instance when the window appears under the pointer; the
    // last one has the position sent here.
    const QList<QVariant> args = spy.takeLast();
    QCOMPARE(args.at(0).value<Qt::MouseButtons>(), Qt::MouseButtons(Qt::NoButton));
    QCOMPARE(args.at(2).toFloat(), 40.0f);
    QCOMPARE(args.at(3).toFloat(), 25.0f);
}

void TestGrafik::pointerShapes() {
    Grafik grafik;
    QCOMPARE(grafik.pointer(), Pointer::Arrow);
    grafik.setPointer(Pointer::Crosshair);
    QCOMPARE(grafik.pointer(), Pointer::Crosshair);
    // The pointer value and the widget's real cursor are checked separately, since storing the one
    // does not prove that the other was set.
    QCOMPARE(grafik.cursor().shape(), Qt::CrossCursor);
    grafik.setPointer(Pointer::Arrow);
    QCOMPARE(grafik.cursor().shape(), Qt::ArrowCursor);
}

// Grafik is a widget, so the tests need the QApplication created here.
QTEST_MAIN(TestGrafik)
#include "tst_grafik.moc"
