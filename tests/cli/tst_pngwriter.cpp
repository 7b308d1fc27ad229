/*
 * Pictures go through cli::PngWriter and are decoded again by libpng, so a mistake in the writer
 * cannot hide behind a matching mistake in a reader of its own. They come from makePicture(),
 * either as rows of colours for writeRow() or, turned into indices by makeCells(), for
 * writeCells(). The order is open, one call per row, close, and a file is read back only after
 * close. Other tests provoke failures with missing rows, wrong lengths, colours without an index
 * or a full device, and expect WriteFailed from close.
 */
#include "cli/PngWriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kurbo;

namespace {

// A picture that takes every branch of the Paeth filter: runs of one colour, steps, smooth
// ramps and noise, different from row to row.
// With noise only, the bytes do not compress and come out in stored blocks.
std::vector<std::uint32_t> makePicture(int w, int h, bool noiseOnly = false) {
    std::vector<std::uint32_t> colours(std::size_t(w) * std::size_t(h));
    std::uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The generator moves on at every pixel, used or not, so each run gives the same
            // picture for the same size. The product wraps modulo 2^32, which unsigned arithmetic
            // defines.
            seed = seed * 1664525u + 1013904223u;
            std::uint32_t c = 0;
            // Tiles of 7 by 3 pixels take the four cases in turn: x = 7, y = 3 gives 1 + 1 = 2,
            // noise.
            switch (noiseOnly ? 2 : (x / 7 + y / 3) % 4) {
            case 0:
                c = 0x102030;
                break;
            case 1:
                // Red climbs by 5 per column and green by 3 per row, each wrapping within its
                // byte: x = 52 gives 260 & 255 = 4.
                c = std::uint32_t((x * 5) & 0xFF) | std::uint32_t((y * 3) & 0xFF) << 8;
                break;
            case 2:
                // The shift keeps the upper 24 bits, as the lowest bits of such a generator repeat
                // after a few steps.
                c = seed >> 8;
                break;
            default:
                c = (y & 1) ? 0xFFFFFF : 0;
            }
            colours[std::size_t(y) * w + x] = c & 0xFFFFFF;
        }
    }
    return colours;
}

// Reads a PNG file with libpng into colours red + 256 * green + 65536 * blue; empty when libpng
// refuses it (a bad checksum, a broken stream, a wrong size).
std::vector<std::uint32_t> readWithLibpng(const QString& path, int w, int h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, QFile::encodeName(path).constData()))
        return {};
    // png_image_finish_read() will not run on this path, so the image has to be freed here.
    if (int(image.width) != w || int(image.height) != h) {
        png_image_free(&image);
        return {};
    }
    // libpng expands a palette to this format too, so indexed and RGB files can be compared in the
    // same way.
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without gaps, which the 3 * k below relies on. This call
    // releases the image on success and on failure, so no free follows.
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr))
        return {};
    std::vector<std::uint32_t> colours(std::size_t(w) * std::size_t(h));
    for (std::size_t k = 0; k < colours.size(); ++k)
        colours[k] = bytes[3 * k] | bytes[3 * k + 1] << 8 | std::uint32_t(bytes[3 * k + 2]) << 16;
    return colours;
}

// A colour table of size entries with distinct colours among them, repeated as gradient tables
// repeat theirs, and the cells of a picture that uses all of them.
struct Cells {
    std::vector<std::uint32_t> table;
    // Indices into table, row by row from the top.
    std::vector<std::int32_t> cells;
};

// The factor 0x010305 is odd, so modulo 2^24 different values of k % distinct give different
// colours. With size 5001 and distinct 120, entries 0, 120, 240 and so on are equal. The remainder
// by size keeps every cell a valid index into the table.
Cells makeCells(const std::vector<std::uint32_t>& picture, int size, int distinct) {
    Cells c;
    for (int k = 0; k < size; ++k)
        c.table.push_back(std::uint32_t(k % distinct) * 0x010305u & 0xFFFFFF);
    for (const std::uint32_t colour : picture)
        c.cells.push_back(std::int32_t((colour ^ colour >> 9) % std::uint32_t(size)));
    return c;
}

// The colour type in the header: 2 RGB, 3 indexed.
int colourType(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The signature takes bytes 0 to 7, the length and type of the header chunk 8 to 15, width and
    // height 16 to 23, the bit depth 24 and the colour type 25. A shorter file gives -1, which no
    // test row expects.
    const QByteArray head = file.read(26);
    return head.size() == 26 ? int(std::uint8_t(head[25])) : -1;
}

} // namespace

