/*
 * Checks, byte by byte, the 826-byte bitmap that MakeBitmap256 returns and the 192 colours that
 * Bitmap256Palette returns. The palette is tested from three sides: against fixed sample colours,
 * against the colour table stored in the bitmap, and against a gradient table made by
 * MakeFarbTabelle. The tests share no state, since they call the functions afresh and compare the
 * results. Rows from the _data slots feed the header and palette checks.
 */
#include "colour/Bitmap256.h"
#include "colour/Colour.h"
#include "colour/FarbTabelle.h"

#include <QTest>

using kurbo::colour::Bitmap256Palette;
using kurbo::colour::Blue;
using kurbo::colour::FarbModus;
using kurbo::colour::Green;
using kurbo::colour::MakeBitmap256;
using kurbo::colour::MakeFarbTabelle;
using kurbo::colour::PackColour;
using kurbo::colour::Red;

namespace {

// The colour table follows a 14-byte file header and the 40-byte header whose size stands at
// offset 14. With 192 entries of four bytes it ends at 54 + 768 = 822, where the pixel data
// begins.
constexpr std::size_t colourTable = 54;
constexpr std::size_t pixelData = 822;

// Puts the lowest byte first: the file size bytes 0x3A, 0x03, 0, 0 give 58 + 3 * 256 = 826. The
// size may be at most 4, because a larger shift would leave the 32-bit value, and offset + size
// must stay within the array.
std::uint32_t readLittleEndian(const std::array<std::uint8_t, 826>& bytes, std::size_t offset,
                               std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < size; ++b) {
        value |= std::uint32_t(bytes[offset + b]) << (8 * b);
    }
    return value;
}

// Turns a colour into text so that a failed comparison prints its three channels instead of one
// packed number.
QString rgb(std::uint32_t colour) {
    return QStringLiteral("(%1, %2, %3)").arg(Red(colour)).arg(Green(colour)).arg(Blue(colour));
}

} // namespace

class TestBitmap256 : public QObject {
    Q_OBJECT
private slots:
    void header_data();
    void header();
    void paletteRows_data();
    void paletteRows();
    void colourTableHoldsThePalette();
    void pixelIsColour136();
    void paletteEqualsGradientTable();
};

void TestBitmap256::header_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("size");
    QTest::addColumn<uint>("value");

    QTest::newRow("file size") << 2 << 4 << 826u;
    QTest::newRow("reserved") << 6 << 4 << 0u;
    QTest::newRow("offset of the pixel data") << 10 << 4 << 822u;
    QTest::newRow("header size") << 14 << 4 << 40u;
    QTest::newRow("width") << 18 << 4 << 1u;
    QTest::newRow("height") << 22 << 4 << 1u;
    QTest::newRow("planes") << 26 << 2 << 1u;
    QTest::newRow("bits per pixel") << 28 << 2 << 8u;
    QTest::newRow("no compression") << 30 << 4 << 0u;
    // One 8-bit pixel needs one byte, but bitmap rows are padded to a multiple of four, hence 4.
    QTest::newRow("size of the pixel data") << 34 << 4 << 4u;
    QTest::newRow("horizontal resolution") << 38 << 4 << 0u;
    QTest::newRow("vertical resolution") << 42 << 4 << 0u;
    QTest::newRow("colours used") << 46 << 4 << 192u;
    QTest::newRow("important colours") << 50 << 4 << 192u;
}

void TestBitmap256::header() {
    QFETCH(int, offset);
    QFETCH(int, size);
    QFETCH(uint, value);
    const std::array<std::uint8_t, 826> bytes = MakeBitmap256();
    QCOMPARE(bytes[0], std::uint8_t('B'));
    QCOMPARE(bytes[1], std::uint8_t('M'));
    QCOMPARE(readLittleEndian(bytes, std::size_t(offset), std::size_t(size)), value);
}

void TestBitmap256::paletteRows_data() {
    QTest::addColumn<int>("colour");
    QTest::addColumn<int>("r");
    QTest::addColumn<int>("g");
    QTest::addColumn<int>("b");

    QTest::newRow("0 first base colour") << 0 << 128 << 0 << 128;
    QTest::newRow("8 halfway in the first run") << 8 << 64 << 0 << 128;
    QTest::newRow("16 second base colour") << 16 << 0 << 0 << 128;
    // Runs are 16 colours long. One step from blue 128 towards 255 adds 127 / 16, giving 135.94,
    // which rounds to 136.
    QTest::newRow("17 first step towards light blue") << 17 << 0 << 0 << 136;
    QTest::newRow("24") << 24 << 0 << 0 << 192;
    QTest::newRow("32 third base colour") << 32 << 0 << 0 << 255;
    QTest::newRow("40") << 40 << 0 << 64 << 192;
    QTest::newRow("72") << 72 << 128 << 255 << 128;
    QTest::newRow("136 the pixel's colour") << 136 << 128 << 255 << 0;
    QTest::newRow("191 last step back to the start") << 191 << 136 << 0 << 136;
}

void TestBitmap256::paletteRows() {
    QFETCH(int, colour);
    QFETCH(int, r);
    QFETCH(int, g);
    QFETCH(int, b);
    QCOMPARE(rgb(Bitmap256Palette()[std::size_t(colour)]), rgb(PackColour(r, g, b)));

    const std::array<std::uint8_t, 826> bytes = MakeBitmap256();
    // Entries take four bytes in the order blue, green, red, zero, the reverse of the packed
    // colour. Colour 17 starts at 54 + 68 = 122.
    const std::size_t at = colourTable + 4 * std::size_t(colour);
    QCOMPARE(int(bytes[at]), b);
    QCOMPARE(int(bytes[at + 1]), g);
    QCOMPARE(int(bytes[at + 2]), r);
    QCOMPARE(int(bytes[at + 3]), 0);
}

void TestBitmap256::colourTableHoldsThePalette() {
    const std::array<std::uint8_t, 826> bytes = MakeBitmap256();
    const std::array<std::uint32_t, 192> palette = Bitmap256Palette();
    for (std::size_t e = 0; e < palette.size(); ++e) {
        const std::size_t at = colourTable + 4 * e;
        QCOMPARE(PackColour(bytes[at + 2], bytes[at + 1], bytes[at]), palette[e]);
        QCOMPARE(int(bytes[at + 3]), 0);
    }
}

void TestBitmap256::pixelIsColour136() {
    const std::array<std::uint8_t, 826> bytes = MakeBitmap256();
    // The first byte is the palette index of the single pixel. The other three pad the row, yet
    // their values are pinned too, including the second 136.
    QCOMPARE(int(bytes[pixelData]), 136);
    QCOMPARE(int(bytes[pixelData + 1]), 0);
    QCOMPARE(int(bytes[pixelData + 2]), 136);
    QCOMPARE(int(bytes[pixelData + 3]), 0);
}

void TestBitmap256::paletteEqualsGradientTable() {
    // Drawing the gradient through the picture's palette relies on this.
    const std::array<std::uint32_t, 192> palette = Bitmap256Palette();
    // Twelve base colours times a smoothing of 16 give 192 colours. The table has one more entry,
    // black at index 0, so palette entry e matches table entry e + 1.
    const std::vector<std::uint32_t> table = MakeFarbTabelle(192, FarbModus::Gradient, 0, 16);
    for (std::size_t e = 0; e < palette.size(); ++e) {
        QCOMPARE(rgb(palette[e]), rgb(table[e + 1]));
    }
}

QTEST_GUILESS_MAIN(TestBitmap256)
#include "tst_bitmap256.moc"