// QtTest runs each private slot as a test and finds its rows by name, in the slot with _data
// appended, so the two names must change together.
class TestPngWriter : public QObject {
    Q_OBJECT
private slots:
    void libpngReadsEveryPixel_data();
    void libpngReadsEveryPixel();
    void coloursOfATableAreIndexed_data();
    void coloursOfATableAreIndexed();
    void laterTablesNeedThePaletteColours();
    void missingRowsFail();
    void wrongRowLengthFails();
    void fullDiskFails();
    void unfinishedFileIsLeftWithoutWaiting();
    void oneWriterServesFileAfterFile();

private:
    // Shared by all tests and deleted with its contents at the end, so each test picks file names
    // of its own.
    QTemporaryDir m_dir;
};

// The band sizes follow from 3 * w + 1 bytes per row. With 4 * 31, 12 rows fill three bands and
// the 13th row starts a fourth. At width 64 a row has 193 bytes, so ten rows in bands of three
// make four bands for eight workers. At width 5000 a row has 15001 bytes against a band of 1000.
void TestPngWriter::libpngReadsEveryPixel_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("bandBytes");
    QTest::addColumn<int>("workers");
    QTest::addColumn<bool>("noiseOnly");
    const int defaultBand = int(cli::PngWriter::kBandBytes);
    // A row of width 10 is 31 bytes with its filter byte.
    QTest::newRow("one pixel") << 1 << 1 << defaultBand << 0 << false;
    QTest::newRow("one row, workers idle") << 300 << 1 << defaultBand << 4 << false;
    QTest::newRow("one band, caller alone") << 160 << 90 << defaultBand << 0 << false;
    QTest::newRow("bands of one row") << 37 << 50 << 1 << 3 << false;
    QTest::newRow("last band exactly full") << 10 << 12 << 4 * 31 << 2 << false;
    QTest::newRow("last band one row") << 10 << 13 << 4 * 31 << 2 << false;
    QTest::newRow("many bands, caller alone") << 64 << 100 << 500 << 0 << false;
    QTest::newRow("more workers than bands") << 64 << 10 << 3 * 193 << 8 << false;
    QTest::newRow("rows wider than a band") << 5000 << 7 << 1000 << 2 << false;
    QTest::newRow("many bands, many workers") << 1920 << 200 << int(6 * 5761) << 15 << false;
    QTest::newRow("noise that does not compress") << 700 << 300 << defaultBand << 4 << true;
}

void TestPngWriter::libpngReadsEveryPixel() {
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, bandBytes);
    QFETCH(int, workers);
    QFETCH(bool, noiseOnly);
    const std::vector<std::uint32_t> picture = makePicture(w, h, noiseOnly);
    const QString path = m_dir.filePath(QString("bild-%1.png").arg(QTest::currentDataTag()));
    {
        cli::PngWriter writer{unsigned(workers), std::size_t(bandBytes)};
        QCOMPARE(writer.open(path.toStdString(), w, h), cli::FileStatus::Ok);
        for (int y = 0; y < h; ++y)
            QCOMPARE(writer.writeRow({picture.data() + std::size_t(y) * w, std::size_t(w)}),
                     cli::FileStatus::Ok);
        QCOMPARE(writer.close(), cli::FileStatus::Ok);
    }
    const std::vector<std::uint32_t> read = readWithLibpng(path, w, h);
    QVERIFY2(!read.empty(), "libpng refused the file");
    // readWithLibpng() has checked the size, so read has an entry for each k. At width 300, k =
    // 301 is reported as pixel 1, 1.
    for (std::size_t k = 0; k < picture.size(); ++k)
        if (read[k] != picture[k])
            QFAIL(qPrintable(QString("pixel %1, %2 differs").arg(k % w).arg(k / w)));
}

// What counts is the number of different colours: 5001 entries with 120 colours still give type 3,
// while 257 colours exceed the 256 a PNG palette can hold and give type 2. The last row has only
// 16 colours, but its length alone must lead to type 2.
void TestPngWriter::coloursOfATableAreIndexed_data() {
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("workers");
    QTest::addColumn<int>("tableSize");
    QTest::addColumn<int>("distinct");
    QTest::addColumn<int>("type");
    QTest::newRow("two colours") << 40 << 30 << 2 << 2 << 2 << 3;
    QTest::newRow("a repeated gradient") << 300 << 200 << 4 << 5001 << 120 << 3;
    QTest::newRow("a full palette, bands of rows") << 1920 << 60 << 8 << 256 << 256 << 3;
    QTest::newRow("one colour too many") << 300 << 40 << 2 << 257 << 257 << 2;
    QTest::newRow("a table too long to look at") << 200 << 40 << 2 << 65537 << 16 << 2;
}

void TestPngWriter::coloursOfATableAreIndexed() {
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, workers);
    QFETCH(int, tableSize);
    QFETCH(int, distinct);
    QFETCH(int, type);
    const Cells c = makeCells(makePicture(w, h), tableSize, distinct);
    const QString path = m_dir.filePath(QString("zellen-%1.png").arg(QTest::currentDataTag()));
    {
        cli::PngWriter writer{unsigned(workers), 20'000};
        QCOMPARE(writer.open(path.toStdString(), w, h), cli::FileStatus::Ok);
        for (int y = 0; y < h; ++y)
            QCOMPARE(
                writer.writeCells({c.cells.data() + std::size_t(y) * w, std::size_t(w)}, c.table),
                cli::FileStatus::Ok);
        QCOMPARE(writer.close(), cli::FileStatus::Ok);
    }
    // The decoded pixels look the same for both types, so only the header shows whether a palette
    // was used.
    QCOMPARE(colourType(path), type);
    const std::vector<std::uint32_t> read = readWithLibpng(path, w, h);
    QVERIFY2(!read.empty(), "libpng refused the file");
    for (std::size_t k = 0; k < c.cells.size(); ++k)
        if (read[k] != c.table[std::size_t(c.cells[k])])
            QFAIL(qPrintable(QString("pixel %1, %2 differs").arg(k % w).arg(k / w)));
}

void TestPngWriter::laterTablesNeedThePaletteColours() {
    // After the first row has made the picture indexed, rows may come with another table or
    // as colours, as long as every colour has its index; one that has none fails the file.
    const int w = 20;
    const std::vector<std::uint32_t> first{0x000000, 0xFF0000, 0x00FF00};
    const std::vector<std::uint32_t> permuted{0x00FF00, 0x000000, 0xFF0000, 0x000000};
    // Every cell is 1, so a row shows entry 1 of its table: 0xFF0000 with first, 0x000000 with
    // permuted. A writer that copied the cells unchanged would get the second row wrong.
    const std::vector<std::int32_t> cells(w, 1);
    const QString path = m_dir.filePath("tabellen.png");
    cli::PngWriter writer(2);
    QCOMPARE(writer.open(path.toStdString(), w, 4), cli::FileStatus::Ok);
    QCOMPARE(writer.writeCells(cells, first), cli::FileStatus::Ok);
    QCOMPARE(writer.writeCells(cells, permuted), cli::FileStatus::Ok);
    // No cell has used this colour so far. It has an index only because the palette takes in the
    // whole first table.
    const std::vector<std::uint32_t> green(w, 0x00FF00);
    QCOMPARE(writer.writeRow(green), cli::FileStatus::Ok);
    QCOMPARE(writer.writeCells(cells, first), cli::FileStatus::Ok);
    QCOMPARE(writer.close(), cli::FileStatus::Ok);
    const std::vector<std::uint32_t> read = readWithLibpng(path, w, 4);
    QCOMPARE(read.size(), std::size_t(4 * w));
    // Each row has a single colour, so its first pixel, at y * w, stands for the row.
    QCOMPARE(read[0], 0xFF0000u);
    QCOMPARE(read[std::size_t(w)], 0x000000u);
    QCOMPARE(read[std::size_t(2 * w)], 0x00FF00u);
    QCOMPARE(read[std::size_t(3 * w)], 0xFF0000u);

    cli::PngWriter other(2);
    QCOMPARE(other.open(m_dir.filePath("fremd.png").toStdString(), w, 2), cli::FileStatus::Ok);
    QCOMPARE(other.writeCells(cells, first), cli::FileStatus::Ok);
    // 0x0000FF is not in first. The refused row makes the whole file fail, which close() reports
    // again.
    const std::vector<std::uint32_t> blue{0x0000FF, 0x0000FF};
    QCOMPARE(other.writeCells(cells, blue), cli::FileStatus::WriteFailed);
    QCOMPARE(other.close(), cli::FileStatus::WriteFailed);
}

void TestPngWriter::missingRowsFail() {
    const std::vector<std::uint32_t> picture = makePicture(40, 30);
    // Once with the caller alone and once with workers; the second pass writes over the file of
    // the first.
    for (unsigned workers : {0u, 3u}) {
        cli::PngWriter writer(workers, 200);
        const QString path = m_dir.filePath("kurz.png");
        QCOMPARE(writer.open(path.toStdString(), 40, 30), cli::FileStatus::Ok);
        for (int y = 0; y < 29; ++y)
            QCOMPARE(writer.writeRow({picture.data() + y * 40, 40}), cli::FileStatus::Ok);
        QCOMPARE(writer.close(), cli::FileStatus::WriteFailed);
        QVERIFY(readWithLibpng(path, 40, 30).empty());
    }
}

void TestPngWriter::wrongRowLengthFails() {
    cli::PngWriter writer(2);
    QCOMPARE(writer.open(m_dir.filePath("falsch.png").toStdString(), 40, 3), cli::FileStatus::Ok);
    // One vector of 41 serves both the row that is too long and the one that is too short.
    const std::vector<std::uint32_t> row(41);
    QCOMPARE(writer.writeRow({row.data(), 41}), cli::FileStatus::WriteFailed);
    QCOMPARE(writer.writeRow({row.data(), 39}), cli::FileStatus::WriteFailed);
    QCOMPARE(writer.close(), cli::FileStatus::WriteFailed);
}

void TestPngWriter::fullDiskFails() {
    // On Linux this device opens like a file and refuses every write for lack of space.
    if (!QFile::exists("/dev/full"))
        QSKIP("no /dev/full here");
    // The header goes out with the first row, which is when a full disk shows.
    cli::PngWriter writer(2);
    QCOMPARE(writer.open("/dev/full", 40, 3), cli::FileStatus::Ok);
    const std::vector<std::uint32_t> row(40);
    QCOMPARE(writer.writeRow(row), cli::FileStatus::WriteFailed);
    QCOMPARE(writer.close(), cli::FileStatus::WriteFailed);
}

void TestPngWriter::unfinishedFileIsLeftWithoutWaiting() {
    // Bands handed to the workers and a band still filling when the writer goes away.
    const std::vector<std::uint32_t> picture = makePicture(40, 30);
    // There is no close(): the test passes when the destructor returns. The writer is declared
    // after picture, so it is destroyed first, while the rows still exist. The 20 rows of 121
    // bytes make 2420 bytes against bands of 200.
    cli::PngWriter writer(4, 200);
    QCOMPARE(writer.open(m_dir.filePath("offen.png").toStdString(), 40, 30), cli::FileStatus::Ok);
    for (int y = 0; y < 20; ++y)
        QCOMPARE(writer.writeRow({picture.data() + y * 40, 40}), cli::FileStatus::Ok);
}

void TestPngWriter::oneWriterServesFileAfterFile() {
    // The workers of the first file go on with the next ones, also after a file that failed,
    // and every file comes out as a writer of its own would write it.
    struct File {
        int w;
        int h;
        int rows; // given before close; fewer than h make the file fail
    };
    // The second file gets 50 of its 90 rows and fails. The two after it must come out whole
    // although size and row length change each time; at width 200 a row has 601 bytes, one more
    // than the band.
    const File files[] = {{64, 40, 40}, {37, 90, 50}, {200, 17, 17}, {64, 40, 40}};
    cli::PngWriter writer(3, 600);
    int index = 0;
    for (const File& file : files) {
        const std::vector<std::uint32_t> picture = makePicture(file.w, file.h);
        const QString path = m_dir.filePath(QString("folge-%1.png").arg(index++));
        QCOMPARE(writer.open(path.toStdString(), file.w, file.h), cli::FileStatus::Ok);
        for (int y = 0; y < file.rows; ++y)
            QCOMPARE(
                writer.writeRow({picture.data() + std::size_t(y) * file.w, std::size_t(file.w)}),
                cli::FileStatus::Ok);
        const bool whole = file.rows == file.h;
        QCOMPARE(writer.close(), whole ? cli::FileStatus::Ok : cli::FileStatus::WriteFailed);
        // A file that libpng refuses gives an empty vector, which differs from the picture and
        // fails here as well.
        if (whole)
            QCOMPARE(readWithLibpng(path, file.w, file.h), picture);
    }
}

// Needs no display. The moc file is included below because the Q_OBJECT class is defined in this
// source and not in a header.
QTEST_GUILESS_MAIN(TestPngWriter)
#include "tst_pngwriter.moc"
